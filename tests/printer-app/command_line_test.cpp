// The printer application's command line: copies given to submit, server
// options it cannot honour stopping the server with the reason, the
// sub-commands that change printers and the server (delete, default,
// modify, shutdown, status), and where a server keeps its files.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"

namespace apptest {
namespace {

// A printer attribute as the server answers Get-Printer-Attributes: its
// value as ippAttributeString writes it, "(none)" when it is missing.
std::string PrinterAttribute(const AppSession& app, const std::string& printer, const char* pszName) {
  http_t* pHttp = httpConnect2("localhost", app.Port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (pHttp == nullptr) return "(no connection)";
  ipp_t* pRequest = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, app.Uri(printer).c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, pszName);
  ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, ("/ipp/print/" + printer).c_str());
  httpClose(pHttp);
  std::string value = "(none)";
  if (ipp_attribute_t* pAttr = ippFindAttribute(pResponse, pszName, IPP_TAG_ZERO)) {
    char szValue[1024];
    ippAttributeString(pAttr, szValue, sizeof szValue);
    value = szValue;
  }
  ippDelete(pResponse);
  return value;
}

// The printers the server lists.
std::string Printers(const AppSession& app) {
  const qvtest::RunResult printers = app.Client({"printers"});
  return printers.nExit == 0 ? printers.out : "(printers failed: " + printers.err + ")";
}

// Submits a document with the sub-command and decodes what reached the
// printer's device: the pages, or an error.
cupstest::DecodedJob SubmitAndDecode(const AppSession& app, const std::vector<std::string>& args) {
  cupstest::DecodedJob failed;
  const std::vector<std::string> before = app.DeviceFiles("qv");
  const qvtest::RunResult submit = app.Client(args);
  if (submit.nExit != 0) {
    failed.error = "submit failed: " + submit.out + submit.err;
    return failed;
  }
  // submit prints the job id.
  const int nJob = std::atoi(submit.out.c_str());
  if (nJob <= 0) {
    failed.error = "no job id: " + submit.out;
    return failed;
  }
  if (app.WaitJobEnd("qv", nJob).nState != IPP_JSTATE_COMPLETED) {
    failed.error = "job " + std::to_string(nJob) + " did not complete";
    return failed;
  }
  std::string output;
  for (const std::string& file : app.DeviceFiles("qv")) {
    if (std::find(before.begin(), before.end(), file) == before.end()) output += qvtest::ReadFile(file);
  }
  return cupstest::DecodeJob(output);
}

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
    const cupstest::DecodedJob job = SubmitAndDecode(app, args);
    ASSERT_TRUE(job.ok) << job.error;
    EXPECT_EQ(2u, job.pages.size());
  }
}

// "-o page-ranges=N" prints page N alone, as lp reads it; a range prints
// its pages, an open range to the end.
TEST(PrinterAppCommandLine, SubmitPrintsThePagesAsked) {
  AppSession app;
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  ASSERT_TRUE(app.AddPrinter("qv", error)) << error;
  qvtest::TempDir docs;
  cupstest::MakePdf(cupstest::SamplePostScript(4), docs / "four.pdf");
  const struct {
    const char* pszOptions;
    size_t nPages;
  } kCases[] = {
      {"page-ranges=1", 1},   {"page-ranges=3", 1},  {"media=iso_a6_105x148mm page-ranges=2", 1},
      {"page-ranges=2-3", 2}, {"page-ranges=2-", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszOptions);
    const cupstest::DecodedJob job =
        SubmitAndDecode(app, {"submit", "-u", app.Uri("qv"), "-o", c.pszOptions, docs / "four.pdf"});
    ASSERT_TRUE(job.ok) << job.error;
    EXPECT_EQ(c.nPages, job.pages.size());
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

// A printer added with "add" has its printer-id and works with "default"
// and "delete" in the same server run (delete named by -d or by its URI); a
// name the server does not know is an error that says so.
TEST(PrinterAppCommandLine, DefaultAndDeleteTakeAPrinterAddedInTheSameRun) {
  AppSession app;
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  ASSERT_TRUE(app.AddPrinter("qv", error)) << error;
  const struct {
    const char* pszPrinter;
    bool bByUri;
  } kCases[] = {{"second", false}, {"third", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszPrinter);
    const std::string printer = c.pszPrinter;
    mkdir(app.DeviceDir(printer).c_str(), 0700);
    const qvtest::RunResult add =
        app.Client({"add", "-d", printer, "-m", "sample", "-v", "file://" + app.DeviceDir(printer)});
    ASSERT_EQ(0, add.nExit) << add.err;
    // Its own printer-id at once ("qv" is 1), not 0 until a restart.
    EXPECT_EQ(c.bByUri ? "3" : "2", PrinterAttribute(app, printer, "printer-id"));
    const qvtest::RunResult setDefault = app.Client({"default", "-d", printer});
    EXPECT_EQ(0, setDefault.nExit) << setDefault.err;
    EXPECT_EQ(printer + "\n", app.Client({"default"}).out);

    const qvtest::RunResult remove =
        app.Client({"delete", c.bByUri ? "-u" : "-d", c.bByUri ? app.Uri(printer) : printer});
    EXPECT_EQ(0, remove.nExit) << remove.err;
    EXPECT_EQ("qv\n", Printers(app));
  }
  for (const char* pszCommand : {"delete", "default"}) {
    const qvtest::RunResult unknown = app.Client({pszCommand, "-d", "nosuch"});
    EXPECT_EQ(1, unknown.nExit) << pszCommand;
    EXPECT_NE(std::string::npos, unknown.err.find("no printer named 'nosuch'")) << unknown.err;
  }
}

// add over the local socket takes a file: URI naming a file that does not
// exist yet: the file is made, empty, and the printer is added.
TEST(PrinterAppCommandLine, AddMakesTheFileItsDeviceNames) {
  AppSession app;
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  mkdir(app.DeviceDir("filed").c_str(), 0700);
  const std::string file = app.DeviceDir("filed") + "/printer.prn";
  const qvtest::RunResult add = app.Client({"add", "-d", "filed", "-m", "sample", "-v", "file://" + file});
  ASSERT_EQ(0, add.nExit) << add.err;
  EXPECT_EQ("filed\n", Printers(app));
  struct stat info;
  ASSERT_EQ(0, stat(file.c_str(), &info));
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(0, info.st_size);
}

// modify changes what the server takes, by name or URI; a new device and the location
// options, which PAPPL 1.3.1 would drop or store as printer-geo-location,
// are refused with the reason and change nothing.
TEST_F(AppWithPrinterTest, ModifyChangesThePrinterOrSaysWhyNot) {
  const qvtest::RunResult quality = m_app.Client({"modify", "-d", "qv", "-o", "print-quality-default=high"});
  EXPECT_EQ(0, quality.nExit) << quality.err;
  EXPECT_EQ("high", PrinterAttribute(m_app, "qv", "print-quality-default"));
  // By URI too (PAPPL's client puts printer-uri where the server refuses it).
  const qvtest::RunResult byUri = m_app.Client({"modify", "-u", m_app.Uri("qv"), "-o", "print-quality-default=draft"});
  EXPECT_EQ(0, byUri.nExit) << byUri.err;
  EXPECT_EQ("draft", PrinterAttribute(m_app, "qv", "print-quality-default"));

  const struct {
    std::vector<std::string> args;
    const char* pszMessage;
  } kCases[] = {
      {{"-v", "file:///tmp/elsewhere"}, "The device of a printer cannot be changed"},
      {{"-o", "printer-location=Office"}, "printer-location cannot be changed from the command line"},
      {{"-o", "printer-organization=Team printer-location=Office"},
       "printer-location, printer-organization cannot be changed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = {"modify", "-d", "qv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const qvtest::RunResult modify = m_app.Client(args);
    EXPECT_EQ(1, modify.nExit);
    EXPECT_NE(std::string::npos, modify.err.find(c.pszMessage)) << modify.err;
  }
  EXPECT_EQ("", PrinterAttribute(m_app, "qv", "printer-location"));
  EXPECT_EQ("unknown", PrinterAttribute(m_app, "qv", "printer-geo-location"));
}

// status reads as a sentence for a printer in every state: the reasons of
// a paused printer follow the date in brackets.
// options lists every job option submit takes with its values, sides,
// print-scaling and the model's own settings among them, for the printer
// named by -d, by -u, or the default printer.
TEST_F(AppWithPrinterTest, OptionsListsEveryJobOption) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"options", "-d", "qv"}, std::vector<std::string>{"options", "-u", m_app.Uri("qv")},
        std::vector<std::string>{"options"}}) {
    SCOPED_TRACE(args.back());
    const qvtest::RunResult options = m_app.Client(args);
    ASSERT_EQ(0, options.nExit) << options.err;
    for (const char* pszLine :
         {"Print job options:\n  -c COPIES\n", "\n  -o sides=one-sided (default)\n",
          "\n  -o sides=two-sided-long-edge\n", "\n  -o print-scaling=auto (default)\n", "\n  -o print-scaling=fill\n",
          "\n  -o media=iso_a4_210x297mm (210x297mm or 8.3x12in) (default)\n", "\n  -o color-matching=vivid\n",
          "\n  -o brightness=", "\n  -o reverse-order=", "\nPrinter options:\n"}) {
      EXPECT_NE(std::string::npos, options.out.find(pszLine)) << pszLine << "\n" << options.out;
    }
  }
  const qvtest::RunResult unknown = m_app.Client({"options", "-d", "nosuch"});
  EXPECT_EQ(1, unknown.nExit) << unknown.out;
  EXPECT_NE(std::string::npos, unknown.err.find("Unable to get printer options")) << unknown.err;
}

TEST_F(AppWithPrinterTest, StatusOfAPrinterIsASentence) {
  const std::regex idle("Running, idle since [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9:]{8} GMT\\.\n");
  const std::regex paused(
      "Running, stopped since [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9:]{8} GMT \\(paused\\)\\.\n");
  qvtest::RunResult status = m_app.Client({"status", "-d", "qv"});
  EXPECT_EQ(0, status.nExit) << status.err;
  EXPECT_TRUE(std::regex_match(status.out, idle)) << status.out;

  ASSERT_EQ(0, m_app.Client({"pause", "-d", "qv"}).nExit);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"status", "-d", "qv"}, std::vector<std::string>{"status", "-u", m_app.Uri("qv")}}) {
    status = m_app.Client(args);
    EXPECT_EQ(0, status.nExit) << status.err;
    EXPECT_TRUE(std::regex_match(status.out, paused)) << status.out;
  }
  status = m_app.Client({"status"});
  EXPECT_TRUE(std::regex_match(status.out, idle)) << "the system: " << status.out;

  status = m_app.Client({"status", "-d", "nosuch"});
  EXPECT_EQ(1, status.nExit) << status.out;
  EXPECT_NE(std::string::npos, status.err.find("Unable to get the printer status")) << status.err;
}

// shutdown returns once the server's process has ended; without a server
// it says so.  (Before the printer comes, the system is just running: it
// has no state change to date.)
TEST(PrinterAppCommandLine, ShutdownReturnsWhenTheServerHasStopped) {
  AppSession app;
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  const qvtest::RunResult status = app.Client({"status"});
  EXPECT_EQ(0, status.nExit) << status.err;
  EXPECT_EQ("Running, idle.\n", status.out);
  ASSERT_TRUE(app.AddPrinter("qv", error)) << error;
  const qvtest::RunResult shutdown = app.Client({"shutdown"});
  EXPECT_EQ(0, shutdown.nExit) << shutdown.err;
  EXPECT_TRUE(app.HasEnded());

  const qvtest::RunResult again = app.Client({"shutdown"});
  EXPECT_EQ(1, again.nExit);
  EXPECT_NE(std::string::npos, again.err.find("Server is not running")) << again.err;
}

// Model folders whose files cannot be read are the server's business: its
// log names each once, and neither the sub-commands, which print what the
// user asked for, nor the server's standard error repeat them.
TEST(PrinterAppCommandLine, UnreadableModelFoldersAreLoggedByTheServerOnly) {
  AppSession app(QV_BROKEN_MODELS_APP);
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"drivers"}, std::vector<std::string>{"printers"},
        std::vector<std::string>{"status"}}) {
    const qvtest::RunResult result = app.Client(args);
    EXPECT_EQ(0, result.nExit) << args[0] << ": " << result.err;
    EXPECT_EQ("", result.err) << args[0];
    if (args[0] == "drivers") {
      EXPECT_NE(std::string::npos, result.out.find("sample")) << result.out;
    }
  }
  const std::string log = app.Log();
  for (const char* pszModel : {"broken1", "broken2"}) {
    const std::string line = std::string("the files of the model ") + pszModel + " in ";
    size_t nCount = 0;
    for (size_t nAt = log.find(line); nAt != std::string::npos; nAt = log.find(line, nAt + 1)) ++nCount;
    EXPECT_EQ(1u, nCount) << pszModel << "\n" << log.substr(0, 2000);
  }
  // Nor does the server write them to its standard error.
  EXPECT_EQ(std::string::npos, qvtest::ReadFile(app.Root() + "/server.out").find("broken"));
}

// A server of a user (not root) keeps its state and spool in
// XDG_CONFIG_HOME, made with the folders above it when it is missing.
TEST(PrinterAppCommandLine, ServerMakesAMissingConfigFolder) {
  constexpr int kNobody = 65534;
  qvtest::TempDir root;
  ASSERT_EQ(0, chown(root.path().c_str(), kNobody, kNobody));
  const std::string config = root / "made/config";
  qvtest::RunOptions run;
  run.env = {{"TMPDIR", root.path()}, {"HOME", root.path()}, {"XDG_CONFIG_HOME", config}, PapplLeakSuppression()};
  const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                                             "--regid=" + std::to_string(kNobody), "--clear-groups", AppProgram()};
  std::vector<std::string> serverArgs = {"60"};
  serverArgs.insert(serverArgs.end(), asNobody.begin(), asNobody.end());
  serverArgs.insert(serverArgs.end(), {"server", "-o", "listen-hostname=localhost", "-o", "server-port=0"});
  qvtest::RunResult server;
  std::thread serverThread([&] { server = qvtest::RunProgram("/usr/bin/timeout", serverArgs, run); });
  // The user's server is up once its local socket is there; the user's
  // shutdown then stops it.
  const std::string socket = root / ("qv-printer-app" + std::to_string(kNobody) + ".sock");
  for (int nWaited = 0; nWaited < 30000 && access(socket.c_str(), F_OK) != 0; nWaited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::vector<std::string> shutdownArgs(asNobody.begin() + 1, asNobody.end());
  shutdownArgs.push_back("shutdown");
  const qvtest::RunResult shutdown = qvtest::RunProgram("/usr/bin/setpriv", shutdownArgs, run);
  serverThread.join();
  EXPECT_EQ(0, shutdown.nExit) << shutdown.err;
  EXPECT_EQ(0, server.nExit) << "the server did not stop by shutdown: signal " << server.nSignal << " " << server.err;
  struct stat info {};
  ASSERT_EQ(0, stat(config.c_str(), &info)) << server.err;
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(static_cast<uid_t>(kNobody), info.st_uid);
  EXPECT_EQ(0, stat((config + "/qv-printer-app.d").c_str(), &info)) << "the spool folder";
}

}  // namespace
}  // namespace apptest
