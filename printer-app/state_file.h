// Keeping the server's state file whole and current.
//
// PAPPL 1.3.1 writes its state file in place, so a crash while it writes
// leaves a cut file and every printer after the cut is lost.  It also saves
// only when its main loop wakes after a change it counts: a new job counts,
// but its document arriving and its start do not, and an idle loop wakes
// every 30 seconds.  A crash then loses accepted jobs, or finds them in the
// state without their documents.  (Both so up to PAPPL 1.4.11; no PAPPL
// issue covers them.)  The application saves through a new file and a
// rename, and a timer of the main loop saves within a second whenever the
// printers' jobs have changed since the last save.
#pragma once

#include <pappl/pappl.h>

#include <string>

// The state as saved last by SaveStateFile (the record's own; the main
// loop's thread alone uses it).
struct StateSaving {
  std::string stateFile;
  std::string savedJobs;  // the printers' jobs at the last save
};

// Save callback of PAPPL; data is the StateSaving.  Writes the state to
// "<file>.new" (mode 0600) and renames it over the file.
bool SaveStateFile(pappl_system_t* system, void* pSaving);

// Sets the save callback and the timer that saves after job changes.
void KeepStateCurrent(pappl_system_t* system, StateSaving& saving);
