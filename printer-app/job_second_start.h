// A spooled job (PDF, PostScript, PNG, JPEG, the driver's own format) that
// PAPPL 1.3.1 starts a second time.
//
// PAPPL 1.3.1 starts a printer's next job by making a thread for the first
// pending job it finds (_papplPrinterCheckJobs in job.c); the job becomes
// "processing" only once that thread runs (start_job in job-process.c).
// Whatever looks for a job in between (a job that is submitted, a job that
// ends, a released job) finds the same job still pending and starts it
// again in a thread of its own.  Both threads call the job's filter, and
// each then ends the job (finish_job): a start that returns while the
// other prints marks the job completed or aborted under it, lets the next
// job start and adds the job to the completed jobs a second time (freed
// once, listed twice).  Under a load of clients that retry on
// server-error-busy it hit about one job in ten: the second start found the
// job's turn taken and aborted a job that then printed whole ("the job was
// started a second time while it printed"), or the first start, still
// waiting for its turn, took that abort for a cancel ("canceled while
// another job was printing").  PAPPL still starts jobs this way on master
// (commit 025a780); no PAPPL issue names it; not fixed up to 1.4.11.
//
// The filters are registered wrapped here, so that only a job's first start
// prints it.  A later start waits until the first has ended the job and
// then keeps its thread for good, so that PAPPL ends the job once: one idle
// thread each time the race hits.  A later start that PAPPL made only
// after the first had ended the job (its start marked the ended job
// "processing" again) ends it again with the first start's outcome, which
// is all that can be done for it.  The same start also follows a cancel of
// the job while it is still pending: PAPPL marks the cancelled job
// processing and would print it.  Streamed raster jobs have their own
// repair (raster_second_start.h).
#pragma once

#include <pappl/pappl.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

// Which jobs have started, and how their first start ended.
class JobStarts {
 public:
  // Runs a filter for the job's first start and records its outcome; for a
  // later start, see above.  Returns what the filter returned, or what the
  // first start returned.  Any thread.
  template <typename Filter>
  bool RunFirstStart(pappl_job_t* job, Filter&& filter) {
    if (!First(job)) return HoldLater(job);
    if (EndedBeforeStart(job)) return true;
    const bool bOk = filter();
    Ended(job, bOk);
    return bOk;
  }

 private:
  struct Start {
    bool bEnded = false;
    bool bOk = false;
  };
  // True for the job's first start, which it records.
  bool First(pappl_job_t* job);
  // A job cancelled while it was pending, after PAPPL had made the thread
  // that starts it: the start marked it processing again.  It is cancelled
  // again, so that PAPPL ends it canceled, and not printed; true then.
  bool EndedBeforeStart(pappl_job_t* job);
  void Ended(pappl_job_t* job, bool bOk);
  // A later start: waits as above; returns only when PAPPL marked the job
  // processing again after the first start had ended it.
  bool HoldLater(pappl_job_t* job);

  std::mutex m_mutex;
  std::condition_variable m_ended;
  // A job's key: its printer's id and its id (PAPPL numbers jobs per
  // printer).
  using Key = std::pair<int, int>;
  static Key KeyOf(pappl_job_t* job);

  std::map<Key, Start> m_starts;
  std::deque<Key> m_endedOrder;  // ended jobs, oldest first, to forget them
};

// The application's filters, each printing a job once (JobStarts from the
// application's context): MIME filter callbacks for documents and images,
// and the driver's print-file callback.
bool PrintDocumentOnce(pappl_job_t* job, pappl_device_t* device, void* pContext);
bool PrintImageOnce(pappl_job_t* job, pappl_device_t* device, void* pContext);
bool PrintRawFileOnce(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
