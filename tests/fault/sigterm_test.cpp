// SIGTERM at many moments of a three-page job with two copies of each page
// (collate off, so the copies come from the temporary raster file).  Once
// the first sheet has started, a cancel has exactly two possible outcomes:
//   - the signal came while SIGTERM was ignored (between pages, or after
//     the last sheet): the complete job and the "INFO: " line;
//   - otherwise: a prefix of the complete job, 5768 zero bytes and the
//     trailer, no message at all;
// both with exit status 0 and no temporary file left behind.  The moments
// are drawn from a fixed seed: the byte of the input after which the signal
// is sent, the sizes of the pieces the input is fed in, and a short delay.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <random>
#include <thread>

#include "fault_support.h"
#include "process_session.h"

namespace faulttest {
namespace {

using qvtest::ProcessSession;
using qvtest::SessionOptions;
using qvtest::TermDisposition;

constexpr int kWidth = 240;
constexpr int kHeight = 160;
constexpr int kPages = 3;
constexpr int kRandomTrials = 60;

class SigtermTest : public ::testing::Test {
 protected:
  SigtermTest() : job(kWidth, kHeight, {{"Copies", "2"}, {"Collate", "OFF"}}) {
    for (int p = 0; p < kPages; ++p) input += PatternPpm(kWidth, kHeight, p);
  }

  SessionOptions Options() const {
    SessionOptions options;
    options.env = job.JobEnv({{"TITLE", "cancel me"}});
    options.stdoutPath = job.Path("out");
    return options;
  }

  JobFiles job;
  std::string input;
  const std::string trailer = kUel + "@PJL EOJ NAME=\"cancel me\"\r\n" + kUel;
};

TEST_F(SigtermTest, RandomMoments) {
  qvtest::RunResult reference = job.Run(input, {{"TITLE", "cancel me"}});
  ASSERT_EQ(reference.nExit, 0);
  ASSERT_EQ(reference.err, kInfo);
  const std::string& full = reference.out;
  const size_t nHeader = PpmHeader(kWidth, kHeight).size();
  const size_t nPage = input.size() / kPages;

  std::mt19937 rng(20240607);
  int nCancelled = 0, nCompleted = 0;
  // The first trials cancel for certain: the filter waits for a page's
  // pixels with the handler installed.  The rest pick their moment at random.
  for (int nTrial = 0; nTrial < kPages + kRandomTrials; ++nTrial) {
    const bool bCertain = nTrial < kPages;
    ProcessSession run(kFilterBin, job.Args(), Options());
    run.Write(input.substr(0, nHeader + 1));  // the first sheet has begun
    ASSERT_TRUE(run.WaitSleeping(TermDisposition::kCaught));

    size_t nSignalAt = bCertain ? nTrial * nPage + nHeader + 10
                                : std::uniform_int_distribution<size_t>(nHeader + 1, input.size())(rng);
    size_t nPiece = std::uniform_int_distribution<size_t>(1, 96 * 1024)(rng);
    for (size_t nDone = nHeader + 1; nDone < nSignalAt;) {
      size_t n = std::min(nPiece, nSignalAt - nDone);
      run.Write(input.substr(nDone, n));
      nDone += n;
    }
    if (bCertain) {
      ASSERT_TRUE(run.WaitSleeping(TermDisposition::kCaught));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
    }
    run.Signal(SIGTERM);
    run.Write(input.substr(nSignalAt));  // a cancelled filter reads no more
    qvtest::RunResult r = run.Finish();
    std::string out = qvtest::ReadFile(job.Path("out"));

    SCOPED_TRACE("trial " + std::to_string(nTrial) + ", signal after " + std::to_string(nSignalAt) + " input bytes");
    EXPECT_EQ(r.nSignal, 0);
    EXPECT_EQ(r.nExit, 0);
    EXPECT_TRUE(job.TmpEntries().empty());
    size_t nPrefix = 0;
    if (r.err == kInfo && out == full) {
      ++nCompleted;
    } else if (r.err.empty() && IsCancelledForm(out, full, trailer, nPrefix)) {
      ++nCancelled;
      // The job header is always out before a sheet can be cancelled.
      EXPECT_GE(nPrefix, PjlHeaderOf(full).size());
    } else {
      ADD_FAILURE() << "neither the complete job nor a cancelled one: " << out.size() << " bytes, stderr \"" << r.err
                    << "\"";
    }
    if (bCertain) {
      EXPECT_TRUE(r.err.empty()) << "a cancel during a sheet must end the job";
    }
  }
  std::cout << "SIGTERM trials: " << kPages + kRandomTrials << ", cancelled " << nCancelled << ", completed "
            << nCompleted << "\n";
  RecordProperty("cancelled", nCancelled);
  RecordProperty("completed", nCompleted);
  EXPECT_GE(nCancelled, kPages);
}

}  // namespace
}  // namespace faulttest
