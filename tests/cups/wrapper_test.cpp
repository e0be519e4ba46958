// The installed wrapper filter run directly as the spooler runs it:
// argument handling, the job's options and queue defaults, hostile input,
// messages, per-job files and cancel.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cups_test_support.h"

extern char** environ;

namespace cupstest {
namespace {

class WrapperTest : public ::testing::Test {
 protected:
  // Set-up errors fail each test (see CupsFilterTest).
  static void SetUpTestSuite() {
    s_pDocs = new qvtest::TempDir();
    s_setUpError =
        MakePdf(SamplePostScript(1), *s_pDocs / "one-page.pdf") + MakePdf(SamplePostScript(40), *s_pDocs / "long.pdf");
  }
  static void TearDownTestSuite() { delete s_pDocs; }
  void SetUp() override { ASSERT_EQ("", s_setUpError) << "the documents could not be made"; }

  // Runs the wrapper as the spooler does: job-id user title copies options
  // [file], with its own TMPDIR and an optional queue PPD.
  qvtest::RunResult Run(const std::string& title, const std::string& options, const std::string& file,
                        const std::string& ppd = "", const std::string& stdinData = "") {
    qvtest::RunOptions run;
    run.env = {{"TMPDIR", m_tmp.path()}, {"PPD", ppd.empty() ? std::nullopt : std::optional(ppd)}};
    run.stdinData = stdinData;
    run.argv0 = "qv";
    std::vector<std::string> args = {"17", "alice", title, "1", options};
    if (!file.empty()) args.push_back(file);
    return qvtest::RunProgram(Stage::Filter(), args, run);
  }

  static qvtest::TempDir* s_pDocs;
  static std::string s_setUpError;
  qvtest::TempDir m_tmp;
};
qvtest::TempDir* WrapperTest::s_pDocs = nullptr;
std::string WrapperTest::s_setUpError;

// The document on standard input (as from pdftopdf) prints; the job's
// files are gone afterwards and the filter's messages reach the spooler.
TEST_F(WrapperTest, PrintsStandardInputAndLeavesNothingBehind) {
  const qvtest::RunResult result =
      Run("From stdin", "PageSize=A5", "", "", qvtest::ReadFile(*s_pDocs / "one-page.pdf"));
  ASSERT_EQ(0, result.nExit) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("INFO: The printer is ready to print.\n"));
  // The page is reported to the spooler once, after it went out.
  EXPECT_NE(std::string::npos, result.err.find("\nPAGE: 1 1\n")) << result.err;
  EXPECT_EQ(result.err.find("PAGE:"), result.err.rfind("PAGE:")) << result.err;
  const DecodedJob job = DecodeJob(result.out);
  ASSERT_TRUE(job.ok) << job.error;
  EXPECT_TRUE(HasPjlLine(job.pjl, "@PJL SET PAPER=A5"));
  ASSERT_EQ(1u, job.pages.size());
  const std::vector<Image> reference = RenderReference(*s_pDocs / "one-page.pdf", 1748, 2480);
  ASSERT_EQ(1u, reference.size());
  EXPECT_TRUE(SamePixels(job.pages[0], ExpectedPixels(reference[0], false, false, false)));
  EXPECT_TRUE(m_tmp.List().empty());
}

// The settings a job ends with: queue defaults from the PPD, IPP
// attributes, and the job's own PPD options, in rising order.
TEST_F(WrapperTest, JobOptionsOverQueueDefaults) {
  // A queue whose administrator changed two defaults.
  std::string text = qvtest::ReadFile(Stage::Ppd());
  const std::string duplexDefault = "*DefaultDuplex: None";
  text.replace(text.find(duplexDefault), duplexDefault.size(), "*DefaultDuplex: DuplexTumble");
  text.replace(text.find("*DefaultInputSlot: AutoSelect"), 29, "*DefaultInputSlot: Tray2");
  qvtest::TempDir ppdDir;
  const std::string queuePpd = ppdDir / "queue.ppd";
  qvtest::WriteFile(queuePpd, text);

  struct Case {
    const char* pszOptions;
    bool bQueuePpd;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"PageSize=Qv3x5", false, {"@PJL SET DUPLEX=OFF", "@PJL SET SOURCETRAY=AUTO", "@PJL SET RENDERMODE=COLOR"}},
      {"PageSize=Qv3x5", true, {"@PJL SET DUPLEX=ON", "@PJL SET SOURCETRAY=TRAY2"}},
      {"PageSize=Qv3x5 Duplex=None InputSlot=MPTray", true, {"@PJL SET DUPLEX=OFF", "@PJL SET SOURCETRAY=MPTRAY"}},
      // The keyword of PPDs before Duplex, from a queue made with one.
      {"PageSize=Qv3x5 QVDuplex=None", true, {"@PJL SET DUPLEX=OFF"}},
      {"PageSize=Qv3x5 sides=one-sided", true, {"@PJL SET DUPLEX=OFF"}},
      {"PageSize=Qv3x5 sides=two-sided-long-edge", false, {"@PJL SET DUPLEX=ON"}},
      {"PageSize=Qv3x5 sides=one-sided Duplex=DuplexTumble", false, {"@PJL SET DUPLEX=ON"}},
      {"PageSize=Qv3x5 print-color-mode=monochrome", false, {"@PJL SET RENDERMODE=GRAYSCALE"}},
      {"PageSize=Qv3x5 print-color-mode=color QVMonoColor=Mono", false, {"@PJL SET RENDERMODE=GRAYSCALE"}},
      {"PageRegion=Legal print-quality=5 MediaType=Glossy",
       false,
       {"@PJL SET PAPER=LEGAL", "@PJL SET PRINTQUALITY=HIGH", "@PJL SET MEDIATYPE=GLOSSY"}},
      {"PageSize=Qv3x5 QVSkipBlank=ON job-password=4711", false, {"@PJL SET HOLD=STORE", "@PJL SET HOLDKEY=4711"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszOptions);
    const qvtest::RunResult result =
        Run("Options", c.pszOptions, *s_pDocs / "one-page.pdf", c.bQueuePpd ? queuePpd : "");
    ASSERT_EQ(0, result.nExit) << result.err;
    const DecodedJob job = DecodeJob(result.out);
    ASSERT_TRUE(job.ok) << job.error;
    for (const std::string& line : c.lines) EXPECT_TRUE(HasPjlLine(job.pjl, line)) << line << "\n" << job.pjl;
  }
}

// Two-sided printing under the PPD keyword it had before it was the
// standard Duplex: the spooler made the job's copies and sets without
// knowing it is two-sided, so the wrapper refuses it, from the job or from
// a queue made with such a PPD, and says what to choose instead.
TEST_F(WrapperTest, FormerTwoSidedKeywordIsRefusedWithTheReason) {
  std::string text = qvtest::ReadFile(Stage::Ppd());
  const std::string duplexDefault = "*DefaultDuplex: None";
  text.replace(text.find(duplexDefault), duplexDefault.size(), "*DefaultQVDuplex: DuplexTumble");
  qvtest::TempDir ppdDir;
  const std::string formerPpd = ppdDir / "former.ppd";
  qvtest::WriteFile(formerPpd, text);

  struct Case {
    const char* pszOptions;
    std::string ppd;
    const char* pszError;
  };
  const std::vector<Case> cases = {
      {"QVDuplex=DuplexNoTumble", "",
       "ERROR: the job asks for two-sided printing as QVDuplex=DuplexNoTumble, which the spooler does not know as "
       "two-sided; choose 2-Sided Printing (Duplex=DuplexNoTumble) or sides=two-sided-long-edge instead\n"},
      {"Duplex=DuplexNoTumble QVDuplex=DuplexTumble", "",
       "ERROR: the job asks for two-sided printing as QVDuplex=DuplexTumble, which the spooler does not know as "
       "two-sided; choose 2-Sided Printing (Duplex=DuplexTumble) or sides=two-sided-short-edge instead\n"},
      {"PageSize=A5", formerPpd,
       "ERROR: the queue asks for two-sided printing as QVDuplex=DuplexTumble, which the spooler does not know as "
       "two-sided; choose 2-Sided Printing (Duplex=DuplexTumble) or sides=two-sided-short-edge instead, after "
       "updating the queue's PPD\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszOptions);
    const qvtest::RunResult result = Run("Former", c.pszOptions, *s_pDocs / "one-page.pdf", c.ppd);
    EXPECT_EQ(1, result.nExit);
    EXPECT_EQ("", result.out);
    EXPECT_NE(std::string::npos, result.err.find(c.pszError)) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find("PAGE:")) << result.err;
    EXPECT_TRUE(m_tmp.List().empty());
  }
}

// The settings the job's rc copy holds for pwgfilter, from the wrapper's
// "DEBUG: Job settings: ..." line, as " Name=value " texts.
std::string JobSettings(const std::string& err) {
  const std::string marker = "DEBUG: Job settings: ";
  const size_t nStart = err.find(marker);
  if (nStart == std::string::npos) return {};
  const size_t nEnd = err.find('\n', nStart);
  return " " + err.substr(nStart + marker.size(), nEnd - nStart - marker.size()) + " ";
}

// The settings beyond paper, quality and colour mode, quoted in the ways the
// spooler's option text allows, reach the rc copy the filter reads; a
// number need not be one of the PPD's steps, but must lie in the function
// list's range.
TEST_F(WrapperTest, EverySettingReachesTheFiltersRcCopy) {
  std::string text = qvtest::ReadFile(Stage::Ppd());
  text.replace(text.find("*DefaultBrightness: 0"), 21, "*DefaultBrightness: -30");
  text.replace(text.find("*DefaultQVColorMatching: Auto"), 29, "*DefaultQVColorMatching: None");
  qvtest::TempDir ppdDir;
  const std::string queuePpd = ppdDir / "queue.ppd";
  qvtest::WriteFile(queuePpd, text);

  struct Case {
    const char* pszOptions;
    bool bQueuePpd;
    std::vector<std::string> settings;
  };
  const std::vector<Case> cases = {
      {"PageSize=Qv3x5",
       false,
       {"Brightness=0", "Contrast=0", "QVColorMatching=Auto", "TonerSaveMode=OFF", "QVReverse=OFF"}},
      {"PageSize=Qv3x5 Brightness=20 Contrast='-10' RedKey=\"30\" GreenKey=\\-40 BlueKey=7 Saturation=-50 "
       "QVColorMatching=Vivid TonerSaveMode='ON' QVImproveOutput=\"QVFixIntensity\" QVGray=ON QVReverse=ON "
       "QVEnhanceBlkPrt=O\\N",
       false,
       {"Brightness=20", "Contrast=-10", "RedKey=30", "GreenKey=-40", "BlueKey=7", "Saturation=-50",
        "QVColorMatching=Vivid", "TonerSaveMode=ON", "QVImproveOutput=QVFixIntensity", "QVGray=ON", "QVReverse=ON",
        "QVEnhanceBlkPrt=ON", "PageSize=Qv3x5"}},
      {"PageSize=Qv3x5", true, {"Brightness=-30", "QVColorMatching=None"}},
      {"PageSize=Qv3x5 Brightness=50 QVColorMatching=Normal", true, {"Brightness=50", "QVColorMatching=Normal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszOptions);
    const qvtest::RunResult result =
        Run("Settings", c.pszOptions, *s_pDocs / "one-page.pdf", c.bQueuePpd ? queuePpd : "");
    ASSERT_EQ(0, result.nExit) << result.err;
    ASSERT_TRUE(DecodeJob(result.out).ok);
    const std::string settings = JobSettings(result.err);
    for (const std::string& setting : c.settings) {
      EXPECT_NE(std::string::npos, settings.find(" " + setting + " ")) << setting << " in" << settings;
    }
  }

  // Values outside the function list fail the job with the tool's message.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"Brightness=51", "ERROR: Error: -brit 51 :out of setting range !!\n"},
      {"Saturation='-51'", "ERROR: Error: -satu -51 :out of setting range !!\n"},
      {"QVImproveOutput=Curl", "ERROR: Error: -improve Curl :invalid option !!\n"},
      {"TonerSaveMode=on", "ERROR: Error: -ts on :invalid option !!\n"},
  };
  for (const auto& [options, message] : refused) {
    SCOPED_TRACE(options);
    const qvtest::RunResult result = Run("Refused", options, *s_pDocs / "one-page.pdf");
    EXPECT_EQ(1, result.nExit);
    EXPECT_EQ("", result.out);
    EXPECT_NE(std::string::npos, result.err.find(message)) << result.err;
  }
  EXPECT_TRUE(m_tmp.List().empty());
}

// Option values and titles come from any client: they reach no shell, a
// value the tool refuses fails the job, and the model's rc file stays as
// it was.
TEST_F(WrapperTest, HostileOptionsAndTitlesAreHarmless) {
  const std::string marker = m_tmp / "marker";
  const std::string rcBefore = qvtest::ReadFile(Stage::ModelDir() + "/qvsamplerc");
  const std::vector<std::string> refused = {
      "PageSize='A4; touch " + marker + "'",
      "PageSize=$(touch\\ " + marker + ")",
      "PageSize=-rcfile",
      "QVMonoColor=mono",
      "MediaType=Plain\\ Paper",
      "sides=two-sided-sideways",
  };
  for (const std::string& options : refused) {
    SCOPED_TRACE(options);
    const qvtest::RunResult result = Run("Refused", options, *s_pDocs / "one-page.pdf");
    EXPECT_EQ(1, result.nExit);
    EXPECT_EQ("", result.out);
    EXPECT_NE(std::string::npos, result.err.find("ERROR: ")) << result.err;
  }
  const std::string title = "Q3 \"final\"; touch " + marker + " $(touch " + marker + ")\n@PJL SET DUPLEX=ON";
  const qvtest::RunResult result = Run(title, "PageSize=Qv3x5", *s_pDocs / "one-page.pdf");
  ASSERT_EQ(0, result.nExit) << result.err;
  const DecodedJob job = DecodeJob(result.out);
  ASSERT_TRUE(job.ok) << job.error;
  EXPECT_TRUE(HasPjlLine(
      job.pjl, "@PJL SET JOBNAME=\"Q3 final; touch " + marker + " $(touch " + marker + ")@PJL SET DUPLEX=ON\""))
      << job.pjl;
  EXPECT_TRUE(HasPjlLine(job.pjl, "@PJL SET DUPLEX=OFF"));
  EXPECT_FALSE(qvtest::FileExists(marker));
  EXPECT_EQ(rcBefore, qvtest::ReadFile(Stage::ModelDir() + "/qvsamplerc"));
  EXPECT_TRUE(m_tmp.List().empty());
}

// What the document makes Ghostscript print reaches the spooler as debug
// text only; a document Ghostscript cannot read fails the job.
TEST_F(WrapperTest, DocumentMessagesAreDebugTextAndBadDocumentsFail) {
  const std::string ps = m_tmp / "talks.ps";
  qvtest::WriteFile(ps, "%!PS\n(PPD: *DefaultPageSize: Letter\\nATTR: marker-levels=1\\n) print flush\n" +
                            SamplePostScript(1).substr(5));
  qvtest::RunResult result = Run("Talks", "PageSize=Qv3x5", ps);
  EXPECT_EQ(0, result.nExit) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("DEBUG: gs: PPD: *DefaultPageSize: Letter\n")) << result.err;
  EXPECT_EQ(std::string::npos, result.err.find("\nPPD:"));
  EXPECT_EQ(std::string::npos, result.err.find("\nATTR:"));
  std::remove(ps.c_str());

  const std::string bad = m_tmp / "bad.pdf";
  qvtest::WriteFile(bad, "%PDF-1.4\nthis is no PDF\n");
  result = Run("Bad", "", bad);
  EXPECT_EQ(1, result.nExit);
  EXPECT_NE(std::string::npos, result.err.find("ERROR: ")) << result.err;
  std::remove(bad.c_str());
  EXPECT_TRUE(m_tmp.List().empty());
}

TEST_F(WrapperTest, RefusesAWrongCommandLine) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"1", "alice", "t", "1"}, {"1", "a", "t", "1", "", "f", "g"}}) {
    const qvtest::RunResult result = qvtest::RunProgram(Stage::Filter(), args);
    EXPECT_EQ(1, result.nExit);
    EXPECT_EQ("", result.out);
    EXPECT_NE(std::string::npos, result.err.find("ERROR: usage: ")) << result.err;
  }
  const qvtest::RunResult missing = Run("Missing", "", m_tmp / "no-such.pdf");
  EXPECT_EQ(1, missing.nExit);
  EXPECT_NE(std::string::npos, missing.err.find("ERROR: cannot read the document")) << missing.err;
}

// SIGTERM while pages are printed: forwarded to Ghostscript and pwgfilter,
// the printer job is closed with its trailer, nothing is left behind and
// the job counts as failed.
TEST_F(WrapperTest, CancelStopsThePipelineAndCleansUp) {
  const std::string output = m_tmp.path() + "-job.prn";
  const std::string jobTmp = m_tmp / "jobs";
  mkdir(jobTmp.c_str(), 0700);
  std::vector<std::string> args = {Stage::Filter(), "9", "alice", "Long", "1", "PageSize=A4", *s_pDocs / "long.pdf"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = {"TMPDIR=" + jobTmp, "PATH=/usr/bin:/bin"};
  std::vector<char*> env;
  for (std::string& entry : envText) env.push_back(entry.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ASSERT_EQ(0, posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()));
  posix_spawn_file_actions_destroy(&actions);

  struct stat info {};
  for (int nWaited = 0; nWaited < 60000; nWaited += 50) {
    if (stat(output.c_str(), &info) == 0 && info.st_size > 50000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(info.st_size, 50000) << "the job did not start printing";
  kill(pid, SIGTERM);
  int nStatus = 0;
  bool bEnded = false;
  for (int nWaited = 0; nWaited < 30000 && !bEnded; nWaited += 50) {
    bEnded = waitpid(pid, &nStatus, WNOHANG) == pid;
    if (!bEnded) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!bEnded) {
    kill(pid, SIGKILL);
    waitpid(pid, &nStatus, 0);
  }
  ASSERT_TRUE(bEnded) << "the wrapper did not end after SIGTERM";
  EXPECT_TRUE(WIFEXITED(nStatus));
  EXPECT_EQ(1, WEXITSTATUS(nStatus));

  const std::string job = qvtest::ReadFile(output);
  std::remove(output.c_str());
  const std::string uel = "\033%-12345X";
  ASSERT_GT(job.size(), uel.size());
  EXPECT_EQ(uel, job.substr(job.size() - uel.size()));
  EXPECT_LT(DecodeJob(job).pages.size(), 40u);
  // Nothing of the job is left: no files, no programs.
  DIR* pDir = opendir(jobTmp.c_str());
  ASSERT_NE(nullptr, pDir);
  int nEntries = 0;
  while (const dirent* pEntry = readdir(pDir)) nEntries += pEntry->d_name[0] != '.';
  closedir(pDir);
  EXPECT_EQ(0, nEntries);
  const std::vector<std::string> left = DriverProcesses(jobTmp);
  EXPECT_TRUE(left.empty()) << left.front();
}

// The option text is read as CUPS reads it: values and list items in
// single or double quotes (blanks kept), backslash escapes, collection
// values in braces, which hold quotes and blanks of their own and are
// passed over, names in any letter case, blanks and tabs between entries.
TEST_F(WrapperTest, OptionsQuotedEveryWayCupsAllows) {
  struct Case {
    const char* pszOptions;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"PageSize='Qv3x5' MediaType=\"Glossy\" job-password='47 11'",
       {"@PJL SET PAPER=P3X5", "@PJL SET MEDIATYPE=GLOSSY", "@PJL SET HOLDKEY=47 11"}},
      {"PageSize=Qv3\\x5 InputSlot=M\\PTray Duplex=\"DuplexTumble\" print-color-mode='monochrome' "
       "job-password='4 7',\"1 1\"",
       {"@PJL SET PAPER=P3X5", "@PJL SET SOURCETRAY=MPTRAY", "@PJL SET DUPLEX=ON", "@PJL SET RENDERMODE=GRAYSCALE",
        "@PJL SET HOLDKEY=4 7,1 1"}},
      {"media-col={media-size={x-dimension=7620 y-dimension=12700} media-type='x y'} PageSize=Qv3x5 "
       "job-password=\"a\\\"b\"",
       {"@PJL SET PAPER=P3X5", "@PJL SET HOLDKEY=a\"b"}},
      {"  PageSize=A5\tQVSkipBlank=OFF pagesize=Qv3x5 ", {"@PJL SET PAPER=P3X5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszOptions);
    const qvtest::RunResult result = Run("Quoted", c.pszOptions, *s_pDocs / "one-page.pdf");
    ASSERT_EQ(0, result.nExit) << result.err;
    const DecodedJob job = DecodeJob(result.out);
    ASSERT_TRUE(job.ok) << job.error;
    for (const std::string& line : c.lines) EXPECT_TRUE(HasPjlLine(job.pjl, line)) << line << "\n" << job.pjl;
  }
  // Quotes count only at the start of a value (or of a list item): inside
  // it they stay, and the tool refuses the value, under the former keyword
  // of two-sided printing too.
  for (const char* pszOptions : {"Duplex=Duplex'Tumble'", "QVDuplex=Duplex'Tumble'"}) {
    const qvtest::RunResult result = Run("Quoted", pszOptions, *s_pDocs / "one-page.pdf");
    EXPECT_EQ(1, result.nExit);
    EXPECT_NE(std::string::npos, result.err.find("-duplex Duplex'Tumble' :invalid option")) << result.err;
  }
}

// Ghostscript that cannot be started fails the job with a message and
// leaves no file behind.
TEST_F(WrapperTest, MissingGhostscriptIsAJobError) {
  qvtest::RunOptions run;
  run.env = {{"TMPDIR", m_tmp.path()}, {"PATH", "/nonexistent"}};
  const qvtest::RunResult result =
      qvtest::RunProgram(Stage::Filter(), {"17", "alice", "t", "1", "PageSize=Qv3x5", *s_pDocs / "one-page.pdf"}, run);
  EXPECT_EQ(1, result.nExit);
  EXPECT_EQ("", result.out);
  EXPECT_NE(std::string::npos, result.err.find("ERROR: cannot start gs: No such file or directory\n")) << result.err;
  EXPECT_TRUE(m_tmp.List().empty());
}

}  // namespace
}  // namespace cupstest
