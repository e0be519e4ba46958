// Letting only a job's first start print it.
#include "job_second_start.h"

#include <chrono>
#include <thread>

#include "app_context.h"
#include "document_job.h"
#include "image_job.h"
#include "raw_job.h"

namespace {

// How many ended jobs are remembered.  A later start arrives within moments
// of the first (both threads were made before either ran); this many jobs
// printed in between cannot happen first.
constexpr size_t kEndedKept = 4096;
// How often a later start looks whether PAPPL has ended the job.
constexpr auto kEndCheck = std::chrono::milliseconds(100);

}  // namespace

JobStarts::Key JobStarts::KeyOf(pappl_job_t* job) {
  return {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)};
}

bool JobStarts::First(pappl_job_t* job) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_starts.try_emplace(KeyOf(job)).second;
}

bool JobStarts::EndedBeforeStart(pappl_job_t* job) {
  if (papplJobGetTimeCompleted(job) == 0) return false;
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The job was cancelled before it started; it does not print.");
  papplJobCancel(job);
  Ended(job, true);
  return true;
}

void JobStarts::Ended(pappl_job_t* job, bool bOk) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  Start& start = m_starts[KeyOf(job)];
  start.bEnded = true;
  start.bOk = bOk;
  m_endedOrder.push_back(KeyOf(job));
  if (m_endedOrder.size() > kEndedKept) {
    m_starts.erase(m_endedOrder.front());
    m_endedOrder.pop_front();
  }
  m_ended.notify_all();
}

bool JobStarts::HoldLater(pappl_job_t* job) {
  papplLogJob(job, PAPPL_LOGLEVEL_WARN,
              "PAPPL started this job a second time; the second start waits and does nothing.");
  const Key key = KeyOf(job);
  bool bOk = false;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ended.wait(lock, [&] {
      auto it = m_starts.find(key);
      return it == m_starts.end() || it->second.bEnded;
    });
    auto it = m_starts.find(key);
    bOk = it != m_starts.end() && it->second.bOk;
  }
  // The first start's thread ends the job (finish_job) as soon as its
  // filter returns: the completion time is set then, with the final state.
  // The job is not freed before PAPPL cleans out old jobs, a minute later
  // at the soonest.
  while (papplJobGetTimeCompleted(job) == 0) std::this_thread::sleep_for(kEndCheck);
  if (papplJobGetState(job) == IPP_JSTATE_PROCESSING) {
    // This start came after the job had ended and made it processing
    // again: PAPPL ends it once more, as the first start did.
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The job had ended before its second start; it ends again.");
    return bOk;
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

bool PrintDocumentOnce(pappl_job_t* job, pappl_device_t* device, void* pContext) {
  return static_cast<const AppContext*>(pContext)->starts.RunFirstStart(
      job, [&] { return PrintDocument(job, device, pContext); });
}

bool PrintImageOnce(pappl_job_t* job, pappl_device_t* device, void* pContext) {
  return static_cast<const AppContext*>(pContext)->starts.RunFirstStart(
      job, [&] { return PrintImage(job, device, pContext); });
}

bool PrintRawFileOnce(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  const ModelInfo* pModel = JobModel(job);
  if (pModel == nullptr || pModel->pContext == nullptr) return PrintRawFile(job, options, device);
  return pModel->pContext->starts.RunFirstStart(job, [&] { return PrintRawFile(job, options, device); });
}
