// A job's connection to its printer: stalls, cancels and dead connections.
#include "device_link.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How often a job waiting for an unreachable printer tries it again.
constexpr auto kReconnectWait = std::chrono::seconds(5);

// The descriptor that the thread tid waits to write to, or -1: its system
// call as /proc shows it (number, then the arguments in hex).
int WaitingWriteFd(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long nCall = -1;
  std::string fd;
  if (!(in >> nCall >> fd) || nCall != SYS_write) return -1;
  return static_cast<int>(std::strtol(fd.c_str(), nullptr, 16));
}

// Whether the descriptor is a network connection (TCP over IPv4 or IPv6).
bool IsNetworkSocket(int fd) {
  struct stat info;
  int nDomain = 0;
  socklen_t nLength = sizeof nDomain;
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode) &&
         getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &nDomain, &nLength) == 0 && (nDomain == AF_INET || nDomain == AF_INET6);
}

size_t WrittenBytes(pappl_device_t* device) {
  pappl_devmetrics_t metrics;
  papplDeviceGetMetrics(device, &metrics);
  return metrics.write_bytes;
}

// Marks the pump as waiting in a device call for the scope.
class WriteMark {
 public:
  WriteMark(std::atomic<pid_t>& tid, std::atomic<int64_t>& since) : m_since(since) {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    m_since = NowMs();
  }
  ~WriteMark() { m_since = 0; }
  WriteMark(const WriteMark&) = delete;
  WriteMark& operator=(const WriteMark&) = delete;

 private:
  std::atomic<int64_t>& m_since;
};

}  // namespace

DeviceLink::DeviceLink(pappl_job_t* job, pappl_device_t* device, bool bMayReopen)
    : m_job(job), m_device(device), m_bMayReopen(bMayReopen) {
  const char* pszUri = papplPrinterGetDeviceURI(papplJobGetPrinter(job));
  m_uri = pszUri != nullptr ? pszUri : "";
  m_nBaseBytes = WrittenBytes(m_device);
}

DeviceLink::~DeviceLink() {
  m_ownDevice.reset();
  std::lock_guard<std::mutex> lock(m_reportMutex);
  m_bStalled = m_bUnreachable = false;
  ReportLocked();
}

bool DeviceLink::Write(const void* pData, size_t nLength, std::string& error) {
  ssize_t nWritten;
  {
    WriteMark mark(m_nPumpTid, m_nWriteSince);
    nWritten = papplDeviceWrite(m_device, pData, nLength);
  }
  if (nWritten >= 0) m_nAccepted += nLength;
  if (m_bFirstSent) {
    if (nWritten >= 0) return true;
    error = "cannot write to the printer";
    return false;
  }
  // The job's first bytes go out at once: the printer gets ready meanwhile,
  // and a dead connection shows before anything of the job is lost.
  m_bFirstSent = true;
  if (nWritten >= 0 && CheckedFlush(error)) return true;
  if (!m_bMayReopen || m_ownDevice) {
    error = "cannot write to the printer";
    return false;
  }
  papplLogJob(m_job, PAPPL_LOGLEVEL_WARN, "The connection to the printer is closed; connecting again.");
  if (!Reopen(error)) return false;
  m_bFirstSent = false;
  return Write(pData, nLength, error);
}

bool DeviceLink::Flush(std::string& error) { return CheckedFlush(error); }

// papplDeviceFlush tells no failure: the device's count of written bytes
// must have grown by what it took.
bool DeviceLink::CheckedFlush(std::string& error) {
  {
    WriteMark mark(m_nPumpTid, m_nWriteSince);
    papplDeviceFlush(m_device);
  }
  if (WrittenBytes(m_device) - m_nBaseBytes >= m_nAccepted) return true;
  error = "cannot write to the printer";
  return false;
}

bool DeviceLink::Reopen(std::string& error) {
  pappl_printer_t* printer = papplJobGetPrinter(m_job);
  for (bool bFirst = true;; bFirst = false) {
    pappl_device_t* device =
        papplDeviceOpen(m_uri.c_str(), papplJobGetName(m_job), papplLogDevice, papplPrinterGetSystem(printer));
    {
      std::lock_guard<std::mutex> lock(m_reportMutex);
      m_bUnreachable = device == nullptr;
      ReportLocked();
    }
    if (device != nullptr) {
      m_ownDevice.reset(device);
      m_device = device;
      m_nBaseBytes = WrittenBytes(device);
      m_nAccepted = 0;
      return true;
    }
    if (bFirst) papplLogJob(m_job, PAPPL_LOGLEVEL_ERROR, "Cannot reach the printer; the job waits for it.");
    constexpr auto kStep = std::chrono::milliseconds(100);
    for (auto waited = std::chrono::milliseconds(0); waited < kReconnectWait; waited += kStep) {
      if (papplJobIsCanceled(m_job)) {
        error = "canceled while the printer could not be reached";
        return false;
      }
      std::this_thread::sleep_for(kStep);
    }
  }
}

void DeviceLink::Watch() {
  const int64_t nNow = NowMs();
  const int64_t nSince = m_nWriteSince;
  const bool bStalled = nSince != 0 && nNow - nSince >= std::chrono::milliseconds(kStallReport).count();
  {
    std::lock_guard<std::mutex> lock(m_reportMutex);
    if (bStalled != m_bStalled) {
      m_bStalled = bStalled;
      if (bStalled) {
        papplLogJob(m_job, PAPPL_LOGLEVEL_WARN, "The printer has taken no data for %d seconds.",
                    static_cast<int>(kStallReport.count()));
      } else {
        papplLogJob(m_job, PAPPL_LOGLEVEL_INFO, "The printer takes data again.");
      }
      ReportLocked();
    }
  }
  if (m_bCut || !papplJobIsCanceled(m_job)) return;
  if (m_nCancelSeen == 0) m_nCancelSeen = nNow;
  if (nSince != 0 && nNow - std::max(nSince, m_nCancelSeen) >= std::chrono::milliseconds(kCancelCut).count()) {
    m_bCut = Cut(nSince);
    if (m_bCut) {
      papplLogJob(m_job, PAPPL_LOGLEVEL_WARN, "The printer took no data after the cancel; the connection is closed.");
    }
  }
}

void DeviceLink::CutWaitingWrite() {
  const int64_t nSince = m_nWriteSince;
  if (nSince != 0) Cut(nSince);
}

// Shuts down the network connection that the pump's write has waited on
// since nSince.  Only a write that is still the same one, to a TCP socket,
// is cut; a printer on another kind of device is left to take its time.
bool DeviceLink::Cut(int64_t nSince) {
  const int fd = WaitingWriteFd(m_nPumpTid);
  if (fd < 0 || m_nWriteSince != nSince || !IsNetworkSocket(fd)) return false;
  return shutdown(fd, SHUT_RDWR) == 0;
}

void DeviceLink::ReportLocked() {
  const bool bReport = m_bStalled || m_bUnreachable;
  if (bReport == m_bReported) return;
  m_bReported = bReport;
  pappl_printer_t* printer = papplJobGetPrinter(m_job);
  if (bReport) {
    papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
  } else {
    papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
  }
}
