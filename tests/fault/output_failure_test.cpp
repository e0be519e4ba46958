// Standard output that fails: a full device, a pipe whose reader has gone,
// and a file that may not grow beyond a size limit, cut at many places of
// the job.  The filter stops writing, says so in one "ERROR: " line, exits
// with 1 and removes its temporary file; what reached the file is exactly
// the start of the job.
#include <gtest/gtest.h>

#include <cstring>

#include "fault_support.h"
#include "process_session.h"

namespace faulttest {
namespace {

using qvtest::ProcessSession;
using qvtest::SessionOptions;

constexpr int kWidth = 40;
constexpr int kHeight = 30;
const std::string kWriteFailed = "ERROR: Writing print data failed: ";
const std::string kTempWriteFailed =
    "ERROR: Writing raster data to temporary file failed,just ONE copy will be printed!\n";

class OutputFailureTest : public ::testing::Test {
 protected:
  OutputFailureTest() : job(kWidth, kHeight, {{"Copies", "2"}, {"Collate", "OFF"}}) {
    input = PatternPpm(kWidth, kHeight, 1) + PatternPpm(kWidth, kHeight, 2);
  }
  qvtest::RunResult Run(SessionOptions options) {
    options.env = job.JobEnv();
    ProcessSession run(kFilterBin, job.Args(), options);
    run.Write(input);
    return run.Finish();
  }

  JobFiles job;
  std::string input;
};

TEST_F(OutputFailureTest, FullDeviceAndClosedPipe) {
  for (bool bFull : {true, false}) {
    SCOPED_TRACE(bFull ? "/dev/full" : "closed pipe");
    SessionOptions options;
    if (bFull)
      options.stdoutPath = "/dev/full";
    else
      options.bCloseStdoutReader = true;
    qvtest::RunResult r = Run(options);
    EXPECT_EQ(r.nSignal, 0);
    EXPECT_EQ(r.nExit, 1);
    EXPECT_EQ(r.err, kWriteFailed + std::strerror(bFull ? ENOSPC : EPIPE) + "\n");
    EXPECT_TRUE(job.TmpEntries().empty());
  }
}

TEST_F(OutputFailureTest, FileSizeLimitAnywhere) {
  qvtest::RunResult reference = job.Run(input);
  ASSERT_EQ(reference.nExit, 0);
  const std::string& full = reference.out;
  const size_t nSheet = (full.size() - PjlHeaderOf(full).size() - kPlainTrailer.size()) / 4;

  // Limits at the edges of the job's parts, and spread over the rest.
  std::vector<size_t> limits = {0, 1, full.size() - 1, full.size()};
  size_t nPjl = PjlHeaderOf(full).size();
  for (size_t nEdge : {nPjl, nPjl + 1796, nPjl + nSheet, nPjl + 2 * nSheet, nPjl + 4 * nSheet})
    for (size_t d : {size_t{0}, size_t{1}}) limits.push_back(nEdge - d);
  for (size_t n = 7; n < full.size(); n += full.size() / 23) limits.push_back(n);

  const size_t nPageBytes = size_t{kWidth} * kHeight * 3;
  for (size_t nLimit : limits) {
    SCOPED_TRACE("standard output limited to " + std::to_string(nLimit) + " of " + std::to_string(full.size()) +
                 " bytes");
    SessionOptions options;
    options.stdoutPath = job.Path("out");
    options.nFileSizeLimit = static_cast<long>(nLimit);
    qvtest::RunResult r = Run(options);
    std::string out = qvtest::ReadFile(job.Path("out"));
    EXPECT_EQ(r.nSignal, 0);
    EXPECT_TRUE(job.TmpEntries().empty());
    if (nLimit >= full.size()) {
      EXPECT_EQ(r.nExit, 0);
      EXPECT_EQ(out, full);
      EXPECT_EQ(r.err, kInfo);
      continue;
    }
    EXPECT_EQ(r.nExit, 1);
    EXPECT_EQ(out, full.substr(0, nLimit));
    // The limit holds for the temporary file too: below a page's size the
    // copy cannot be saved, which the filter reports first.
    std::string expected = kWriteFailed + std::strerror(EFBIG) + "\n";
    if (nLimit < nPageBytes) expected = kTempWriteFailed + expected;
    EXPECT_EQ(r.err, expected);
  }
}

}  // namespace
}  // namespace faulttest
