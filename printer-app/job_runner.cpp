// Running a job's programs for PAPPL: argument vectors only, the job's
// values in the environment of pwgfilter, never a shell.
#include "job_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "child_process.h"
#include "crash_recovery.h"
#include "fd_io.h"
#include "file_device.h"
#include "job_programs.h"

namespace {

// How long the programs get to end after a cancel before they are killed.
constexpr auto kCancelGrace = std::chrono::seconds(10);
// How often a job waiting for its programs looks for a cancel request.
constexpr int kCancelCheckMs = 50;
// How often the device of a printing job is watched.
constexpr auto kWatchInterval = std::chrono::milliseconds(250);
// The hard CPU time limit of Ghostscript is this much above its soft one
// (SIGXCPU at the soft one ends it; SIGKILL at the hard one if it did not).
constexpr rlim_t kCpuLimitGrace = 5;
// How Ghostscript's last line, the number of pages it put out, begins.
constexpr const char* kPageCountTag = "(QV-PAGE-COUNT )";
constexpr const char* kPageCountLine = "QV-PAGE-COUNT ";

// The first line of a program's message, without a trailing line feed.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Reaps a child if it has ended; its status goes to nStatus.
void Reap(pid_t& pid, int& nStatus) {
  if (pid <= 0) return;
  int nWaitStatus = 0;
  if (waitpid(pid, &nWaitStatus, WNOHANG) == pid) {
    nStatus = ExitStatusOf(nWaitStatus);
    pid = -1;
  }
}

// A descriptor that becomes readable when the child pid ends, or -1.
// (Through syscall: the C library's header of this release lacks C linkage.)
int OpenPidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Sleeps until one of the children ends or nTimeoutMs pass.  Without
// process descriptors (a kernel before 5.3) it just sleeps.
void WaitForChildren(const qvposix::UniqueFd (&pidFds)[2], int nTimeoutMs) {
  pollfd aFds[2];
  nfds_t nCount = 0;
  for (const qvposix::UniqueFd& fd : pidFds) {
    if (fd.IsOpen()) aFds[nCount++] = {fd.Get(), POLLIN, 0};
  }
  poll(aFds, nCount, nCount > 0 ? nTimeoutMs : std::min(nTimeoutMs, 20));
}

}  // namespace

JobRunner::~JobRunner() {
  m_feedFd.Reset();
  Stop(SIGKILL);
  if (m_renderPid > 0) WaitChild(m_renderPid);
  if (m_filterPid > 0) WaitChild(m_filterPid);
  JoinThreads(true);
  // PAPPL picks the printer's next job as soon as this one ends.  The turn
  // is left first: a raster job waiting for it can hold the printer's lock,
  // which arranging the queue takes.
  if (m_pOrder != nullptr) {
    m_link.reset();
    m_ownDevice.reset();
    m_turn.Release();
    m_pOrder->Arrange(papplJobGetPrinter(m_job));
  }
}

// Waits for the pump and the watcher.  bGiveUp: the job is given up, and a
// write that waits for the printer is cut.
void JobRunner::JoinThreads(bool bGiveUp) {
  if (m_pump.joinable()) {
    if (bGiveUp && m_link) {
      std::unique_lock<std::mutex> lock(m_mutex);
      while (!m_bPumpDone) {
        lock.unlock();
        m_link->CutWaitingWrite();
        lock.lock();
        m_pumpEnded.wait_for(lock, std::chrono::milliseconds(100));
      }
    }
    m_pump.join();
  }
  if (m_watcher.joinable()) m_watcher.join();
}

bool JobRunner::TakeTurn(const AppContext& context, std::string& error) {
  // The job has started: the jobs held for it wait as pending again
  // (job_order.h).  Done before the turn is waited for, for the same
  // reason as in the destructor.
  m_pOrder = &context.order;
  m_pOrder->Started(papplJobGetPrinter(m_job));
  switch (m_turn.Take(context.turns, m_job)) {
    case PrinterTurns::Wait::kTurn:
      break;
    case PrinterTurns::Wait::kCanceled:
      error = "canceled while another job was printing";
      return false;
    case PrinterTurns::Wait::kDuplicate:
      error = "the job was started a second time while it printed";
      return false;
  }
  // A file device is closed at the end of every job, also while PAPPL runs a
  // second job on it (see printer_turns.h): a job writes to a file of its
  // own, named after its id and name (file_device.h).
  const char* pszUri = papplPrinterGetDeviceURI(papplJobGetPrinter(m_job));
  if (pszUri != nullptr && std::strncmp(pszUri, "file:", 5) == 0) {
    m_ownDevice.reset(OpenJobFileDevice(m_job, pszUri));
    if (!m_ownDevice) {
      error = "cannot open the printer's file";
      return false;
    }
    m_device = m_ownDevice.get();
  }
  return true;
}

bool JobRunner::UseDevice(pappl_device_t* device, std::string& error) {
  if (m_ownDevice) return true;
  if (device != nullptr) {
    m_device = device;
    return true;
  }
  const char* pszName = papplJobGetName(m_job);
  m_ownDevice.reset(papplDeviceOpen(papplPrinterGetDeviceURI(papplJobGetPrinter(m_job)),
                                    pszName != nullptr ? pszName : "job", papplLogDevice,
                                    papplPrinterGetSystem(papplJobGetPrinter(m_job))));
  if (!m_ownDevice) {
    error = "cannot open the printer's device";
    return false;
  }
  papplLogJob(m_job, PAPPL_LOGLEVEL_WARN, "PAPPL closed the printer's device as the job started; it opened its own.");
  m_device = m_ownDevice.get();
  return true;
}

bool JobRunner::Prepare(const AppContext& context, const ModelInfo& model, const JobRequest& request,
                        std::string& error) {
  m_pContext = &context;
  if (!context.passwords.ForJob(m_job, m_password, error)) return false;
  if (!TakeTurn(context, error)) return false;
  if (m_dir.Create(context.workDir.c_str()) != 0) {
    error = std::string("cannot create the job directory: ") + std::strerror(errno);
    return false;
  }
  // A server that dies now leaves the mark; the next one ends the job.
  if (std::string markError; !MarkJobPrinting(m_dir.Path(), m_job, markError)) {
    papplLogJob(m_job, PAPPL_LOGLEVEL_WARN, "%s", markError.c_str());
  }
  m_rcPath = m_dir / "rc";
  if (CopyFileTo(model.dir + "/qv" + model.name + "rc", m_rcPath, error) != 0) return false;

  std::vector<std::string> pairs;
  if (BuildToolPairs(model, request, pairs, error) != 0) return false;
  const std::string tool = context.binDir + "/qvprintconf_" + model.name;
  std::string output;
  const int nStatus = RunConfigToolCapture(tool, m_rcPath, pairs, m_dir.Path(), output, error);
  if (nStatus < 0) return false;
  if (nStatus != 0) {
    error = FirstLine(output);
    if (error.empty()) error = "the job's options were refused (status " + std::to_string(nStatus) + ")";
    return false;
  }
  m_bTwoSided = request.sides != PAPPL_SIDES_ONE_SIDED;
  m_paperInf = model.dir + "/paperinfij2";
  if (ReadJobPageImageSize(m_rcPath, m_paperInf, m_nWidth, m_nHeight, error) != 0) return false;

  m_owner = papplJobGetUsername(m_job) ? papplJobGetUsername(m_job) : "";
  m_title = papplJobGetName(m_job) ? papplJobGetName(m_job) : "";
  return true;
}

bool JobRunner::StartDocument(const std::string& document, int nSets, int nFirstPage, int nLastPage,
                              std::string& error) {
  m_bCountPages = true;
  return StartPrograms(&document, nSets, nFirstPage, nLastPage, error);
}

bool JobRunner::StartRaster(std::string& error) { return StartPrograms(nullptr, 1, 1, 0, error); }

bool JobRunner::StartPassThrough(std::string& error) {
  qvposix::Pipe output;
  if (qvposix::OpenPipe(output) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  m_feedFd = std::move(output.writeEnd);
  m_outFd = std::move(output.readEnd);
  m_nFilterStatus = 0;  // no program to judge
  m_link = std::make_unique<DeviceLink>(m_job, m_device, !m_ownDevice);
  m_pump = std::thread(&JobRunner::Pump, this);
  m_watcher = std::thread(&JobRunner::Watch, this);
  return true;
}

bool JobRunner::StartPrograms(const std::string* pDocument, int nSets, int nFirstPage, int nLastPage,
                              std::string& error) {
  qvposix::Pipe input, output, filterErr, renderErr;
  if (qvposix::OpenPipe(input) != 0 || qvposix::OpenPipe(output) != 0 || qvposix::OpenPipe(filterErr) != 0 ||
      (pDocument != nullptr && qvposix::OpenPipe(renderErr) != 0)) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  qvposix::UniqueFd null;
  if (pDocument != nullptr && !OpenNullInput(null, error)) return false;

  ChildCommand filter = PrintFilterCommand(m_pContext->binDir, m_paperInf, m_rcPath, m_owner, m_title,
                                           m_password, m_dir.Path());
  filter.nStdin = input.readEnd.Get();
  filter.nStdout = output.writeEnd.Get();
  filter.nStderr = filterErr.writeEnd.Get();
  m_filterPid = StartChild(filter, error);
  if (m_filterPid > 0 && pDocument != nullptr) {
    ChildCommand render;
    render.argv = GhostscriptCommand(m_pContext->ghostscript.c_str(), m_nWidth, m_nHeight, *pDocument);
    // The page range goes before "-f document"; each further set is the
    // document named again.  On two-sided paper a set that ends on a front
    // side gets a white back first, so that every set starts on a sheet of
    // its own (the page device counts the pages it has put out).
    auto options = render.argv.end() - 2;
    if (nLastPage > 0) options = render.argv.insert(options, "-dLastPage=" + std::to_string(nLastPage));
    if (nFirstPage > 1) render.argv.insert(options, "-dFirstPage=" + std::to_string(nFirstPage));
    for (int k = 1; k < nSets; ++k) {
      if (m_bTwoSided) {
        render.argv.insert(render.argv.end(), {"-c", "currentpagedevice /PageCount get 2 mod 1 eq { showpage } if", "-f"});
      }
      render.argv.push_back(*pDocument);
    }
    // At the end Ghostscript tells how many pages it put out.
    render.argv.insert(render.argv.end(),
                       {"-c", std::string(kPageCountTag) + " print currentpagedevice /PageCount get == flush"});
    render.env = GhostscriptEnvironment(m_dir.Path());
    // A document that keeps Ghostscript busy for good (a PostScript loop)
    // ends at the job's CPU time limit; no core file is left.
    if (m_pContext->nJobCpuLimit > 0) {
      const rlim_t nLimit = static_cast<rlim_t>(m_pContext->nJobCpuLimit);
      render.limits = {{RLIMIT_CPU, nLimit, nLimit + kCpuLimitGrace}, {RLIMIT_CORE, 0, 0}};
    }
    render.nStdin = null.Get();
    render.nStdout = input.writeEnd.Get();
    render.nStderr = renderErr.writeEnd.Get();
    m_renderPid = StartChild(render, error);
  }
  // The children hold their ends now; the application keeps the read ends
  // and, for raster pages, the end that feeds pwgfilter.
  if (pDocument == nullptr) m_feedFd = std::move(input.writeEnd);
  m_outFd = std::move(output.readEnd);
  m_filterErrFd = std::move(filterErr.readEnd);
  m_renderErrFd = std::move(renderErr.readEnd);
  if (m_filterPid <= 0 || (pDocument != nullptr && m_renderPid <= 0)) {
    m_feedFd.Reset();
    Stop(SIGKILL);
    return false;
  }
  m_link = std::make_unique<DeviceLink>(m_job, m_device, !m_ownDevice);
  m_pump = std::thread(&JobRunner::Pump, this);
  m_watcher = std::thread(&JobRunner::Watch, this);
  return true;
}

bool JobRunner::Write(const void* pData, size_t nLength) {
  return qvposix::WriteAll(m_feedFd.Get(), pData, nLength);
}

void JobRunner::Stop(int nSignal) {
  if (m_renderPid > 0) kill(m_renderPid, nSignal);
  if (m_filterPid > 0) kill(m_filterPid, nSignal);
}

void JobRunner::Line(bool bFromFilter, const std::string& line) {
  if (!bFromFilter) {
    if (line.rfind(kPageCountLine, 0) == 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_nRenderedPages = std::atoi(line.c_str() + std::strlen(kPageCountLine));
      return;
    }
    // Ghostscript reads what it can of a damaged document, says so in
    // "**** Error" lines and still ends with status 0.
    const size_t nError = line.find("**** Error");
    papplLogJob(m_job, nError != std::string::npos ? PAPPL_LOGLEVEL_WARN : PAPPL_LOGLEVEL_DEBUG, "gs: %s",
                line.c_str());
    if (nError != std::string::npos) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_renderDamage.empty()) {
        m_renderDamage = FirstLine(line.substr(nError + 10));
        while (!m_renderDamage.empty() && (m_renderDamage.front() == ':' || m_renderDamage.front() == ' ')) {
          m_renderDamage.erase(0, 1);
        }
      }
    }
    return;
  }
  // pwgfilter's own kinds of message; any other line is an error.
  const bool bNotice = line.rfind("WARNING:", 0) == 0 || line.rfind("INFO:", 0) == 0 || line.rfind("DEBUG:", 0) == 0;
  if (!bNotice) {
    papplLogJob(m_job, PAPPL_LOGLEVEL_ERROR, "pwgfilter: %s", line.c_str());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_filterError = line.rfind("ERROR:", 0) == 0 ? FirstLine(line.substr(6)) : line;
    while (!m_filterError.empty() && m_filterError.front() == ' ') m_filterError.erase(0, 1);
  } else {
    papplLogJob(m_job, PAPPL_LOGLEVEL_INFO, "pwgfilter: %s", line.c_str());
  }
}

void JobRunner::Pump() {
  std::string pending[2];  // partial message lines of pwgfilter and Ghostscript
  std::vector<char> buffer(256 * 1024);
  bool bDeviceFailed = false;
  std::string deviceError;
  // After a failed write the rest of the output is read and dropped.
  const auto DeviceFailed = [&] {
    bDeviceFailed = true;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_deviceError = deviceError;
    }
    m_bDeviceFailed = true;  // Finish stops the programs
  };
  while (m_outFd.IsOpen() || m_filterErrFd.IsOpen() || m_renderErrFd.IsOpen()) {
    pollfd aFds[3];
    nfds_t nCount = 0;
    for (int nFd : {m_outFd.Get(), m_filterErrFd.Get(), m_renderErrFd.Get()}) {
      if (nFd >= 0) aFds[nCount++] = {nFd, POLLIN, 0};
    }
    if (poll(aFds, nCount, 500) <= 0) continue;
    for (nfds_t k = 0; k < nCount; ++k) {
      if (aFds[k].revents == 0) continue;
      const int nFd = aFds[k].fd;
      const ssize_t nRead = read(nFd, buffer.data(), buffer.size());
      if (nRead < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (nRead <= 0) {
        if (nFd == m_outFd.Get()) {
          if (!bDeviceFailed && !m_link->Flush(deviceError)) DeviceFailed();
          // The last page is out with the end of the printer job.
          if (!bDeviceFailed && m_bCountPages && m_pages.Pages() > 0) papplJobSetImpressionsCompleted(m_job, 1);
          m_outFd.Reset();
        } else {
          const bool bFilter = nFd == m_filterErrFd.Get();
          if (!pending[bFilter ? 0 : 1].empty()) Line(bFilter, pending[bFilter ? 0 : 1]);
          (bFilter ? m_filterErrFd : m_renderErrFd).Reset();
        }
        continue;
      }
      if (nFd == m_outFd.Get()) {
        if (!bDeviceFailed && !m_link->Write(buffer.data(), static_cast<size_t>(nRead), deviceError)) {
          DeviceFailed();
        }
        if (!bDeviceFailed && m_bCountPages) {
          // A new page header: the page before it has gone to the device.
          const int nBefore = m_pages.Pages();
          const int nNew = m_pages.Feed(buffer.data(), static_cast<size_t>(nRead));
          if (nNew > 0) {
            papplJobSetImpressions(m_job, m_pages.Pages());
            const int nDone = (m_pages.Pages() - 1) - (nBefore > 0 ? nBefore - 1 : 0);
            if (nDone > 0) papplJobSetImpressionsCompleted(m_job, nDone);
          }
        }
        continue;
      }
      const bool bFilter = nFd == m_filterErrFd.Get();
      std::string& text = pending[bFilter ? 0 : 1];
      text.append(buffer.data(), static_cast<size_t>(nRead));
      for (size_t nEnd; (nEnd = text.find('\n')) != std::string::npos; text.erase(0, nEnd + 1)) {
        Line(bFilter, text.substr(0, nEnd));
      }
    }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bPumpDone = true;
  m_pumpEnded.notify_all();
}

void JobRunner::Watch() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_bPumpDone) {
    lock.unlock();
    m_link->Watch();
    lock.lock();
    m_pumpEnded.wait_for(lock, kWatchInterval);
  }
}

bool JobRunner::Finish(std::string& error) {
  bool bCanceled = false, bKilled = false;
  std::chrono::steady_clock::time_point deadline;
  // A canceled raster job: pwgfilter ends the page it reads with the
  // printer's cancel sequence before it sees the end of its input.
  if (papplJobIsCanceled(m_job)) {
    bCanceled = true;
    Stop(SIGTERM);
    deadline = std::chrono::steady_clock::now() + kCancelGrace;
  }
  m_feedFd.Reset();
  // A process descriptor becomes readable when its child ends, so the job
  // ends as soon as its programs do.
  qvposix::UniqueFd pidFds[2];
  if (m_renderPid > 0) pidFds[0].Reset(OpenPidFd(m_renderPid));
  if (m_filterPid > 0) pidFds[1].Reset(OpenPidFd(m_filterPid));
  bool bStopped = false;
  while (m_renderPid > 0 || m_filterPid > 0) {
    if (!bStopped && m_bDeviceFailed) {
      bStopped = true;
      Stop(SIGTERM);
    }
    if (!bCanceled && papplJobIsCanceled(m_job)) {
      bCanceled = true;
      Stop(SIGTERM);
      deadline = std::chrono::steady_clock::now() + kCancelGrace;
    }
    if (bCanceled && !bKilled && std::chrono::steady_clock::now() >= deadline) {
      bKilled = true;
      Stop(SIGKILL);
    }
    Reap(m_renderPid, m_nRenderStatus);
    Reap(m_filterPid, m_nFilterStatus);
    if (m_renderPid <= 0) pidFds[0].Reset();
    if (m_filterPid <= 0) pidFds[1].Reset();
    if (m_renderPid > 0 || m_filterPid > 0) WaitForChildren(pidFds, kCancelCheckMs);
  }
  JoinThreads(false);
  if (bCanceled || papplJobIsCanceled(m_job)) return true;

  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string damage =
      m_renderDamage.empty() ? "" : "Ghostscript reported the document damaged (" + m_renderDamage + ")";
  if (!m_deviceError.empty()) {
    error = m_deviceError;
  } else if (m_nRenderStatus == 128 + SIGXCPU) {
    error = "Ghostscript used up the job's CPU time limit of " + std::to_string(m_pContext->nJobCpuLimit) +
            " seconds (job-cpu-limit) and was stopped";
  } else if (m_nRenderStatus != 0) {
    error = "Ghostscript could not render the document (" + ExitStatusText(m_nRenderStatus) + ")";
  } else if (m_nFilterStatus != 0) {
    error = (damage.empty() ? "" : damage + "; ") + "pwgfilter failed (status " + std::to_string(m_nFilterStatus) + ")";
    if (!m_filterError.empty()) error += ": " + m_filterError;
  } else if (!m_filterError.empty()) {
    error = m_filterError;
  } else {
    if (!damage.empty()) {
      m_warning = damage;
      if (m_nRenderedPages >= 0) {
        m_warning += "; " + std::to_string(m_nRenderedPages) + (m_nRenderedPages == 1 ? " page" : " pages") +
                     " printed";
      }
    }
    return true;
  }
  return false;
}
