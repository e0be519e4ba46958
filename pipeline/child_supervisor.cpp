// One thread's poll loop over the programs' message pipes, the print
// filter's output and process descriptors that become readable as the
// programs end, looking for a cancel between reads.
#include "child_supervisor.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fd_io.h"

namespace {

// How often the loop looks for a cancel while nothing arrives.
constexpr int kCancelCheckMs = 50;
// Bytes read from the output or a message pipe at a time.
constexpr size_t kOutputBlock = 256 * 1024;
constexpr size_t kMessageBlock = 4096;

// A descriptor that becomes readable when the child pid ends, or -1 (a
// kernel before 5.3; the loop then looks every kCancelCheckMs).  Through
// syscall: the C library's header of this release lacks C linkage.
int OpenPidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

// Signals all children before waiting for the first, so that they end side by side. The exchange
// takes each pid out before the wait, so a later Stop does not signal a number already reaped.
ChildSupervisor::~ChildSupervisor() {
  Stop(SIGKILL);
  for (std::unique_ptr<Child>& child : m_children) {
    const pid_t pid = child->pid.exchange(-1);
    if (pid > 0) WaitChild(pid);
  }
}

// The index returned is the place in m_children; entries are only ever appended, so it stays valid
// for the supervisor's life.
int ChildSupervisor::Start(ChildCommand command, MessageSource source, const std::string& label, std::string& error) {
  qvposix::Pipe messages;
  if (qvposix::OpenPipe(messages) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return -1;
  }
  // The write end is only lent to the command and closes here when messages goes out of scope.
  // Held open, it would keep ReadMessages from ever seeing the end of the pipe, and Supervise
  // would not return.
  command.nStderr = messages.writeEnd.Get();
  const pid_t pid = StartChild(command, error);
  if (pid < 0) return -1;
  auto child = std::make_unique<Child>();
  child->pid = pid;
  child->source = source;
  child->label = label;
  child->messages = std::move(messages.readEnd);
  child->pidFd.Reset(OpenPidFd(pid));
  m_children.push_back(std::move(child));
  return static_cast<int>(m_children.size() - 1);
}

// Keeps only a pointer to sink, which must outlive the Supervise call that writes to it.
void ChildSupervisor::CarryOutput(qvposix::UniqueFd output, OutputSink& sink) {
  m_output = std::move(output);
  m_pSink = &sink;
}

void ChildSupervisor::Stop(int nSignal) {
  for (const std::unique_ptr<Child>& child : m_children) {
    const pid_t pid = child->pid.load();
    // The test matters beyond skipping reaped children: kill with pid -1 would signal every
    // process the user may signal.
    if (pid > 0) kill(pid, nSignal);
  }
}

// An ended child still counts while its message pipe is open, because its last lines may be
// waiting there.
bool ChildSupervisor::Running() const {
  if (m_output.IsOpen()) return true;
  for (const std::unique_ptr<Child>& child : m_children) {
    if (child->pid.load() > 0 || child->messages.IsOpen()) return true;
  }
  return false;
}

// Serves both a cancel and failed output. Only the first call sends SIGTERM and sets the deadline,
// so a second reason cannot lengthen the grace period.
void ChildSupervisor::BeginStop() {
  if (m_bStopping) return;
  m_bStopping = true;
  Stop(SIGTERM);
  m_deadline = std::chrono::steady_clock::now() + m_grace;
}

void ChildSupervisor::Supervise() {
  m_buffer.resize(kOutputBlock);
  while (Running()) {
    if (!m_bCanceled && m_context.isCanceled()) {
      m_bCanceled = true;
      BeginStop();
    }
    if (m_bStopping && !m_bKilled && std::chrono::steady_clock::now() >= m_deadline) {
      m_bKilled = true;
      Stop(SIGKILL);
    }

    // Built anew on each pass, since descriptors close as programs end and pipes run out.
    std::vector<pollfd> fds;
    if (m_output.IsOpen()) fds.push_back({m_output.Get(), POLLIN, 0});
    for (const std::unique_ptr<Child>& child : m_children) {
      if (child->messages.IsOpen()) fds.push_back({child->messages.Get(), POLLIN, 0});
      if (child->pidFd.IsOpen()) fds.push_back({child->pidFd.Get(), POLLIN, 0});
    }
    // The timeout bounds how late a cancel or the kill deadline is noticed. When poll fails or
    // times out, the children are still checked below.
    if (poll(fds.data(), fds.size(), kCancelCheckMs) > 0) {
      for (const pollfd& fd : fds) {
        // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and the read
        // that follows then finds its end.
        if (fd.revents == 0) continue;
        if (fd.fd == m_output.Get()) {
          ReadOutput();
          continue;
        }
        for (std::unique_ptr<Child>& child : m_children) {
          if (fd.fd == child->messages.Get()) ReadMessages(*child);
        }
      }
    }
    // Runs on every pass, so children without a pidFd are reaped too. A readable pidFd needs no
    // branch above; it merely wakes the loop.
    for (std::unique_ptr<Child>& child : m_children) Reap(*child);
  }
}

void ChildSupervisor::ReadOutput() {
  const ssize_t nRead = read(m_output.Get(), m_buffer.data(), m_buffer.size());
  if (nRead < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // A hard read error is treated like the end of the output. Flush is skipped after a failed
  // write, which keeps the first error text.
  if (nRead <= 0) {
    if (m_outputError.empty() && !m_pSink->Flush(m_outputError)) BeginStop();
    m_output.Reset();
    return;
  }
  // Once m_outputError is set, blocks are still read but dropped, so the filter does not hang on a
  // full pipe while it is being stopped.
  if (m_outputError.empty() && !m_pSink->Write(m_buffer.data(), static_cast<size_t>(nRead), m_outputError)) {
    BeginStop();
  }
}

void ChildSupervisor::ReadMessages(Child& child) {
  char buffer[kMessageBlock];
  const ssize_t nRead = read(child.messages.Get(), buffer, sizeof buffer);
  if (nRead < 0 && (errno == EINTR || errno == EAGAIN)) return;
  std::vector<std::string> lines;
  if (nRead > 0) {
    child.splitter.Feed(buffer, static_cast<size_t>(nRead), lines);
  } else {
    // At the end the splitter is flushed, and whatever it yields goes through TakeLines like other
    // lines.
    child.splitter.Flush(lines);
    child.messages.Reset();
  }
  TakeLines(child, lines);
}

void ChildSupervisor::TakeLines(Child& child, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (child.source == MessageSource::kGhostscript) {
      // Matches at the start of the line only. The page count is consumed without being logged,
      // and a later one replaces it.
      if (line.rfind(kPageCountLine, 0) == 0) {
        child.outcome.nPages = std::atoi(line.c_str() + kPageCountLine.size());
        continue;
      }
      // Keeps the first damage report, yet the line goes on to be classified and logged.
      if (child.outcome.damage.empty()) child.outcome.damage = DamageReport(line);
    }
    const MessageLine message = ClassifyLine(child.source, line);
    if (message.level == LogLevel::kError) {
      ++child.outcome.nErrorLines;
      const size_t nStart = message.text.find_first_not_of(' ');
      const size_t nEnd = message.text.find_last_not_of(' ');
      child.outcome.lastError = nStart == std::string::npos ? "" : message.text.substr(nStart, nEnd - nStart + 1);
    }
    m_context.log(message.level, child.label.empty() ? message.text : child.label + ": " + message.text);
  }
}

void ChildSupervisor::Reap(Child& child) {
  const pid_t pid = child.pid.load();
  if (pid <= 0) return;
  int nWaitStatus = 0;
  struct rusage usage {};
  if (wait4(pid, &nWaitStatus, WNOHANG, &usage) != pid) return;
  child.outcome.nStatus = ExitStatusOf(nWaitStatus);
  const long nMicros =
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  // Rounds up: 1200000 microseconds give 2 seconds, while 0 stays 0.
  child.outcome.nCpuSeconds = (nMicros + 999999L) / 1000000L;
  // Cleared after the outcome is filled in; from here Running and Stop pass over this child.
  child.pid = -1;
  child.pidFd.Reset();
}

bool StartPrintPrograms(ChildSupervisor& supervisor, const ChildCommand* pRenderer, ChildCommand filter,
                        int nFilterOutput, const char* pszRenderLabel, const char* pszFilterLabel,
                        qvposix::UniqueFd* pFeed, PrintPrograms& programs, std::string& error) {
  // Every descriptor here is closed on every return but the feed; the
  // programs hold their own ends.
  qvposix::Pipe pages;
  if (qvposix::OpenPipe(pages) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  qvposix::UniqueFd null;
  if (pRenderer != nullptr && !OpenNullInput(null, error)) return false;

  filter.nStdin = pages.readEnd.Get();
  filter.nStdout = nFilterOutput;
  programs.nFilter = supervisor.Start(std::move(filter), MessageSource::kPrintFilter, pszFilterLabel, error);
  if (programs.nFilter < 0) return false;
  // With this copy closed, the filter alone holds the reading end, so a writer gets an error
  // instead of blocking once the filter has gone.
  pages.readEnd.Reset();
  if (pRenderer == nullptr) {
    // The caller must close the feed to give the filter its end of input. Without pFeed, the write
    // end closes on return and the filter reads an empty input.
    if (pFeed != nullptr) *pFeed = std::move(pages.writeEnd);
    return true;
  }
  ChildCommand renderer = *pRenderer;
  renderer.nStdin = null.Get();
  renderer.nStdout = pages.writeEnd.Get();
  programs.nRenderer = supervisor.Start(std::move(renderer), MessageSource::kGhostscript, pszRenderLabel, error);
  if (programs.nRenderer < 0) {
    // The filter is only signalled here; Supervise or the destructor reaps it.
    supervisor.Stop(SIGKILL);
    return false;
  }
  return true;
}
