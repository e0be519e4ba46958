// Cancelling a job with SIGTERM.  The handler only records the request; the
// job driver runs the termination sequence at its next read, write or band
// boundary.  Until then the output writer passes nothing more through, and
// reads that wait for input return as soon as the signal arrives.
#pragma once

// Handler of SIGTERM while a sheet is printed: records the request.
void OnTerminate(int nSignal);

// Makes OnTerminate the SIGTERM handler (no automatic restart of reads).
void InstallTermHandler();

// Sets SIGTERM to be ignored.
void IgnoreTermSignal();

// True when a SIGTERM arrived during a sheet and the termination sequence
// has not started yet: the job's regular output must stop.
bool TerminationPending();

// Marks the start of the termination sequence, which writes again.
void BeginTerminationSequence();
