#include "termination.h"

#include <csignal>

namespace {

volatile sig_atomic_t g_bTermRequested = 0;  // set by OnTerminate
bool g_bTerminating = false;                 // the sequence is running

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

bool TerminationPending() { return g_bTermRequested != 0 && !g_bTerminating; }

void BeginTerminationSequence() { g_bTerminating = true; }
