// Keeping the server's state file whole, current, private and free of
// lines that no one wrote.
//
// PAPPL 1.3.1 writes its state file in place, so a crash while it writes
// leaves a cut file and every printer after the cut is lost.  It also saves
// only when its main loop wakes after a change it counts: a new job counts,
// but its document arriving and its start do not, and an idle loop wakes
// every 30 seconds.  A crash then loses accepted jobs, or finds them in the
// state without their documents.  (Both so up to PAPPL 1.4.11; no PAPPL
// issue covers them.)  It writes the file with mode 0666 less the umask,
// so that under the usual umask every user reads it (the file is made 0600
// on PAPPL's master branch since September 2024, in no release yet).  And
// it writes each value as it is: a line break in a value (a job's name, a
// printer's contact) writes lines of their own, which at the next start
// add printers or end a printer's section early, so that the printers
// after it are lost (no release escapes them).
//
// The application saves through a new file of mode 0600 and a rename, and
// has the main loop save within a second or two of any job event, and every
// second while jobs made in this run have not ended (their documents arrive
// and they start without an event); a save that would write the same text
// leaves the file alone.  Before PAPPL writes, values with
// control characters are cleaned (each becomes a space): through PAPPL's
// setters where it has them (locations, organizations, contacts, DNS-SD
// names, print groups of the system and the printers), and in the written
// text for printer and job names, job owners and formats, which PAPPL
// cannot change; vendor defaults the model does not take are set back to
// the model's (printer_defaults.h).
#pragma once

#include <pappl/pappl.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "job_journal.h"

struct AppContext;
class JobOrder;

// The state as saved last by SaveStateFile (the record's own; the main
// loop's thread alone uses it).
struct StateSaving {
  std::string stateFile;
  std::string spoolDir;                  // PAPPL's spool, with the jobs' attributes files
  const AppContext* pContext = nullptr;  // the models, for the vendor defaults
  JobOrder* pOrder = nullptr;            // ticked with every save (job_order.h)
  // Written by the threads that send events (NoteJobEvent), read by the
  // main loop's timer.
  std::mutex mutex;
  unsigned nJobEvents = 0;                       // job events so far
  std::set<std::pair<int, int>> unfinishedJobs;  // printer and job ids made in this run, not ended
  unsigned nJobEventsSeen = 0;                   // the timer's last look
  // The queued jobs loaded at start are started by the first save, which
  // runs with no lock held (crash_recovery.h).
  std::atomic<bool> bStartQueuedJobs{false};
  // Jobs made and ended since the last save (job_journal.h); emptied by a
  // save that holds them.
  JobJournal journal;
};

// Save callback of PAPPL; data is the StateSaving.  Cleans the values as
// above, writes the state to "<file>.new" (mode 0600), checks it is whole
// (state_save_check.h), syncs it and renames it over the file.  A save that
// fails is logged and leaves the file saved before.
bool SaveStateFile(pappl_system_t* system, void* pSaving);

// Counts a job event (from the server's event callback); takes no lock of
// PAPPL's.
void NoteJobEvent(StateSaving& saving, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event);

// Sets the save callback and the timer that saves after job changes.
void KeepStateCurrent(pappl_system_t* system, StateSaving& saving);

// Makes an existing state file readable by its owner only (one that an
// earlier version left readable by others).
void ProtectStateFile(const std::string& path);

// text with each value of values, as PAPPL writes it between quotes, and
// a control character in it, replaced by its clean form.
std::string CleanQuotedValues(std::string text, const std::vector<std::string>& values);
