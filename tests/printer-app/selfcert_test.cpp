// The PWG's IPP Everywhere self-certification suites against the printer
// application: the IPP suite (I-1 to I-20) and the document suite (D-1 to
// D-3), run by the suites' own ipptool against a printer of the sample
// model on a loopback server.  The tools come ready built from
// QV_SELFCERT_DIR (bin/ipptool and the suites' tests/ folder, as
// scripts/build-selfcert.sh leaves them); without them the suites are
// skipped.
//
// The PWG's scripts look the printer up by its DNS-SD name with ippfind
// and hand the URI it resolves to ipptool; the test server listens on
// loopback only and is not announced, so the suites get the printer's
// ipp:// URI directly, with the scripts' options.  The DNS-SD suite (B-1
// to B-5) is not run for that reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"
#include "selfcert_suite.h"

namespace apptest {
namespace {

using selfcert::Outcome;
using selfcert::SuiteTest;

// The IPP suite's tests that a person at the printer takes part in: after
// "Remove media from printer" the printer must report media-needed while
// the job waits.
constexpr const char* kNeedsPersonPrefix = "I-20";
constexpr const char* kNeedsPersonReason =
    "a person takes the paper out of the printer when ipptool says so and puts it back once the printer "
    "reports media-needed; the test's printer writes to a file:// device, which never runs out of paper";

std::string SelfCertDir() {
  const char* pszDir = std::getenv("QV_SELFCERT_DIR");
  return pszDir != nullptr && *pszDir != '\0' ? pszDir : QV_SELFCERT_DIR;
}

// Where each run leaves ipptool's report and result list.
std::string ResultsDir() {
  mkdir(QV_SELFCERT_RESULTS, 0755);
  return QV_SELFCERT_RESULTS;
}

// A job as Get-Jobs lists it.
struct JobRecord {
  int nId = 0;
  std::string name;
  int nState = 0;
  std::string message;
};

std::vector<JobRecord> Jobs(const AppSession& app, const std::string& printer) {
  ipp_t* pRequest = ippNewRequest(IPP_OP_GET_JOBS);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, app.Uri(printer).c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  static const char* const kAttributes[] = {"job-id", "job-name", "job-state", "job-state-message"};
  ippAddStrings(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kAttributes);
  std::vector<JobRecord> jobs;
  http_t* pHttp = httpConnect2("localhost", app.Port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (pHttp == nullptr) {
    ippDelete(pRequest);
    return jobs;
  }
  ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, ("/ipp/print/" + printer).c_str());
  httpClose(pHttp);
  bool bInJob = false;
  for (ipp_attribute_t* pAttr = ippFirstAttribute(pResponse); pAttr != nullptr; pAttr = ippNextAttribute(pResponse)) {
    if (ippGetGroupTag(pAttr) != IPP_TAG_JOB || ippGetName(pAttr) == nullptr) {
      bInJob = false;
      continue;
    }
    if (!bInJob) jobs.emplace_back();
    bInJob = true;
    const std::string name = ippGetName(pAttr);
    if (name == "job-id") jobs.back().nId = ippGetInteger(pAttr, 0);
    if (name == "job-name") jobs.back().name = ippGetString(pAttr, 0, nullptr);
    if (name == "job-state") jobs.back().nState = ippGetInteger(pAttr, 0);
    if (name == "job-state-message") jobs.back().message = ippGetString(pAttr, 0, nullptr);
  }
  ippDelete(pResponse);
  return jobs;
}

class PrinterAppSelfCert : public ::testing::Test {
 protected:
  // Skips when the tools are not there; a folder that holds only part of
  // them is a broken set-up and fails.
  void SetUp() override {
    const std::string dir = SelfCertDir();
    m_ipptool = dir + "/bin/ipptool";
    m_testsDir = dir + "/tests";
    const bool bTool = access(m_ipptool.c_str(), X_OK) == 0;
    const bool bSuites =
        qvtest::FileExists(m_testsDir + "/ipp-tests.test") && qvtest::FileExists(m_testsDir + "/document-tests.test");
    if (!bTool && !bSuites) {
      GTEST_SKIP() << "the PWG's self-certification tools are not in " << dir
                   << " (bin/ipptool and tests/ of istopwg/ippeveselfcert: scripts/build-selfcert.sh builds them;"
                   << " or set QV_SELFCERT_DIR)";
    }
    ASSERT_TRUE(bTool) << m_ipptool << " is missing beside the suites in " << m_testsDir;
    ASSERT_TRUE(bSuites) << "the suites are missing in " << m_testsDir << " beside " << m_ipptool;
    std::cout << "Self-certification tools: " << qvtest::ReadFile(dir + "/SOURCES");
  }

  // The suite file's tests; fails the test when it cannot be read.
  std::vector<SuiteTest> ReadTests(const std::string& text) {
    std::vector<SuiteTest> tests;
    std::string error;
    EXPECT_TRUE(selfcert::ReadSuite(text, tests, error)) << error;
    EXPECT_FALSE(tests.empty());
    return tests;
  }

  // Starts the server with a printer of the sample model, runs the suite
  // file against it as the PWG's script does, and reports every test that
  // failed or did not run.  The outcomes are returned for further checks.
  std::vector<Outcome> RunSuite(const std::string& suiteFile, const std::vector<std::string>& expectedNames,
                                const std::string& resultName, int nRequestTimeout) {
    std::string error;
    EXPECT_TRUE(m_app.Start(error)) << error;
    EXPECT_TRUE(m_app.AddPrinter(kPrinter, error)) << error;
    if (::testing::Test::HasFailure()) return {};
    // The suites meet a printer that has been up a while: PAPPL counts
    // printer-up-time in whole seconds from the printer's creation, so
    // during its first second it says 0, which I-10 refuses.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string results = ResultsDir() + "/" + resultName;
    qvtest::RunOptions run;
    run.cwd = m_testsDir;  // the suites name their documents relative to it
    run.bCloseStdin = true;
    run.env = {{"TMPDIR", m_scratch.path()}, {"HOME", m_scratch.path()}};
    const qvtest::RunResult result = qvtest::RunProgram(
        m_ipptool,
        {"-P", results + ".plist", "-I", "-T", std::to_string(nRequestTimeout), m_app.Uri(kPrinter), suiteFile}, run);
    qvtest::WriteFile(results + ".txt", result.out + result.err);
    std::cout << "ipptool's report: " << results << ".txt\n";
    EXPECT_NE(-1, result.nExit) << "ipptool ended by signal " << result.nSignal;
    const std::vector<Outcome> outcomes = selfcert::ReadOutcomes(result.out);
    const std::vector<std::string> problems = selfcert::Problems(expectedNames, outcomes);
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
    if (!problems.empty() && !result.err.empty()) std::cout << "ipptool's errors:\n" << result.err;
    int nSkipped = 0;
    for (const Outcome& outcome : outcomes) nSkipped += outcome.result == "SKIP";
    std::cout << outcomes.size() << " tests reported, " << nSkipped
              << " of them skipped by the suite's own conditions\n";
    return outcomes;
  }

  static constexpr const char* kPrinter = "selfcert";
  AppSession m_app;
  qvtest::TempDir m_scratch;
  std::string m_ipptool;
  std::string m_testsDir;
};

// I-1 to I-19.3; I-20 needs a person at the printer and is left out (the
// test below shows it as not run).
TEST_F(PrinterAppSelfCert, IppSuite) {
  const std::string text = qvtest::ReadFile(m_testsDir + "/ipp-tests.test");
  const std::vector<SuiteTest> tests = ReadTests(text);
  if (HasFailure()) return;
  std::vector<std::string> notRun;
  const std::string runText = selfcert::WithoutTests(text, tests, kNeedsPersonPrefix, notRun);
  const std::string runFile = ResultsDir() + "/ipp-tests-run.test";
  qvtest::WriteFile(runFile, runText);
  std::vector<std::string> expectedNames;
  for (const SuiteTest& test : tests) {
    if (test.name.compare(0, std::strlen(kNeedsPersonPrefix), kNeedsPersonPrefix) != 0) {
      expectedNames.push_back(test.name);
    }
  }
  RunSuite(runFile, expectedNames, "ipp-tests", 120);
  for (const std::string& name : notRun) std::cout << "Not run: " << name << ": " << kNeedsPersonReason << "\n";
}

TEST_F(PrinterAppSelfCert, IppSuiteMediaNeeded) {
  const std::vector<SuiteTest> tests = ReadTests(qvtest::ReadFile(m_testsDir + "/ipp-tests.test"));
  if (HasFailure()) return;
  std::string names;
  for (const SuiteTest& test : tests) {
    if (test.name.compare(0, std::strlen(kNeedsPersonPrefix), kNeedsPersonPrefix) == 0) {
      names += (names.empty() ? "" : ", ") + test.name;
    }
  }
  ASSERT_FALSE(names.empty()) << "the IPP suite has no " << kNeedsPersonPrefix
                              << " tests any more: IppSuite can run them all";
  GTEST_SKIP() << "not run: " << names << ": " << kNeedsPersonReason;
}

// D-1 to D-3, and what a person would see at the printer: the suite counts
// an aborted or canceled job as done, so every job it sent must have
// completed and reached the device as a whole printer job.
TEST_F(PrinterAppSelfCert, DocumentSuite) {
  const std::string suiteFile = m_testsDir + "/document-tests.test";
  std::vector<std::string> expectedNames;
  for (const SuiteTest& test : ReadTests(qvtest::ReadFile(suiteFile))) expectedNames.push_back(test.name);
  if (HasFailure()) return;
  const std::vector<Outcome> outcomes = RunSuite(suiteFile, expectedNames, "document-tests", 300);
  if (HasFailure()) return;

  static const std::regex kPrintTest("^D-[0-9.]+ Print .*");
  size_t nPrinted = 0;
  for (const Outcome& outcome : outcomes)
    nPrinted += outcome.result == "PASS" && std::regex_match(outcome.name, kPrintTest);
  const std::vector<JobRecord> jobs = Jobs(m_app, kPrinter);
  EXPECT_EQ(nPrinted, jobs.size()) << "jobs the suite printed against jobs the printer lists";
  for (const JobRecord& job : jobs) {
    EXPECT_EQ(IPP_JSTATE_COMPLETED, job.nState) << "job " << job.nId << " \"" << job.name << "\": " << job.message;
  }
  const std::vector<std::string> files = m_app.DeviceFiles(kPrinter);
  EXPECT_EQ(jobs.size(), files.size()) << "printer jobs at the device";
  std::cout << nPrinted << " documents printed, " << jobs.size() << " jobs listed, " << files.size()
            << " printer jobs at the device\n";
  for (const std::string& file : files) {
    const qvtest::RunResult inspect = qvtest::RunProgram(cupstest::Stage::BinDir() + "/pwginspect", {file});
    EXPECT_EQ(0, inspect.nExit) << file << ": " << inspect.err;
  }
}

}  // namespace
}  // namespace apptest
