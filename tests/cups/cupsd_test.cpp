// The installed driver in a real scheduler: a cupsd of the test's own on a
// loopback port, a queue made with lpadmin on a file: device with our PPD,
// jobs sent with lp and canceled with cancel.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cups_test_support.h"
#include "cupsd_session.h"

namespace cupstest {
namespace {

constexpr int kJobProcessing = 5;
constexpr int kJobCanceled = 7;
constexpr int kJobCompleted = 9;

bool IsFinished(int nState) { return nState >= kJobCanceled; }
bool IsCanceled(int nState) { return nState == kJobCanceled; }

class CupsdTest : public ::testing::Test {
 protected:
  // A failure here would make GoogleTest skip the tests without running
  // them; the set-up's errors are kept and fail each test instead.
  static void SetUpTestSuite() {
    s_pServerBin = new ServerBin();
    s_pCupsd = new CupsdSession(*s_pServerBin);
    s_pDocs = new qvtest::TempDir();
    chmod(s_pDocs->path().c_str(), 0755);
    s_setUpError = s_pServerBin->Error() + MakePdf(SamplePostScript(2), *s_pDocs / "two-pages.pdf") +
                   MakePdf(SamplePostScript(5), *s_pDocs / "five-pages.pdf") +
                   MakePdf(SamplePostScript(60), *s_pDocs / "long.pdf");
    if (!s_pCupsd->Running()) {
      s_setUpError += "the test's cupsd does not run: " + s_pCupsd->Error() + "\n";
    } else {
      const qvtest::RunResult queue = s_pCupsd->Client(
          "lpadmin", {"-p", "qv", "-E", "-v", "file://" + s_pCupsd->DevicePath("qv.prn"), "-P", Stage::Ppd()});
      if (queue.nExit != 0) s_setUpError += "lpadmin cannot add the queue: " + queue.out + queue.err + "\n";
    }
  }
  static void TearDownTestSuite() {
    delete s_pCupsd;
    delete s_pServerBin;
    delete s_pDocs;
  }

  // A scheduler that cannot start here is a failure, not a reason to skip.
  void SetUp() override { ASSERT_EQ("", s_setUpError) << "the test's CUPS set-up failed"; }

  // Waits for a job to complete and returns the device file's content.
  static std::string CompletedJob(int nJobId) {
    EXPECT_TRUE(s_pCupsd->WaitJobState(nJobId, IsFinished, 120000)) << "job " << nJobId << " did not end";
    EXPECT_EQ(kJobCompleted, s_pCupsd->JobState(nJobId)) << s_pCupsd->ErrorLog();
    return qvtest::ReadFile(s_pCupsd->DevicePath("qv.prn"));
  }

  static ServerBin* s_pServerBin;
  static CupsdSession* s_pCupsd;
  static qvtest::TempDir* s_pDocs;
  static std::string s_setUpError;
};
ServerBin* CupsdTest::s_pServerBin = nullptr;
CupsdSession* CupsdTest::s_pCupsd = nullptr;
qvtest::TempDir* CupsdTest::s_pDocs = nullptr;
std::string CupsdTest::s_setUpError;

// A4, mono, long-edge duplex, settings that leave the page images as they
// are (colour matching Normal, which prints as Auto, and the output
// improvement), two collated copies and a title: the PJL header carries
// them (the settings reach the job's settings), the spooler makes the
// copies, and the back sides arrive turned.
TEST_F(CupsdTest, JobWithOptionsPrintsAsAsked) {
  const std::string document = *s_pDocs / "two-pages.pdf";
  const int nJob =
      s_pCupsd->Submit("qv", {"-U", "alice", "-t", "Quarterly \"report\"", "-n", "2", "-o", "collate=true", "-o",
                              "PageSize=A4", "-o", "QVMonoColor=Mono", "-o", "sides=two-sided-long-edge", "-o",
                              "QVImproveOutput=QVLessPaperCurl", "-o", "QVColorMatching='Normal'", document});
  ASSERT_NE(0, nJob);
  const DecodedJob job = DecodeJob(CompletedJob(nJob));
  ASSERT_TRUE(job.ok) << job.error;

  for (const char* pszLine :
       {"@PJL SET PAPER=A4", "@PJL SET RENDERMODE=GRAYSCALE", "@PJL SET DUPLEX=ON", "@PJL SET USERNAME=\"alice\"",
        "@PJL SET JOBNAME=\"Quarterly report\"", "@PJL SET HOLD=OFF"}) {
    EXPECT_TRUE(HasPjlLine(job.pjl, pszLine)) << pszLine << "\n" << job.pjl;
  }
  // The settings beyond the PJL header's reach, as the wrapper logs them.
  const std::string log = s_pCupsd->ErrorLog();
  const size_t nSettings = log.find("Job settings: ");
  ASSERT_NE(std::string::npos, nSettings) << log;
  const std::string settings = log.substr(nSettings, log.find('\n', nSettings) - nSettings) + " ";
  EXPECT_NE(std::string::npos, settings.find(" QVImproveOutput=QVLessPaperCurl ")) << settings;
  EXPECT_NE(std::string::npos, settings.find(" QVColorMatching=Normal ")) << settings;
  EXPECT_NE(std::string::npos, settings.find(" QVDuplex=DuplexNoTumble ")) << settings;
  const std::vector<Image> reference = RenderReference(document, 2480, 3508);
  ASSERT_EQ(2u, reference.size());
  ASSERT_EQ(4u, job.pages.size());
  for (size_t p = 0; p < job.pages.size(); ++p) {
    SCOPED_TRACE("sheet side " + std::to_string(p + 1));
    EXPECT_EQ(CUPS_CSPACE_SW, job.pages[p].header.cupsColorSpace);
    EXPECT_EQ(3508u, job.pages[p].header.cupsWidth);
    // Collated copies: pages 1, 2, 1, 2; every second side is a back side.
    EXPECT_TRUE(SamePixels(job.pages[p], ExpectedPixels(reference[p % 2], true, p % 2 == 1, true)));
  }
}

// The 2-Sided Printing option of print dialogs with two copies of five
// pages, collated and not: each copy and each set on sheets of its own,
// every page on the side it has in a single copy.  The scheduler counts
// each sheet side the printer received (job-impressions-completed, the
// page log's total).
TEST_F(CupsdTest, DialogsTwoSidedCopiesPrintAndCountEverySide) {
  const std::string document = *s_pDocs / "five-pages.pdf";
  const int nSingle = s_pCupsd->Submit("qv", {"-o", "PageSize=A5", "-o", "Duplex=DuplexNoTumble", document});
  ASSERT_NE(0, nSingle);
  const DecodedJob reference = DecodeJob(CompletedJob(nSingle));
  ASSERT_TRUE(reference.ok) << reference.error;
  ASSERT_EQ((std::vector<int>{1, 2, 3, 4, 5}), SidesAsReferencePages(reference, reference));
  EXPECT_EQ(5, s_pCupsd->ImpressionsCompleted(nSingle));

  struct Case {
    const char* pszCollate;
    std::vector<int> sides;  // as SidesAsReferencePages
  };
  const Case aCases[] = {
      {"collate=true", {1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0}},
      // Sets as well: a page and its copy cannot share a sheet (pdftopdf).
      {"collate=false", {1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszCollate);
    const int nJob = s_pCupsd->Submit(
        "qv", {"-n", "2", "-o", c.pszCollate, "-o", "PageSize=A5", "-o", "Duplex=DuplexNoTumble", document});
    ASSERT_NE(0, nJob);
    const DecodedJob job = DecodeJob(CompletedJob(nJob));
    ASSERT_TRUE(job.ok) << job.error;
    EXPECT_EQ(c.sides, SidesAsReferencePages(job, reference));
    EXPECT_EQ(12, s_pCupsd->ImpressionsCompleted(nJob));
    // The page log's last line of the job: "qv user job [date] total 12 ...".
    const std::string log = s_pCupsd->PageLog();
    const std::string jobTotal = " " + std::to_string(nJob) + " [";
    size_t nLine = log.rfind(jobTotal);
    ASSERT_NE(std::string::npos, nLine) << log;
    const std::string line = log.substr(nLine, log.find('\n', nLine) - nLine);
    EXPECT_NE(std::string::npos, line.find("] total 12 ")) << log;
  }
}

// A job canceled while it prints stops at once: no program of the driver
// and no per-job file is left, and the queue prints the next job whole.
TEST_F(CupsdTest, CanceledJobLeavesTheQueueUsable) {
  const int nLong = s_pCupsd->Submit("qv", {"-t", "long job", *s_pDocs / "long.pdf"});
  ASSERT_NE(0, nLong);
  // Cancel once the printer job is flowing.
  bool bPrinting = false;
  for (int nWaited = 0; nWaited < 60000 && !bPrinting; nWaited += 100) {
    struct stat info {};
    bPrinting = s_pCupsd->JobState(nLong) == kJobProcessing &&
                stat(s_pCupsd->DevicePath("qv.prn").c_str(), &info) == 0 && info.st_size > 100000;
    if (!bPrinting) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(bPrinting) << "the long job did not start printing: " << s_pCupsd->JobState(nLong);
  ASSERT_FALSE(DriverProcesses(s_pCupsd->SpoolTmp()).empty());
  const qvtest::RunResult cancel = s_pCupsd->Client("cancel", {std::to_string(nLong)});
  ASSERT_EQ(0, cancel.nExit) << cancel.err;
  EXPECT_TRUE(s_pCupsd->WaitJobState(nLong, IsCanceled, 30000));

  std::vector<std::string> left = DriverProcesses(s_pCupsd->SpoolTmp());
  for (int nWaited = 0; nWaited < 20000 && !left.empty(); nWaited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    left = DriverProcesses(s_pCupsd->SpoolTmp());
  }
  EXPECT_TRUE(left.empty()) << left.front();
  std::vector<std::string> jobDirs;
  if (DIR* pDir = opendir(s_pCupsd->SpoolTmp().c_str())) {
    while (const dirent* pEntry = readdir(pDir)) {
      if (std::strncmp(pEntry->d_name, "qvcups-", 7) == 0) jobDirs.push_back(pEntry->d_name);
    }
    closedir(pDir);
  }
  EXPECT_TRUE(jobDirs.empty()) << jobDirs.front();

  // The next job prints whole, with the model's defaults (A4, colour).
  const std::string document = *s_pDocs / "two-pages.pdf";
  const int nNext = s_pCupsd->Submit("qv", {document});
  ASSERT_NE(0, nNext);
  const DecodedJob job = DecodeJob(CompletedJob(nNext));
  ASSERT_TRUE(job.ok) << job.error;
  EXPECT_TRUE(HasPjlLine(job.pjl, "@PJL SET RENDERMODE=COLOR"));
  const std::vector<Image> reference = RenderReference(document, 2480, 3508);
  ASSERT_EQ(2u, reference.size());
  ASSERT_EQ(2u, job.pages.size());
  for (size_t p = 0; p < 2; ++p) {
    EXPECT_TRUE(SamePixels(job.pages[p], ExpectedPixels(reference[p], true, false, false)));
  }
}

}  // namespace
}  // namespace cupstest
