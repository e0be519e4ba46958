// The jobs' ends and ids, kept on disk the moment they happen.
//
// PAPPL 1.3.1 keeps a job's end and the printer's next job id only in
// memory until its next save of the state file.  A server killed between a
// job's end and that save finds the job "processing" at its restart, with
// its document already removed, and ends it aborted although it printed
// whole; a job made after the last save leaves no trace, and its id is given
// to the next job made after the restart (two jobs with one id).  (So up to
// PAPPL 1.4.11; no PAPPL issue covers it.)
//
// The application therefore writes a line to a journal in the spool as
// each job is made and as it ends, synced to disk before PAPPL answers the
// request or goes on (the event callback runs inside PAPPL's call), into
// room reserved while the disk had it, so that a full disk loses no line.
// At the next start the crash recovery (crash_recovery.h) gives a job the
// end the journal holds, adds an ended job the state lacks with its whole
// line, and gives out ids above every id the journal names.  (A job made
// after the last save that had not ended is still lost: its attributes are
// written only by a save.)  A save of the state file that began after the
// journal's last line holds all the journal says, and empties it.
#pragma once

#include <pappl/pappl.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "unique_fd.h"

// A job's end as the journal holds it.
struct JournalEnd {
  int nState = 0;       // ipp_jstate_t: canceled, aborted or completed
  std::string options;  // the job's line of the state file without "Job": id, name, state, times…
};

// What a journal read at start holds.
struct JournalContents {
  std::map<std::pair<int, int>, JournalEnd> ends;  // by printer and job id
  std::map<int, int> highestJobIds;                // by printer id
};

class JobJournal {
 public:
  // Opens (creates) the journal at path for appending; mode 0600.  False
  // with error set; the journal then writes nothing.
  bool Open(const std::string& path, std::string& error);

  // Writes a line for a job that PAPPL made or ended (events of PAPPL's
  // event callback; other events are passed over).  Takes no lock of
  // PAPPL's: PAPPL calls back with the printer and the job locked.  A line
  // that cannot be written is logged.
  void Note(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event);

  // The journal's size: taken before a save begins and passed to
  // DropSaved after it has succeeded.
  long Size();
  // Empties the journal when nothing was written since Size returned
  // nSize (a save that began after the last line holds everything).
  void DropSaved(long nSize);

 private:
  void Reserve();  // with m_mutex held

  std::mutex m_mutex;
  qvposix::UniqueFd m_fd;
  long m_nSize = 0;
  std::set<std::pair<int, int>> m_ended;  // jobs whose end is written since the journal was emptied
};

// Reads a journal (a missing one is empty); lines cut short by a crash are
// passed over.
JournalContents ReadJobJournal(const std::string& path);
