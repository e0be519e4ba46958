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

namespace {

// How long the programs get to end after a forwarded cancel before they
// are killed.
constexpr auto kCancelGrace = std::chrono::seconds(10);

// One started program with its message pipe.
struct RunningChild {
  pid_t pid = -1;       // -1 once reaped
  int nStatus = -1;
  int nMessageFd = -1;  // -1 once it reached its end
  MessageRelay relay;
  explicit RunningChild(RelaySource source) : relay(source) {}
};

// Closes a descriptor if open and marks it closed.
void CloseFd(int& nFd) {
  if (nFd >= 0) close(nFd);
  nFd = -1;
}

// Reads what the message pipe holds into the relay; closes it at its end.
void ReadMessages(RunningChild& child) {
  char buffer[4096];
  const ssize_t nRead = read(child.nMessageFd, buffer, sizeof buffer);
  if (nRead > 0) {
    child.relay.Feed(buffer, static_cast<size_t>(nRead));
  } else if (nRead == 0 || (errno != EINTR && errno != EAGAIN)) {
    child.relay.Flush();
    CloseFd(child.nMessageFd);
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
  int anPages[2], anRenderMessages[2], anFilterMessages[2];
  if (MakePipe(anPages) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return -1;
  }
  if (MakePipe(anRenderMessages) != 0 || MakePipe(anFilterMessages) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return -1;
  }
  int nNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

  RunningChild render(RelaySource::kGhostscript);
  RunningChild filter(RelaySource::kPrintFilter);
  renderer.nStdin = nNull;
  renderer.nStdout = anPages[1];
  renderer.nStderr = anRenderMessages[1];
  printFilter.nStdin = anPages[0];
  printFilter.nStdout = -1;
  printFilter.nStderr = anFilterMessages[1];

  render.pid = StartChild(renderer, error);
  if (render.pid > 0) {
    filter.pid = StartChild(printFilter, error);
    if (filter.pid < 0) {
      kill(render.pid, SIGKILL);
      WaitChild(render.pid);
      render.pid = -1;
    }
  }
  // The parent keeps only the read ends of the message pipes.
  CloseFd(nNull);
  CloseFd(anPages[0]);
  CloseFd(anPages[1]);
  CloseFd(anRenderMessages[1]);
  CloseFd(anFilterMessages[1]);
  render.nMessageFd = anRenderMessages[0];
  filter.nMessageFd = anFilterMessages[0];
  if (filter.pid < 0) {
    CloseFd(render.nMessageFd);
    CloseFd(filter.nMessageFd);
    return -1;
  }

  bool bForwarded = false, bKilled = false;
  std::chrono::steady_clock::time_point deadline;
  while (render.pid > 0 || filter.pid > 0 || render.nMessageFd >= 0 || filter.nMessageFd >= 0) {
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
    if (render.nMessageFd >= 0) aFds[nCount++] = {render.nMessageFd, POLLIN, 0};
    if (filter.nMessageFd >= 0) aFds[nCount++] = {filter.nMessageFd, POLLIN, 0};
    // The pipes end before the programs are reaped; then poll only waits
    // for a cancel request while the loop reaps.
    const int nTimeout = (render.nMessageFd >= 0 || filter.nMessageFd >= 0) ? 250 : 20;
    if (poll(aFds, nCount, nTimeout) > 0) {
      for (nfds_t k = 0; k < nCount; ++k) {
        if (aFds[k].revents == 0) continue;
        if (aFds[k].fd == CancelWakeFd()) {
          DrainWakeFd();
        } else if (aFds[k].fd == render.nMessageFd) {
          ReadMessages(render);
        } else if (aFds[k].fd == filter.nMessageFd) {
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
