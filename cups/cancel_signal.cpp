// SIGTERM handling of the wrapper filter: record, wake the loop, nothing
// else (only async-signal-safe calls in the handler).
#include "cancel_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

volatile sig_atomic_t g_bCancelRequested = 0;
int g_anWakePipe[2] = {-1, -1};

// Records the request and makes the wake-up pipe readable.
void OnCancel(int) {
  const int nSavedErrno = errno;
  g_bCancelRequested = 1;
  if (g_anWakePipe[1] >= 0) {
    const char cByte = 1;
    (void)!write(g_anWakePipe[1], &cByte, 1);
  }
  errno = nSavedErrno;
}

// Marks a descriptor close-on-exec and, optionally, non-blocking.
int SetFdFlags(int nFd, bool bNonBlocking) {
  if (fcntl(nFd, F_SETFD, FD_CLOEXEC) != 0) return -1;
  if (!bNonBlocking) return 0;
  const int nFlags = fcntl(nFd, F_GETFL);
  return nFlags < 0 ? -1 : fcntl(nFd, F_SETFL, nFlags | O_NONBLOCK);
}

}  // namespace

int InstallCancelHandler() {
  if (pipe(g_anWakePipe) != 0) return -1;
  if (SetFdFlags(g_anWakePipe[0], true) != 0 || SetFdFlags(g_anWakePipe[1], true) != 0) return -1;
  struct sigaction action {};
  action.sa_handler = OnCancel;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  return sigaction(SIGTERM, &action, nullptr);
}

bool IsCancelRequested() { return g_bCancelRequested != 0; }

int CancelWakeFd() { return g_anWakePipe[0]; }
