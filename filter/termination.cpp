#include "termination.h"

#include <csignal>

namespace {

// The one process-wide variable of the filter: a signal handler can reach nothing
// else, and it may only set a flag of this type.
volatile sig_atomic_t g_bTermRequested = 0;

void SetTermAction(void (*pfnHandler)(int)) {
  struct sigaction action {};
  action.sa_handler = pfnHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read must come back
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void OnTerminate(int /*nSignal*/) { g_bTermRequested = 1; }

void InstallTermHandler() { SetTermAction(OnTerminate); }

void IgnoreTermSignal() { SetTermAction(SIG_IGN); }

bool CancelPending(const CancelState& cancel) { return g_bTermRequested != 0 && !cancel.bSequenceRunning; }
