// A job's connection to its printer's device, as the job's pump writes the
// printer job to it.
//
// PAPPL 1.3.1 writes to a network printer with a blocking write that it
// repeats when a signal interrupts it, so a printer that accepts the
// connection and stops reading holds the writing thread for good, and a
// cancel never ends the job.  PAPPL also keeps a printer's device open from
// one job to the next while jobs are queued, even after a write to it has
// failed, so every queued job then fails on the dead connection.  (Both are
// so up to PAPPL 1.4.11; no PAPPL issue covers them.)  The link therefore
//   - reports a printer that has taken no data for kStallReport as
//     printer-state-reasons "offline", until it takes data again;
//   - cuts the connection of a canceled job whose printer takes no data
//     (a shutdown of the socket that the write waits on), so that the job
//     ends;
//   - sends the job's first bytes at once and checks that they went out;
//     when the connection that PAPPL kept is dead, it opens the device again
//     for this job, waiting (and reporting "offline") while the printer
//     cannot be reached.
#pragma once

#include <pappl/pappl.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// How long a write may wait before the printer is reported offline.
inline constexpr std::chrono::seconds kStallReport{30};
// How long after a cancel a waiting write is let wait before the connection
// is cut.
inline constexpr std::chrono::seconds kCancelCut{5};

class DeviceLink {
 public:
  // device: the device the job writes to (PAPPL's or one of the job's own);
  // bMayReopen: when its connection is dead at the job's first write, the
  // printer's device may be opened again from its URI.
  DeviceLink(pappl_job_t* job, pappl_device_t* device, bool bMayReopen);
  ~DeviceLink();  // closes a device it opened; withdraws its "offline" report
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  // The pump's side (one thread).  Write sends the bytes (the job's first
  // ones at once, checked); Flush sends what waits in the device's buffer.
  // Both return false with error set when the device did not take them.
  bool Write(const void* pData, size_t nLength, std::string& error);
  bool Flush(std::string& error);

  // Any other thread, every few hundred milliseconds while the pump runs:
  // reports a stall or its end, and cuts the connection of a canceled job
  // whose write has waited kCancelCut since the cancel.
  void Watch();
  // Cuts the connection now when the pump waits in a write (the job is
  // given up).
  void CutWaitingWrite();

 private:
  struct DeviceCloser {
    void operator()(pappl_device_t* device) const { papplDeviceClose(device); }
  };

  bool CheckedFlush(std::string& error);
  bool Reopen(std::string& error);
  bool Cut(int64_t nSince);
  void ReportLocked();  // sets or withdraws "offline"; m_reportMutex held

  pappl_job_t* m_job;
  pappl_device_t* m_device;
  bool m_bMayReopen;
  std::string m_uri;
  std::unique_ptr<pappl_device_t, DeviceCloser> m_ownDevice;
  bool m_bFirstSent = false;
  size_t m_nBaseBytes = 0;  // the device's byte count before this job
  size_t m_nAccepted = 0;   // bytes the device took into its buffer

  std::atomic<pid_t> m_nPumpTid{0};
  std::atomic<int64_t> m_nWriteSince{0};  // ms on the steady clock; 0: not writing
  int64_t m_nCancelSeen = 0;              // the watcher's
  bool m_bCut = false;                    // the watcher's

  std::mutex m_reportMutex;  // guards the three below
  bool m_bStalled = false, m_bUnreachable = false, m_bReported = false;
};
