/*
 * Runs a program as a child process with pipes on its standard streams and collects its output and
 * exit state. The constructor starts the child, and Pump moves whatever has arrived into m_result.
 * WaitForOutput, WaitSleeping and Finish call Pump in their loops, so output is gathered only
 * while one of them runs. Finish ends the input, drains both streams and reaps the child; the
 * destructor kills and reaps a child that was never finished.
 */
#include "process_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fd_io.h"

namespace qvtest {

ProcessSession::ProcessSession(const std::string& path, const std::vector<std::string>& args,
                               const SessionOptions& options) {
  int inPipe[2], outPipe[2], errPipe[2];
  // Close-on-exec also keeps these ends out of children started by other sessions; a stray copy of
  // the input's write end would hold back end of file.
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");

  // The pointer arrays refer into env and argStrings, which must stay unchanged until execve.
  // Building them before the fork spares the child any allocation.
  std::vector<std::string> env = ChildEnvironment(options.env);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{path};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  int outTarget = outPipe[1];
  if (!options.stdoutPath.empty()) {
    outTarget = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outTarget < 0) throw std::runtime_error("cannot open " + options.stdoutPath);
  }
  // Closed before the fork, so no reader exists when the child first writes to the pipe.
  if (options.bCloseStdoutReader) close(outPipe[0]);

  m_pid = fork();
  if (m_pid < 0) throw std::runtime_error("fork failed");
  if (m_pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outTarget, 1);
    dup2(errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    if (!options.bCloseStdoutReader) close(outPipe[0]);
    if (outTarget != outPipe[1]) close(outTarget);
    // Ignored signals stay ignored across fork and execve, and the parent ignores SIGPIPE once a
    // session has been started.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    if (options.nFileSizeLimit >= 0) {
      // With SIGXFSZ ignored, a write beyond the limit fails with EFBIG instead of killing the
      // program.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(options.nFileSizeLimit), static_cast<rlim_t>(options.nFileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execve(path.c_str(), argv.data(), envp.data());
    // Reached only when execve fails; _exit does not flush stdio buffers copied from the parent.
    _exit(127);
  }
  close(inPipe[0]);
  // A write end left open here would keep the output from ever reaching end of file, and Finish
  // waits for that.
  close(outPipe[1]);
  close(errPipe[1]);
  if (outTarget != outPipe[1]) close(outTarget);
  m_inFd = inPipe[1];
  m_outFd = options.bCloseStdoutReader ? -1 : outPipe[0];
  m_errFd = errPipe[0];
  signal(SIGPIPE, SIG_IGN);  // the program may stop reading its input
}

ProcessSession::~ProcessSession() {
  // A finished child is already reaped, and its process number may belong to another process.
  if (!m_bFinished && m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  for (int fd : {m_inFd, m_outFd, m_errFd})
    if (fd >= 0) close(fd);
}

void ProcessSession::Write(const std::string& data) {
  if (m_inFd >= 0) qvposix::WriteAll(m_inFd, data);  // a program that stops reading ends the write
}

void ProcessSession::CloseStdin() {
  if (m_inFd >= 0) close(m_inFd);
  m_inFd = -1;
}

void ProcessSession::Pump(int nMs) {
  pollfd fds[2];
  int n = 0;
  if (m_outFd >= 0) fds[n++] = {m_outFd, POLLIN, 0};
  if (m_errFd >= 0) fds[n++] = {m_errFd, POLLIN, 0};
  // With both streams closed, the sleep keeps the waiting loops from spinning.
  if (n == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(nMs));
    return;
  }
  if (poll(fds, n, nMs) <= 0) return;
  char buf[65536];
  for (int i = 0; i < n; ++i) {
    // Tests for any event, because a hang-up can be reported without POLLIN.
    if (!fds[i].revents) continue;
    ssize_t r = read(fds[i].fd, buf, sizeof buf);
    bool bOut = fds[i].fd == m_outFd;
    if (r > 0) {
      (bOut ? m_result.out : m_result.err).append(buf, static_cast<size_t>(r));
    } else if (r == 0 || errno != EINTR) {
      close(fds[i].fd);
      (bOut ? m_outFd : m_errFd) = -1;
    }
  }
}

bool ProcessSession::WaitForOutput(size_t nBytes, int nTimeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  while (m_result.out.size() < nBytes) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pump(10);
  }
  return true;
}

ProcessView ProcessSession::View() const {
  ProcessView view;
  std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
  std::string line;
  // Signal n is bit n - 1 of the masks: SIGTERM is 15, so the mask is 0x4000.
  constexpr unsigned long long kTermBit = 1ULL << (SIGTERM - 1);
  while (std::getline(in, line)) {
    if (line.rfind("State:", 0) == 0) {
      std::istringstream ss(line.substr(6));
      ss >> view.cState;
    } else if (line.rfind("SigCgt:", 0) == 0) {
      view.bTermCaught = (std::stoull(line.substr(7), nullptr, 16) & kTermBit) != 0;
    } else if (line.rfind("SigIgn:", 0) == 0) {
      view.bTermIgnored = (std::stoull(line.substr(7), nullptr, 16) & kTermBit) != 0;
    }
  }
  return view;
}

bool ProcessSession::WaitSleeping(TermDisposition disposition, int nTimeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  auto matches = [disposition](const ProcessView& view) {
    TermDisposition seen = view.bTermCaught    ? TermDisposition::kCaught
                           : view.bTermIgnored ? TermDisposition::kIgnored
                                               : TermDisposition::kDefault;
    return view.cState == 'S' && seen == disposition;
  };
  for (;;) {
    // Seen twice in a row, so that a passing moment does not count.
    if (matches(View())) {
      Pump(20);
      if (matches(View())) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pump(10);
  }
}

void ProcessSession::Signal(int nSignal) { kill(m_pid, nSignal); }

RunResult ProcessSession::Finish() {
  CloseStdin();
  // A program that hangs is killed after a generous time, so that the
  // test fails instead of blocking.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Draining comes before waitpid, since a child blocked on a full pipe would never exit.
  while (m_outFd >= 0 || m_errFd >= 0) {
    if (std::chrono::steady_clock::now() > deadline) kill(m_pid, SIGKILL);
    Pump(100);
  }
  int status = 0;
  while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_bFinished = true;
  if (WIFEXITED(status)) m_result.nExit = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) m_result.nSignal = WTERMSIG(status);
  return m_result;
}

}  // namespace qvtest
