// Saving the state and cleaning out old jobs without the deadlock of PAPPL
// 1.3.1's busy refusal.
//
// When PAPPL 1.3.1 refuses a PWG or Apple raster job with server-error-busy
// (the printer is printing another job), it locks the printer and then the
// system (job-ipp.c, the abort path of _papplJobCopyDocumentData).  Saving
// the state (papplSystemSaveState) and cleaning out old jobs
// (papplSystemCleanJobs, which PAPPL's main loop runs a minute after jobs
// end) lock the system and then each printer.  A refusal that meets either
// deadlocks the whole server; clients that retry on "busy", as CUPS does,
// get there within a few dozen jobs.  PAPPL takes the locks in the same
// order upstream (master, commit 025a780 of June 2026); no PAPPL issue
// names it.  PAPPL 1.3.1 calls nothing of the application between reading
// a Print-Job request and the refusal, so the refusal itself cannot be
// avoided; the saving below makes the other side safe:
//
// - the state is saved with every printer that has jobs read-locked first
//   (through PAPPL's job iteration, which holds the lock while it calls
//   back), so that a refusal waits before it locks the printer;
// - old jobs are cleaned out here, at most every kCleanInterval, which
//   resets PAPPL's own clean-up timer (it fires a minute after a job ends);
//   while it cleans, each printer takes one active job at most
//   (papplPrinterSetMaxActiveJobs), so that PAPPL refuses a new job of a
//   busy printer before it makes it, where no lock is held, and the
//   refusals already under way (jobs held while their document comes) have
//   ended.  For those few milliseconds a job of any format sent to a busy
//   printer is answered server-error-busy.  (A client that stops sending
//   its document takes the same path as a refusal.)
//
// - the timer that asks for a save after job changes holds no printer lock:
//   PAPPL 1.3.1 runs timer callbacks with the system read-locked (the same
//   inversion), so the timer only marks the configuration changed, and the
//   main loop calls the save callback with no lock held (AskMainLoopToSave).
//
// What remains: PAPPL's own clean-up when no job has changed for a minute
// (then no printer prints, so no refusal is under way), the check before
// shutting down, and system-wide requests (the web interface's home page,
// Get-Printers) that meet a refusal.
#pragma once

#include <pappl/pappl.h>

struct AppContext;

// Saves the state to pszPath as papplSystemSaveState does, clear of the
// refusal (and cleans out old jobs when it is time).  Every save of the
// application goes through here (state_file.h).
bool SaveStateClearOfRefusals(pappl_system_t* system, const char* pszPath, const AppContext& context);

// Makes the main loop call the save callback on its next turn, with no lock
// held; safe from a timer callback (which runs with the system read-locked)
// since it takes no lock of PAPPL's.  It marks the configuration changed as
// PAPPL's own job code does (_papplSystemConfigChanged, which libpappl 1.3.1
// exports but does not declare in its public headers; no public function
// marks a change without the system's write lock).
void AskMainLoopToSave(pappl_system_t* system);
