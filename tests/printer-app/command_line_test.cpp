// The printer application's command line: copies given to submit, and
// server options it cannot honour stopping the server with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"

namespace apptest {
namespace {

// "submit -n 2" prints two copies, and so do "-c 2", the form the options
// sub-command shows, and "-o copies=2".
TEST(PrinterAppCommandLine, SubmitPrintsTheCopiesAsked) {
  AppSession app;
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  ASSERT_TRUE(app.AddPrinter("qv", error)) << error;
  qvtest::TempDir docs;
  cupstest::MakePdf(cupstest::SamplePostScript(1), docs / "one.pdf");
  const qvtest::RunResult options = app.Client({"options", "-u", app.Uri("qv")});
  EXPECT_NE(std::string::npos, options.out.find("-c COPIES")) << options.out << options.err;

  const struct { std::vector<std::string> copyArgs; } kCases[] = {{{"-n", "2"}}, {{"-c", "2"}}, {{"-o", "copies=2"}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.copyArgs[0] + " " + c.copyArgs[1]);
    std::vector<std::string> args = {"submit", "-u", app.Uri("qv"), "-o", "media=iso_a6_105x148mm"};
    args.insert(args.end(), c.copyArgs.begin(), c.copyArgs.end());
    args.push_back(docs / "one.pdf");
    const std::vector<std::string> before = app.DeviceFiles("qv");
    const qvtest::RunResult submit = app.Client(args);
    ASSERT_EQ(0, submit.nExit) << submit.out << submit.err;
    // submit prints the job id.
    const int nJob = std::atoi(submit.out.c_str());
    ASSERT_GT(nJob, 0) << submit.out;
    ASSERT_EQ(IPP_JSTATE_COMPLETED, app.WaitJobEnd("qv", nJob).nState);
    std::string output;
    for (const std::string& file : app.DeviceFiles("qv")) {
      if (std::find(before.begin(), before.end(), file) == before.end()) output += qvtest::ReadFile(file);
    }
    const cupstest::DecodedJob job = cupstest::DecodeJob(output);
    ASSERT_TRUE(job.ok) << job.error;
    EXPECT_EQ(2u, job.pages.size());
  }
}

// Options the server cannot honour stop it at once with a message that
// names them; nothing is left listening.
TEST(PrinterAppCommandLine, BadServerOptionsStopTheServer) {
  const struct {
    const char* pszOption;
    const char* pszMessage;
  } kCases[] = {
      {"log-level=loud", "unknown log-level \"loud\""},
      {"server-options=no-tsl", "unknown server-options word \"no-tsl\""},
      {"server-options=web-log,bogus", "unknown server-options word \"bogus\""},
      {"server-options=web-security", "PAPPL issue 373"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszOption);
    qvtest::TempDir root;
    qvtest::RunOptions run;
    run.env = {{"TMPDIR", root.path()}, {"HOME", root.path()}, PapplLeakSuppression()};
    const qvtest::RunResult result = qvtest::RunProgram(
        AppProgram(),
        {"server", "-o", "listen-hostname=localhost", "-o", "server-port=0", "-o",
         "spool-directory=" + (root / "spool"), "-o", "state-file=" + (root / "state"), "-o", c.pszOption},
        run);
    EXPECT_NE(0, result.nExit);
    EXPECT_NE(std::string::npos, result.err.find(c.pszMessage)) << result.err;
  }
}

}  // namespace
}  // namespace apptest
