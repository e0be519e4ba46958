// Cancelling a job with SIGTERM.  The handler only records the request in
// a process-wide flag; the job notices it at its next read, write or sheet
// step, and the driver runs the cancel sequence.  Until then the output
// writer passes nothing more through, and reads that wait for input return
// as soon as the signal arrives.
#pragma once

// Handler of SIGTERM while a sheet is printed: records the request.
void OnTerminate(int nSignal);

// Makes OnTerminate the SIGTERM handler (no automatic restart of reads).
void InstallTermHandler();

// Sets SIGTERM to be ignored.
void IgnoreTermSignal();

// The job's side of a cancel.  A cancel is pending from the signal until
// the driver starts the cancel sequence, which writes again.
struct CancelState {
  bool bSequenceRunning = false;
};

// True when a SIGTERM arrived during a sheet and the cancel sequence has
// not started yet: the job's regular output must stop.
bool CancelPending(const CancelState& cancel);
