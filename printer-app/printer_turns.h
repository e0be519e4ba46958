// One job at a time on a printer's device.
//
// PAPPL 1.3.1 decides that a printer is idle before it takes its lock, and
// the job it then starts marks the printer busy only once its own thread
// runs.  Two jobs submitted at the same moment can therefore both be
// started, and both would write to the one device at once.  The jobs of a
// printer take turns here, in the order they arrive, so that each printer
// job reaches the device whole and after the one before it.
#pragma once

#include <pappl/pappl.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

class PrinterTurns {
 public:
  enum class Wait { kTurn, kCanceled, kDuplicate };
  // Waits until it is the job's turn on its printer: kTurn.  kCanceled when
  // the job is canceled while it waits (it gives up its place), kDuplicate
  // at once when the job already has a place (the same race can start one
  // job twice; only the first start prints it).
  Wait Take(pappl_job_t* job);
  // Ends the job's turn (or gives up its place); the next job goes on.
  void Leave(pappl_job_t* job);
  // How long ago a job of the printer last ended its turn (a large value
  // when none has).
  std::chrono::steady_clock::duration SinceLastLeft(pappl_printer_t* printer);

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<pappl_printer_t*, std::deque<pappl_job_t*>> m_queues;  // front: the job whose turn it is
  std::map<pappl_printer_t*, std::chrono::steady_clock::time_point> m_lastLeft;
};

// A job's turn, for a scope: taken by Take, left when it goes.
class PrinterTurn {
 public:
  PrinterTurn() = default;
  ~PrinterTurn() { Release(); }
  PrinterTurn(const PrinterTurn&) = delete;
  PrinterTurn& operator=(const PrinterTurn&) = delete;

  PrinterTurns::Wait Take(PrinterTurns& turns, pappl_job_t* job);
  void Release();

 private:
  PrinterTurns* m_pTurns = nullptr;
  pappl_job_t* m_job = nullptr;
};
