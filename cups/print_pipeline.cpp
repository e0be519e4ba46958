// Runs Ghostscript into pwgfilter, relays their messages and forwards a
// cancel request.  One thread: a poll loop over the two message pipes and
// the cancel wake-up pipe, reaping the programs as they end.
#include "print_pipeline.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "cancel_signal.h"
#include "message_relay.h"
#include "unique_fd.h"

namespace {

// How long the programs get to end after a forwarded cancel before they
// are killed.
constexpr auto kCancelGrace = std::chrono::seconds(10);

// One started program with the read end of its message pipe.
struct RunningChild {
  pid_t pid = -1;  // -1 once reaped
  int nStatus = -1;
  qvposix::UniqueFd messages;  // closed once it reached its end
  MessageRelay relay;
  explicit RunningChild(RelaySource source) : relay(source) {}
};

// Reads what the message pipe holds into the relay; closes it at its end.
void ReadMessages(RunningChild& child) {
  char buffer[4096];
  const ssize_t nRead = read(child.messages.Get(), buffer, sizeof buffer);
  if (nRead > 0) {
    child.relay.Feed(buffer, static_cast<size_t>(nRead));
  } else if (nRead == 0 || (errno != EINTR && errno != EAGAIN)) {
    child.relay.Flush();
    child.messages.Reset();
  }
}

// Collects the program's exit status if it has ended.
void Reap(RunningChild& child) {
  if (child.pid < 0) return;
  int nWaitStatus = 0;
  if (waitpid(child.pid, &nWaitStatus, WNOHANG) == child.pid) {
    child.nStatus = ExitStatusOf(nWaitStatus);
    child.pid = -1;
  }
}

// Sends a signal to the program if it still runs.
void SignalChild(const RunningChild& child, int nSignal) {
  if (child.pid > 0) kill(child.pid, nSignal);
}

// Drains the cancel wake-up pipe.
void DrainWakeFd() {
  char buffer[64];
  while (read(CancelWakeFd(), buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

int RunPrintPipeline(ChildCommand renderer, ChildCommand printFilter, PipelineResult& result,
                     std::string& error) {
  // Every descriptor below is closed on every return; the parent keeps only
  // the read ends of the message pipes once both programs run.
  qvposix::Pipe pages, renderMessages, filterMessages;
  if (qvposix::OpenPipe(pages) != 0 || qvposix::OpenPipe(renderMessages) != 0 ||
      qvposix::OpenPipe(filterMessages) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return -1;
  }
  qvposix::UniqueFd null;
  if (!OpenNullInput(null, error)) return -1;

  RunningChild render(RelaySource::kGhostscript);
  RunningChild filter(RelaySource::kPrintFilter);
  renderer.nStdin = null.Get();
  renderer.nStdout = pages.writeEnd.Get();
  renderer.nStderr = renderMessages.writeEnd.Get();
  printFilter.nStdin = pages.readEnd.Get();
  printFilter.nStdout = -1;
  printFilter.nStderr = filterMessages.writeEnd.Get();

  render.pid = StartChild(renderer, error);
  if (render.pid < 0) return -1;
  filter.pid = StartChild(printFilter, error);
  if (filter.pid < 0) {
    kill(render.pid, SIGKILL);
    WaitChild(render.pid);
    return -1;
  }
  null.Reset();
  pages.readEnd.Reset();
  pages.writeEnd.Reset();
  renderMessages.writeEnd.Reset();
  filterMessages.writeEnd.Reset();
  render.messages = std::move(renderMessages.readEnd);
  filter.messages = std::move(filterMessages.readEnd);

  bool bForwarded = false, bKilled = false;
  std::chrono::steady_clock::time_point deadline;
  while (render.pid > 0 || filter.pid > 0 || render.messages.IsOpen() || filter.messages.IsOpen()) {
    if (IsCancelRequested() && !bForwarded) {
      SignalChild(render, SIGTERM);
      SignalChild(filter, SIGTERM);
      bForwarded = true;
      deadline = std::chrono::steady_clock::now() + kCancelGrace;
    }
    if (bForwarded && !bKilled && std::chrono::steady_clock::now() >= deadline) {
      SignalChild(render, SIGKILL);
      SignalChild(filter, SIGKILL);
      bKilled = true;
    }

    pollfd aFds[3];
    nfds_t nCount = 0;
    aFds[nCount++] = {CancelWakeFd(), POLLIN, 0};
    if (render.messages.IsOpen()) aFds[nCount++] = {render.messages.Get(), POLLIN, 0};
    if (filter.messages.IsOpen()) aFds[nCount++] = {filter.messages.Get(), POLLIN, 0};
    // The pipes end before the programs are reaped; then poll only waits
    // for a cancel request while the loop reaps.
    const int nTimeout = (render.messages.IsOpen() || filter.messages.IsOpen()) ? 250 : 20;
    if (poll(aFds, nCount, nTimeout) > 0) {
      for (nfds_t k = 0; k < nCount; ++k) {
        if (aFds[k].revents == 0) continue;
        if (aFds[k].fd == CancelWakeFd()) {
          DrainWakeFd();
        } else if (aFds[k].fd == render.messages.Get()) {
          ReadMessages(render);
        } else if (aFds[k].fd == filter.messages.Get()) {
          ReadMessages(filter);
        }
      }
    }
    Reap(render);
    Reap(filter);
  }

  result.nRenderStatus = render.nStatus;
  result.nFilterStatus = filter.nStatus;
  result.nFilterErrors = filter.relay.ErrorLines();
  result.bCanceled = bForwarded;
  return 0;
}
