// A running program under test that the test drives step by step: feed its
// standard input piece by piece, watch its output and its signal state,
// send it signals, then collect what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace qvtest {

struct SessionOptions {
  // Environment changes: a value sets the variable, nullopt removes it.
  EnvChanges env;
  std::string stdoutPath;           // send standard output to this file (e.g. /dev/full)
  bool bCloseStdoutReader = false;  // standard output is a pipe nobody reads
  long nFileSizeLimit = -1;         // RLIMIT_FSIZE in bytes (SIGXFSZ ignored), -1: none
};

// What /proc tells about the process's handling of SIGTERM and its state.
struct ProcessView {
  char cState = '?';          // R, S, D, Z, ...
  bool bTermCaught = false;   // a SIGTERM handler is installed
  bool bTermIgnored = false;  // SIGTERM is ignored
};

// How the process handles SIGTERM.
enum class TermDisposition { kDefault, kCaught, kIgnored };

class ProcessSession {
 public:
  ProcessSession(const std::string& path, const std::vector<std::string>& args, const SessionOptions& options = {});
  ~ProcessSession();
  ProcessSession(const ProcessSession&) = delete;
  ProcessSession& operator=(const ProcessSession&) = delete;

  // Writes data to the program's standard input (blocking).
  void Write(const std::string& data);
  // Closes the program's standard input.
  void CloseStdin();
  // Reads what is available on standard output and error for up to nMs ms.
  void Pump(int nMs);
  // Pumps until the standard output holds at least nBytes; false on timeout.
  bool WaitForOutput(size_t nBytes, int nTimeoutMs = 10000);
  // Pumps until the program sleeps (waits for input) with the given SIGTERM
  // disposition.  False on timeout.
  bool WaitSleeping(TermDisposition disposition, int nTimeoutMs = 10000);
  ProcessView View() const;
  void Signal(int nSignal);
  // Closes standard input, collects all output and waits for the exit.
  RunResult Finish();

  const std::string& Out() const { return m_result.out; }

 private:
  pid_t m_pid = -1;
  int m_inFd = -1;
  int m_outFd = -1;
  int m_errFd = -1;
  bool m_bFinished = false;
  RunResult m_result;
};

}  // namespace qvtest
