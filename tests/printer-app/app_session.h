// A printer application server of the test's own: the staged
// qv-printer-app on a free loopback port with its state, spool, log,
// temporary and device folders in a scratch directory.  Printers get a
// file:// device folder each, inside the folder the server lets file
// devices write into (out/); jobs are sent with ipptool and watched with
// libcups.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace apptest {

std::string AppProgram();  // the staged qv-printer-app

// The environment setting that tells LeakSanitizer, in a sanitizer build,
// to pass over what PAPPL leaves allocated at exit (pappl_leaks.supp): a
// sub-command's exit status then tells whether it succeeded.
std::pair<std::string, std::optional<std::string>> PapplLeakSuppression();

// What a job reached, as Get-Job-Attributes tells.
struct JobStatus {
  int nState = 0;       // IPP job-state, 0 when it cannot be asked
  std::string message;  // job-state-message
};

class AppSession {
 public:
  // program: the qv-printer-app build to run.
  explicit AppSession(std::string program = AppProgram());
  ~AppSession();
  AppSession(const AppSession&) = delete;
  AppSession& operator=(const AppSession&) = delete;

  // Server options ("name=value") given after the session's own, which
  // they override (the last of a name counts), at every later start.
  void SetServerOptions(std::vector<std::string> options) { m_options = std::move(options); }
  // Starts the server through a launcher: the launcher's command line with
  // the server's appended (setpriv for another user, unshare for a mount
  // namespace of its own).  Empty: the server itself.
  void SetLauncher(std::vector<std::string> launcher) { m_launcher = std::move(launcher); }

  // Starts the server and waits until it answers.  False with error set.
  bool Start(std::string& error);
  // Stops the server (SIGTERM) and waits for it.
  void Stop();
  // Ends the server with SIGKILL, as a crash would, and waits for it.
  void Kill();
  // One more server option ("name=value") for the starts that follow.
  void AddServerOption(const std::string& option) { m_options.push_back(option); }
  // An environment variable of the server, from the next Start on.
  void SetServerEnv(const std::string& name, const std::string& value) { m_serverEnv.emplace_back(name, value); }

  // Whether the server's process has ended (collected when it has).
  bool HasEnded();

  // Runs a sub-command of the program against this server: the server's
  // local socket is its own, in Root().
  qvtest::RunResult Client(const std::vector<std::string>& args) const;
  // Adds a printer of the sample model with a file:// device folder (made
  // here), or with deviceUri when it is given.  False with error (the
  // status message and any detailed-status-message).
  bool AddPrinter(const std::string& name, std::string& error, const std::string& deviceUri = "") const;

  int Port() const { return m_nPort; }
  std::string Uri(const std::string& printer) const;
  std::string DeviceDir(const std::string& printer) const { return m_root / ("out/" + printer); }
  std::string SpoolDir() const { return m_root / "spool"; }
  std::string StateFile() const { return m_root / "state"; }
  std::string Root() const { return m_root.path(); }
  std::string Log() const { return qvtest::ReadFile(m_root / "log"); }

  // Sends a document with ipptool's Print-Job.  attributes are lines of an
  // ipptool test in the job group ("ATTR keyword sides one-sided").
  // Returns the job id, or 0 with error set (ipptool's output).
  int Print(const std::string& printer, const std::string& document, const std::string& format, const std::string& user,
            const std::string& jobName, const std::vector<std::string>& attributes, std::string& error) const;
  // Runs an ipptool test (its text) against uri.
  qvtest::RunResult RunIppTest(const std::string& uri, const std::string& test) const;
  JobStatus Job(const std::string& printer, int nJobId) const;
  // Waits until the job has ended (canceled, aborted, completed).
  JobStatus WaitJobEnd(const std::string& printer, int nJobId, int nTimeoutMs = 60000) const;
  // Sends Cancel-Job; true when the server accepted it.
  bool Cancel(const std::string& printer, int nJobId) const;
  // The device files of a printer, by name.
  std::vector<std::string> DeviceFiles(const std::string& printer) const;

 private:
  std::string m_program;
  std::vector<std::string> m_options, m_launcher;
  qvtest::TempDir m_root;
  int m_nPort = 0;
  pid_t m_pid = -1;
  qvtest::EnvChanges m_serverEnv;
};

// A test with a private server that has the sample model's printer "qv".
class AppWithPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_app.Start(error)) << error;
    ASSERT_TRUE(m_app.AddPrinter("qv", error)) << error;
  }
  AppSession m_app;
};

}  // namespace apptest
