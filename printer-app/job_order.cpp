// Jobs start in the order they were sent (see job_order.h).
#include "job_order.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// What the order needs to know of an active job.
struct WaitingJob {
  int nId = 0;
  int nPriority = 50;
  ipp_jstate_t state = IPP_JSTATE_PENDING;
  bool bHoldUntil = false;  // held by a user (job-hold-until)
  bool bDocument = false;
  bool bStreamed = false;  // a raster document that PAPPL prints as the client sends it
};

std::vector<WaitingJob> ActiveJobs(pappl_printer_t* printer) {
  std::vector<WaitingJob> jobs;
  papplPrinterIterateActiveJobs(
      printer,
      [](pappl_job_t* job, void* pData) {
        WaitingJob waiting;
        waiting.nId = papplJobGetID(job);
        waiting.state = papplJobGetState(job);
        if (ipp_attribute_t* pPriority = papplJobGetAttribute(job, "job-priority")) {
          waiting.nPriority = ippGetInteger(pPriority, 0);
        }
        // A user's hold gives the job this reason (kept in the state file)
        // and a job-hold-until attribute; a hold here gives neither.
        waiting.bHoldUntil = (papplJobGetReasons(job) & PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED) != 0 ||
                             papplJobGetAttribute(job, "job-hold-until") != nullptr ||
                             papplJobGetAttribute(job, "job-hold-until-time") != nullptr;
        waiting.bDocument = papplJobGetFilename(job) != nullptr;
        const char* pszFormat = papplJobGetFormat(job);
        waiting.bStreamed = pszFormat != nullptr && (std::strcmp(pszFormat, "image/pwg-raster") == 0 ||
                                                     std::strcmp(pszFormat, "image/urf") == 0);
        static_cast<std::vector<WaitingJob>*>(pData)->push_back(waiting);
      },
      &jobs, 1, 0);
  return jobs;
}

std::vector<int> PrinterIds(pappl_system_t* system) {
  std::vector<int> ids;
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t* printer, void* pData) {
        static_cast<std::vector<int>*>(pData)->push_back(papplPrinterGetID(printer));
      },
      &ids);
  return ids;
}

// The printers are looked up again outside PAPPL's iteration: holding a
// job takes the printer's lock, which must not be waited for inside the
// system's (busy_deadlock.h).
template <typename Action>
void ForEachPrinter(pappl_system_t* system, Action action) {
  for (const int nId : PrinterIds(system)) {
    if (pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, nId, nullptr)) action(printer);
  }
}

}  // namespace

void JobOrder::Arrange(pappl_printer_t* printer) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  ArrangeLocked(printer, true);
}

void JobOrder::ArrangeLocked(pappl_printer_t* printer, bool bRelease) {
  const int nPrinter = papplPrinterGetID(printer);
  const std::vector<WaitingJob> jobs = ActiveJobs(printer);
  // Jobs held here that are no longer held (canceled, or released by a user)
  // are forgotten.
  std::erase_if(m_held, [&](const std::pair<int, int>& held) {
    if (held.first != nPrinter) return false;
    return std::none_of(jobs.begin(), jobs.end(),
                        [&](const WaitingJob& job) { return job.nId == held.second && job.state == IPP_JSTATE_HELD; });
  });
  std::vector<WaitingJob> waiting;
  for (const WaitingJob& job : jobs) {
    // A streamed raster job is started by the request that brings it (and
    // refused while the printer prints), never from the queue: it is left
    // alone.
    if (job.bStreamed) continue;
    if (job.state == IPP_JSTATE_PENDING || (job.state == IPP_JSTATE_HELD && m_held.contains({nPrinter, job.nId}))) {
      waiting.push_back(job);
    }
  }
  if (waiting.empty()) return;
  const auto next = std::min_element(waiting.begin(), waiting.end(), [](const WaitingJob& a, const WaitingJob& b) {
    return a.nPriority != b.nPriority ? a.nPriority > b.nPriority : a.nId < b.nId;
  });
  for (const WaitingJob& job : waiting) {
    if (job.nId == next->nId || job.state != IPP_JSTATE_PENDING) continue;
    pappl_job_t* pJob = papplPrinterFindJob(printer, job.nId);
    if (pJob != nullptr && papplJobHold(pJob, nullptr, nullptr, 0)) m_held.insert({nPrinter, job.nId});
  }
  if (bRelease && next->state == IPP_JSTATE_HELD) {
    m_held.erase({nPrinter, next->nId});
    if (pappl_job_t* pJob = papplPrinterFindJob(printer, next->nId)) papplJobRelease(pJob, nullptr);
  }
}

void JobOrder::Started(pappl_printer_t* printer) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  const int nPrinter = papplPrinterGetID(printer);
  for (auto it = m_held.begin(); it != m_held.end();) {
    if (it->first != nPrinter) {
      ++it;
      continue;
    }
    if (pappl_job_t* pJob = papplPrinterFindJob(printer, it->second)) papplJobRelease(pJob, nullptr);
    it = m_held.erase(it);
  }
}

void JobOrder::AdoptAndArrange(pappl_system_t* system) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  ForEachPrinter(system, [&](pappl_printer_t* printer) {
    for (const WaitingJob& job : ActiveJobs(printer)) {
      if (job.state == IPP_JSTATE_HELD && job.bDocument && !job.bHoldUntil) {
        m_held.insert({papplPrinterGetID(printer), job.nId});
      }
    }
    // PAPPL is not running yet: the next job is made pending by the timer.
    ArrangeLocked(printer, false);
  });
}

bool JobOrder::HasHeld() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return !m_held.empty();
}

void JobOrder::Tick(pappl_system_t* system) {
  JobOrder& order = *this;
  ForEachPrinter(system, [&](pappl_printer_t* printer) {
    const std::lock_guard<std::mutex> lock(order.m_mutex);
    const ipp_pstate_t state = papplPrinterGetState(printer);
    if (state == IPP_PSTATE_STOPPED) {
      // Released while stopped, the next job waits for the resume.
      order.ArrangeLocked(printer, true);
      return;
    }
    if (state != IPP_PSTATE_IDLE) return;
    const int nPrinter = papplPrinterGetID(printer);
    const bool bHeldHere = std::any_of(order.m_held.begin(), order.m_held.end(),
                                       [&](const std::pair<int, int>& held) { return held.first == nPrinter; });
    if (!bHeldHere) return;
    const std::vector<WaitingJob> jobs = ActiveJobs(printer);
    const bool bPending =
        std::any_of(jobs.begin(), jobs.end(), [](const WaitingJob& job) { return job.state == IPP_JSTATE_PENDING; });
    if (!bPending) order.ArrangeLocked(printer, true);
  });
}
