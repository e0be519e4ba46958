// Jobs start in the order they were sent.
//
// PAPPL 1.3.1 keeps a printer's active jobs sorted newest first and starts
// the first pending one it finds (_papplPrinterCheckJobs in job.c, the
// array ordered by compare_active_jobs in printer.c), and it ignores
// job-priority: six jobs sent while the printer printed came out 1, 6, 5,
// 4, 3, 2.  No PAPPL release orders them otherwise (unchanged up to
// 1.4.11; no PAPPL issue names it).
//
// The application therefore keeps only the job that should go next
// pending at the moments PAPPL picks one: when a job ends, when a stopped
// printer is resumed and when the server starts.  The other waiting jobs
// are held for those moments (papplJobHold with no hold-until, which adds
// no attribute and no reason) and released again as soon as the next job
// has started, so that clients see them pending while a job prints.  The
// next job is the one of highest job-priority, of those the oldest.  Jobs
// a user held stay as they are; only jobs held here are released here.
// A job whose document arrives in the milliseconds between a job's end and
// PAPPL's look for the next one can still go first.
#pragma once

#include <pappl/pappl.h>

#include <mutex>
#include <set>
#include <utility>

class JobOrder {
 public:
  // Before PAPPL picks a printer's next job: holds every pending job of the
  // printer but the next one, and makes that one pending if it was held
  // here.  Not while the printer's PAPPL lock is held.
  void Arrange(pappl_printer_t* printer);
  // A job of the printer has started: the jobs held here go back to
  // pending (PAPPL starts none of them while one prints).
  void Started(pappl_printer_t* printer);
  // At start, after the state is loaded: jobs that a server stopped while
  // they were held here (held, with a document, without the reason
  // job-hold-until-specified and without a hold-until) count as held here;
  // then each printer's queue is arranged.
  void AdoptAndArrange(pappl_system_t* system);
  // Now and then while the server runs (with every save of the state,
  // which runs with no lock of PAPPL's held, state_file.h): stopped
  // printers keep only their next job pending (a resume starts it), and an
  // idle printer that waits only for jobs held here gets its next job.
  // (Not from a PAPPL timer: PAPPL 1.3.1 runs timers with the system
  // read-locked, and a printer's lock taken there meets the busy refusal,
  // busy_deadlock.h.)
  void Tick(pappl_system_t* system);
  // Whether jobs are held here (the state saving then asks for a save, and
  // so a tick, every second).
  bool HasHeld();

 private:
  // bRelease: the next job is made pending when it was held here.
  void ArrangeLocked(pappl_printer_t* printer, bool bRelease);

  std::mutex m_mutex;
  std::set<std::pair<int, int>> m_held;  // (printer id, job id) of jobs held here
};
