// Cancel requests: the spooler cancels a job by sending SIGTERM to the
// filter.  The handler only records the request and wakes the main loop
// through a pipe; the loop forwards the signal to the programs it started.
#pragma once

// Installs the SIGTERM handler (without SA_RESTART, so that a blocking read
// returns) and creates the wake-up pipe.  Returns 0, or -1 on failure.
int InstallCancelHandler();

// True once SIGTERM has arrived.
bool IsCancelRequested();

// Read end of the wake-up pipe: readable once SIGTERM has arrived.
int CancelWakeFd();
