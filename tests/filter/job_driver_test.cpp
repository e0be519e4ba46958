// The job driver: copies and the temporary raster file, short and
// malformed input, failed writes, and cancelling with SIGTERM.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "filter_test_support.h"
#include "process_session.h"

namespace filtertest {
namespace {

using qvtest::ProcessSession;
using qvtest::RunResult;
using qvtest::SessionOptions;
using qvtest::TermDisposition;

const std::string kInfo = "INFO: The printer is ready to print.\n";

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// A job of 3x2 colour pages on A3 and the output of each page.
class JobDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    job.SetPaper("A3", 3, 2);
    pages = {PatternImage(3, 2, 1), PatternImage(3, 2, 2), PatternImage(3, 2, 3)};
  }
  // Header and raster of a page: two lines of three distinct pixels.
  std::string PageOut(const Image& image) const {
    return PwgHeader(3, 2, false) + Bytes({0, 0xFE}) + image.rgb.substr(0, 9) + Bytes({0, 0xFE}) +
           image.rgb.substr(9, 9);
  }
  std::string Input(size_t nPages) const {
    std::string input;
    for (size_t i = 0; i < nPages; ++i) input += Ppm(pages[i]);
    return input;
  }
  RunResult RunWithTmp(const std::string& input, const std::string& tmpDir) {
    return job.Run(input, {{"TMPDIR", tmpDir}});
  }
  std::vector<std::string> SessionArgs() const { return job.Args(); }
  SessionOptions Options(const std::string& tmpDir, Env extra = {}) const {
    SessionOptions options;
    options.env = PlainEnv(extra);
    options.env.push_back({"TMPDIR", tmpDir});
    return options;
  }

  FilterJob job;
  std::vector<Image> pages;
  qvtest::TempDir tmp;
};

TEST_F(JobDriverTest, CopiesCollateOffAndOn) {
  const std::string p1 = PageOut(pages[0]), p2 = PageOut(pages[1]);
  struct Case {
    std::map<std::string, std::string> rc;
    std::string pages;
  } cases[] = {
      {{{"Copies", "3"}}, p1 + p1 + p1 + p2 + p2 + p2},
      {{{"Copies", "3"}, {"Collate", "ON"}}, p1 + p2},
      {{{"Copies", "1"}}, p1 + p2},
      {{{"Copies", "0"}}, p1 + p2},
      {{{"Copies", "-4"}}, p1 + p2},
  };
  for (const Case& c : cases) {
    job.SetRc(c.rc);
    RunResult r = RunWithTmp(Input(2), tmp.path());
    EXPECT_EQ(r.nExit, 0);
    EXPECT_EQ(r.err, kInfo);
    EXPECT_EQ(r.out, DefaultPjlHeader("A3") + c.pages + kPlainTrailer);
    EXPECT_TRUE(tmp.List().empty());
  }
}

// With collate off, each page's pixels wait in a temporary file (mode 0600,
// named by the time in hex) from its first copy to its last; with collate
// on there is none.  Both end with nothing left behind.
TEST_F(JobDriverTest, TemporaryFileLife) {
  // Seconds (8 hex digits) and microseconds (5 hex digits).
  auto isTimeName = [](const std::string& name) {
    return name.size() == 13 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
  };
  for (bool bCollate : {false, true}) {
    job.SetRc({{"Copies", "2"}, {"Collate", bCollate ? "ON" : "OFF"}});
    ProcessSession run(PWGFILTER_PATH, SessionArgs(), Options(tmp.path()));
    std::string input = Input(2);
    size_t nPage = PpmHeader(3, 2).size() + 18;
    run.Write(input.substr(0, nPage + 10));                    // page 1 and part of page 2's header
    ASSERT_TRUE(run.WaitSleeping(TermDisposition::kIgnored));  // between pages: SIGTERM ignored
    EXPECT_TRUE(tmp.List().empty());
    run.Write(input.substr(nPage + 10, 8));                   // page 2: header and part of its pixels
    ASSERT_TRUE(run.WaitSleeping(TermDisposition::kCaught));  // in the sheet
    std::vector<std::string> files = tmp.List();
    if (bCollate) {
      EXPECT_TRUE(files.empty());
    } else {
      ASSERT_EQ(files.size(), 1u);
      EXPECT_TRUE(isTimeName(files[0])) << files[0];
      struct stat st {};
      ASSERT_EQ(stat((tmp / files[0]).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    run.Write(input.substr(nPage + 18));
    RunResult r = run.Finish();
    EXPECT_EQ(r.nExit, 0);
    const std::string p1 = PageOut(pages[0]), p2 = PageOut(pages[1]);
    EXPECT_EQ(r.out, DefaultPjlHeader("A3") + (bCollate ? p1 + p2 : p1 + p1 + p2 + p2) + kPlainTrailer);
    EXPECT_TRUE(tmp.List().empty());
  }
}

TEST_F(JobDriverTest, TemporaryFileFailures) {
  const std::string p1 = PageOut(pages[0]), p2 = PageOut(pages[1]);
  job.SetRc({{"Copies", "2"}});
  // Cannot be created: each page once, the next page tries again.
  RunResult r = RunWithTmp(Input(2), tmp / "missing");
  EXPECT_EQ(r.nExit, 0);
  EXPECT_EQ(r.err,
            "ERROR: Unable to create a temporay file\n"
            "ERROR: Unable to create a temporay file\n" +
                kInfo);
  EXPECT_EQ(r.out, DefaultPjlHeader("A3") + p1 + p2 + kPlainTrailer);

  // Cannot be written (file size limit): the page is printed once.
  SessionOptions options = Options(tmp.path());
  options.nFileSizeLimit = 10;
  ProcessSession run(PWGFILTER_PATH, SessionArgs(), options);
  run.Write(Input(2));
  r = run.Finish();
  EXPECT_EQ(r.nExit, 0);
  const std::string msg = "ERROR: Writing raster data to temporary file failed,just ONE copy will be printed!\n";
  EXPECT_EQ(r.err, msg + msg + kInfo);
  EXPECT_EQ(r.out, DefaultPjlHeader("A3") + p1 + p2 + kPlainTrailer);
  EXPECT_TRUE(tmp.List().empty());

  // A page without pixels leaves an empty file that the next copy cannot
  // read: the job ends there.
  r = RunWithTmp(PpmHeader(3, 2), tmp.path());
  EXPECT_EQ(r.nExit, 0);
  EXPECT_EQ(r.err,
            "ERROR:   Reading pixels failed\n"
            "ERROR: Reading raster data from temporary file failed!\n" +
                kInfo);
  EXPECT_EQ(r.out, DefaultPjlHeader("A3") + kPlainTrailer);
  EXPECT_TRUE(tmp.List().empty());
}

TEST_F(JobDriverTest, ShortAndMalformedInput) {
  job.SetRc({});
  const std::string pjl = DefaultPjlHeader("A3");
  const std::string printPhase = "Error: error occurred at print phase !!\n";
  struct Case {
    std::string name, input, out, err;
  } cases[] = {
      {"malformed third header", Input(2) + "P7\n3 2\n255\n" + pages[2].rgb,
       pjl + PageOut(pages[0]) + PageOut(pages[1]) + kPlainTrailer, printPhase + kInfo},
      {"last page ends early", Input(1) + PpmHeader(3, 2) + pages[1].rgb.substr(0, 10),
       pjl + PageOut(pages[0]) + PwgHeader(3, 2, false) + Bytes({0, 0xFE}) + pages[1].rgb.substr(0, 9) + Bytes({0, 0}) +
           pages[1].rgb.substr(9, 1) + std::string(2, '\xFF') + Bytes({1}) + std::string(3, '\xFF') + kPlainTrailer,
       kInfo},
      {"page without pixels", Input(1) + PpmHeader(3, 2), pjl + PageOut(pages[0]) + kPlainTrailer,
       "ERROR:   Reading pixels failed\n" + kInfo},
      // The PPM header's size is not looked at: 18 bytes per page are read
      // whatever it says, so the next header is looked for in the pixels.
      {"page larger than the paper size", PpmHeader(4, 2) + PatternImage(4, 2).rgb + Input(1),
       pjl + PageOut(PatternImage(4, 2)) + kPlainTrailer, printPhase + kInfo},
  };
  for (const Case& c : cases) {
    RunResult r = job.Run(c.input);
    EXPECT_EQ(r.nExit, 0) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

TEST_F(JobDriverTest, DegeneratePaperSizes) {
  job.SetRc({});
  const std::string pjl = DefaultPjlHeader("A3");
  // Height 0: nothing is read or written for the page; the pixels left in
  // the input then stand where the next header is looked for.
  job.SetPaper("A3", 3, 0);
  RunResult r = job.Run(Input(1));
  EXPECT_EQ(r.nExit, 0);
  EXPECT_EQ(r.out, pjl + kPlainTrailer);
  EXPECT_EQ(r.err, "Error: error occurred at print phase !!\n" + kInfo);
  // Width 0 and a negative width: no band buffer; the job ends.
  job.SetPaper("A3", 0, 2);
  r = job.Run(Input(2));
  EXPECT_EQ(r.nExit, 0);
  EXPECT_EQ(r.out, pjl + kPlainTrailer);
  EXPECT_EQ(r.err, "Invalid Parameter(s).\n" + kInfo);
  job.SetPaper("A3", 65535, 2);
  r = job.Run(Input(2));
  EXPECT_EQ(r.nExit, 0);
  EXPECT_EQ(r.out, pjl + kPlainTrailer);
  EXPECT_EQ(r.err, "ERROR: Insufficient memory!\n" + kInfo);
}

// A printer that goes away (or a full disk) is a failure, not a success:
// one "ERROR: " line, nothing more written, status 1, no file left behind.
TEST_F(JobDriverTest, FailedOutputWrites) {
  job.SetRc({{"Copies", "2"}});
  for (bool bFull : {true, false}) {
    SessionOptions options = Options(tmp.path());
    if (bFull)
      options.stdoutPath = "/dev/full";
    else
      options.bCloseStdoutReader = true;
    ProcessSession run(PWGFILTER_PATH, SessionArgs(), options);
    run.Write(Input(3));
    RunResult r = run.Finish();
    EXPECT_EQ(r.nExit, 1) << bFull;
    EXPECT_EQ(r.nSignal, 0);
    EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_TRUE(tmp.List().empty());
  }
}

// SIGTERM while the filter waits for a page's pixels: everything issued,
// then 5768 zero bytes and the trailer; status 0, no "INFO: " line, no
// temporary file left.
TEST_F(JobDriverTest, SigtermDuringFirstSheet) {
  job.SetRc({{"Copies", "2"}});
  ProcessSession run(PWGFILTER_PATH, SessionArgs(), Options(tmp.path(), {{"TITLE", "T"}}));
  run.Write(PpmHeader(3, 2) + "abc");
  ASSERT_TRUE(run.WaitSleeping(TermDisposition::kCaught));
  EXPECT_EQ(tmp.List().size(), 1u);
  run.Signal(SIGTERM);
  RunResult r = run.Finish();
  EXPECT_EQ(r.nExit, 0);
  EXPECT_EQ(r.nSignal, 0);
  EXPECT_EQ(r.err, "");
  std::string pjl = DefaultPjlHeader("A3");
  pjl.replace(pjl.find("@PJL SET STRINGCODESET"), 0, "@PJL SET JOBNAME=\"T\"\n@PJL JOB NAME=\"T\"\n");
  EXPECT_EQ(r.out, pjl + std::string(5768, '\0') + kUel + "@PJL EOJ NAME=\"T\"\r\n" + kUel);
  EXPECT_TRUE(tmp.List().empty());
}

TEST_F(JobDriverTest, SigtermDuringLaterSheet) {
  job.SetRc({});
  ProcessSession run(PWGFILTER_PATH, SessionArgs(), Options(tmp.path()));
  run.Write(Input(1) + PpmHeader(3, 2));
  ASSERT_TRUE(run.WaitSleeping(TermDisposition::kCaught));
  run.Signal(SIGTERM);
  RunResult r = run.Finish();
  EXPECT_EQ(r.nExit, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, DefaultPjlHeader("A3") + PageOut(pages[0]) + std::string(5768, '\0') + kPlainTrailer);
}

TEST_F(JobDriverTest, SigtermBetweenPagesIsIgnored) {
  job.SetRc({});
  ProcessSession run(PWGFILTER_PATH, SessionArgs(), Options(tmp.path()));
  run.Write(Input(1));
  ASSERT_TRUE(run.WaitSleeping(TermDisposition::kIgnored));
  ASSERT_TRUE(run.WaitForOutput(DefaultPjlHeader("A3").size() + PageOut(pages[0]).size()));
  run.Signal(SIGTERM);
  run.Write(Ppm(pages[1]));
  RunResult r = run.Finish();
  EXPECT_EQ(r.nExit, 0);
  EXPECT_EQ(r.err, kInfo);
  EXPECT_EQ(r.out, DefaultPjlHeader("A3") + PageOut(pages[0]) + PageOut(pages[1]) + kPlainTrailer);
}

TEST_F(JobDriverTest, SigtermBeforeFirstPageEndsTheProcess) {
  job.SetRc({});
  ProcessSession run(PWGFILTER_PATH, SessionArgs(), Options(tmp.path()));
  run.Write("P6\n3");
  ASSERT_TRUE(run.WaitSleeping(TermDisposition::kDefault));
  run.Signal(SIGTERM);
  RunResult r = run.Finish();
  EXPECT_EQ(r.nSignal, SIGTERM);
  EXPECT_EQ(r.out, "");
}

TEST(PrinterFamilyTest, FamilyWithoutOperationTable) {
  FilterJob job;
  job.SetPaper("A3", 3, 2);
  job.SetRc({});
  qvtest::RunOptions options;
  options.stdinData = Ppm(PatternImage(3, 2));
  options.env = PlainEnv();
  RunResult r = qvtest::RunProgram(PWGFILTER_FAMILY2_PATH, job.Args(), options);
  EXPECT_EQ(r.nExit, 1);
  EXPECT_EQ(r.err, "ERROR: Setting function table failed!\n");
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace filtertest
