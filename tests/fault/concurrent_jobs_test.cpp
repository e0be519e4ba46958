// Eight jobs at once in one TMPDIR, each with its own pages and three
// copies (collate off), so that eight temporary raster files are created
// at nearly the same microsecond again and again.  Every job's output must
// be byte for byte the output of the same job run alone (a job that read
// another's temporary file would print the other's pages), and the
// directory must be empty afterwards.
#include <gtest/gtest.h>

#include <memory>

#include "fault_support.h"
#include "process_session.h"

namespace faulttest {
namespace {

using qvtest::ProcessSession;
using qvtest::SessionOptions;

constexpr int kJobs = 8;
constexpr int kRounds = 4;
constexpr int kPages = 3;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

TEST(ConcurrentJobsTest, EightJobsShareOneTmpdir) {
  JobFiles job(kWidth, kHeight, {{"Copies", "3"}, {"Collate", "OFF"}});
  // Each job's pages, and its output when run alone.
  std::vector<std::vector<std::string>> pages(kJobs);
  std::vector<std::string> alone(kJobs);
  for (int j = 0; j < kJobs; ++j) {
    std::string input;
    for (int p = 0; p < kPages; ++p) {
      pages[j].push_back(PatternPpm(kWidth, kHeight, j * kPages + p));
      input += pages[j].back();
    }
    qvtest::RunResult r = job.Run(input);
    ASSERT_EQ(r.nExit, 0);
    ASSERT_EQ(r.err, kInfo);
    alone[j] = r.out;
  }
  for (int j = 1; j < kJobs; ++j) ASSERT_NE(alone[j], alone[0]);

  for (int nRound = 0; nRound < kRounds; ++nRound) {
    SCOPED_TRACE("round " + std::to_string(nRound));
    std::vector<std::unique_ptr<ProcessSession>> runs;
    for (int j = 0; j < kJobs; ++j) {
      SessionOptions options;
      options.env = job.JobEnv();
      options.stdoutPath = job.Path("out" + std::to_string(j));
      runs.push_back(std::make_unique<ProcessSession>(kFilterBin, job.Args(), options));
    }
    // Page by page to all jobs, so that their copies overlap.
    for (int p = 0; p < kPages; ++p)
      for (int j = 0; j < kJobs; ++j) runs[j]->Write(pages[j][p]);
    // Every later job holds the earlier jobs' input pipes open (inherited),
    // so all inputs are closed before any job is waited for.
    for (int j = 0; j < kJobs; ++j) runs[j]->CloseStdin();
    for (int j = 0; j < kJobs; ++j) {
      qvtest::RunResult r = runs[j]->Finish();
      EXPECT_EQ(r.nSignal, 0) << "job " << j;
      EXPECT_EQ(r.nExit, 0) << "job " << j;
      EXPECT_EQ(r.err, kInfo) << "job " << j;
      EXPECT_TRUE(qvtest::ReadFile(job.Path("out" + std::to_string(j))) == alone[j])
          << "job " << j << " differs from the same job run alone";
    }
    EXPECT_TRUE(job.TmpEntries().empty());
  }
}

}  // namespace
}  // namespace faulttest
