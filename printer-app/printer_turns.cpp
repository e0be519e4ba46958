// Jobs of one printer taking turns on its device.
#include "printer_turns.h"

#include <algorithm>
#include <chrono>

namespace {

// How often a waiting job looks for a cancel request.
constexpr auto kCancelCheck = std::chrono::milliseconds(100);

}  // namespace

PrinterTurns::Wait PrinterTurns::Take(pappl_job_t* job) {
  // A printer's queue stays in the map once made (there are few printers),
  // so the reference below holds while the lock is let go in the wait.
  std::unique_lock<std::mutex> lock(m_mutex);
  std::deque<pappl_job_t*>& queue = m_queues[papplJobGetPrinter(job)];
  if (std::find(queue.begin(), queue.end(), job) != queue.end()) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The job was started a second time; the second start does nothing.");
    return Wait::kDuplicate;
  }
  queue.push_back(job);
  if (queue.front() != job) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Job %d is still printing; this job waits for it.",
                papplJobGetID(queue.front()));
  }
  while (queue.front() != job) {
    if (papplJobIsCanceled(job)) {
      queue.erase(std::find(queue.begin(), queue.end(), job));
      m_changed.notify_all();
      return Wait::kCanceled;
    }
    m_changed.wait_for(lock, kCancelCheck);
  }
  return Wait::kTurn;
}

void PrinterTurns::Leave(pappl_job_t* job) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  std::deque<pappl_job_t*>& queue = m_queues[papplJobGetPrinter(job)];
  auto it = std::find(queue.begin(), queue.end(), job);
  if (it != queue.end()) {
    queue.erase(it);
    m_lastLeft[papplJobGetPrinter(job)] = std::chrono::steady_clock::now();
  }
  m_changed.notify_all();
}

std::chrono::steady_clock::duration PrinterTurns::SinceLastLeft(pappl_printer_t* printer) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_lastLeft.find(printer);
  return it != m_lastLeft.end() ? std::chrono::steady_clock::now() - it->second : std::chrono::hours(1);
}

PrinterTurns::Wait PrinterTurn::Take(PrinterTurns& turns, pappl_job_t* job) {
  Release();
  const PrinterTurns::Wait wait = turns.Take(job);
  if (wait == PrinterTurns::Wait::kTurn) {
    m_pTurns = &turns;
    m_job = job;
  }
  return wait;
}

void PrinterTurn::Release() {
  if (m_pTurns != nullptr) m_pTurns->Leave(m_job);
  m_pTurns = nullptr;
  m_job = nullptr;
}
