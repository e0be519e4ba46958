// Starting again after a crash or kill -9.
//
// PAPPL 1.3.1 loads a job that was processing when the server died as
// "processing" and never starts it again or ends it: it stays so for good,
// its document in the spool.  It starts the pending jobs it loads only when
// something else makes it look for jobs (a new job), and it gives out job
// ids from the count it saved last, which may lag behind the ids it gave
// out since.  (All so up to PAPPL 1.4.11; no PAPPL issue covers them.)
//
// The application therefore marks each job while it prints (a file in the
// job's directory), and at start, before PAPPL loads its state, rewrites the
// state file: a job that was printing ends aborted, its document removed;
// a job that PAPPL had started but that had not begun to print is pending
// again.  After the load it gives those jobs their message, moves each
// printer's next job id past every id in the state and the spool, removes
// the documents of jobs the state does not know, and starts the queued
// jobs as soon as the server runs.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "job_journal.h"

struct StateSaving;

// A job of a printer, by their ids.
struct JobRef {
  int nPrinterId = 0;
  int nJobId = 0;
  bool operator==(const JobRef&) const = default;
};

// Marks the job as printing, in its job directory (which goes with the
// job).  False with error set.
bool MarkJobPrinting(const std::string& jobDir, pappl_job_t* job, std::string& error);

// The jobs marked as printing in the job directories under workDir: those
// that a server left printing when it ended without cleaning up.
std::vector<JobRef> FindPrintingMarks(const std::string& workDir);

// What a start after a crash found and did.
struct Recovery {
  std::vector<JobRef> printing;  // marked as printing (FindPrintingMarks)
  std::vector<JobRef> aborted;   // ended aborted in the state file
  JournalContents journal;       // jobs made and ended since the last save (job_journal.h)
};

// Rewrites the state file before PAPPL loads it (see above); a job whose
// end the journal holds gets that end, jobs that end aborted go to
// recovery.aborted.  A state file that cannot be read or
// replaced is left as it is (logged on standard error).
void RecoverStateFile(const std::string& stateFile, const std::string& spoolDir, Recovery& recovery);

// After papplSystemLoadState and before the server runs: the aborted jobs'
// message, the next job ids (above the journal's too), the spool's documents of no job, and the
// queued jobs started as soon as the server runs (saving.bStartQueuedJobs,
// state_file.h).
void FinishRecovery(pappl_system_t* system, const std::string& spoolDir, const Recovery& recovery, StateSaving& saving);

// Starts the queued jobs of every idle printer.  Called with no lock of
// PAPPL's held: a printer's lock taken inside the system's meets PAPPL's
// busy refusal (busy_deadlock.h).
void StartQueuedJobs(pappl_system_t* system);
