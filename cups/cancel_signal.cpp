// SIGTERM handling of the wrapper filter: record, nothing else (only
// async-signal-safe work in the handler).
#include "cancel_signal.h"

#include <signal.h>

#include <cerrno>
#include <cstring>

namespace {

volatile sig_atomic_t g_bCancelRequested = 0;

void OnCancel(int) { g_bCancelRequested = 1; }

}  // namespace

bool InstallCancelHandler(std::string& error) {
  struct sigaction action {};
  action.sa_handler = OnCancel;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  if (sigaction(SIGTERM, &action, nullptr) == 0) return true;
  error = std::string("cannot handle cancel requests: ") + std::strerror(errno);
  return false;
}

bool IsCancelRequested() { return g_bCancelRequested != 0; }
