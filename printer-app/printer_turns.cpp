// Jobs of one printer taking turns on its device.
#include "printer_turns.h"

#include <algorithm>
#include <chrono>

namespace {

// How often a waiting job looks for a cancel request.
constexpr auto kCancelCheck = std::chrono::milliseconds(100);

}  // namespace

bool PrinterTurns::Take(pappl_job_t* job) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  std::unique_lock<std::mutex> lock(m_mutex);
  std::deque<pappl_job_t*>& queue = m_queues[printer];
  queue.push_back(job);
  if (queue.front() != job) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Job %d is still printing; this job waits for it.",
                papplJobGetID(queue.front()));
  }
  while (queue.front() != job) {
    if (m_changed.wait_for(lock, kCancelCheck) == std::cv_status::timeout && papplJobIsCanceled(job)) {
      queue.erase(std::find(queue.begin(), queue.end(), job));
      m_changed.notify_all();
      return false;
    }
  }
  return true;
}

void PrinterTurns::Leave(pappl_job_t* job) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_queues.find(papplJobGetPrinter(job));
  if (it == m_queues.end()) return;
  std::deque<pappl_job_t*>& queue = it->second;
  queue.erase(std::remove(queue.begin(), queue.end(), job), queue.end());
  if (queue.empty()) m_queues.erase(it);
  m_changed.notify_all();
}

bool PrinterTurn::Take(PrinterTurns& turns, pappl_job_t* job) {
  Release();
  if (!turns.Take(job)) return false;
  m_pTurns = &turns;
  m_job = job;
  return true;
}

void PrinterTurn::Release() {
  if (m_pTurns != nullptr) m_pTurns->Leave(m_job);
  m_pTurns = nullptr;
  m_job = nullptr;
}
