// Running a job's programs for PAPPL: argument vectors only, the job's
// values in the environment of pwgfilter, never a shell.
#include "job_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "child_process.h"
#include "job_programs.h"

namespace {

// How long the programs get to end after a cancel before they are killed.
constexpr auto kCancelGrace = std::chrono::seconds(10);

void CloseFd(int& nFd) {
  if (nFd >= 0) close(nFd);
  nFd = -1;
}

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

// Text of a job attribute, or empty.
std::string JobText(pappl_job_t* job, const char* pszName) {
  ipp_attribute_t* pAttr = papplJobGetAttribute(job, pszName);
  const char* pszValue = pAttr != nullptr ? ippGetString(pAttr, 0, nullptr) : nullptr;
  return pszValue != nullptr ? pszValue : "";
}

}  // namespace

JobRunner::~JobRunner() {
  CloseFd(m_nFeedFd);
  Stop(SIGKILL);
  if (m_renderPid > 0) WaitChild(m_renderPid);
  if (m_filterPid > 0) WaitChild(m_filterPid);
  if (m_pump.joinable()) m_pump.join();
  CloseFd(m_nOutFd);
  CloseFd(m_nFilterErrFd);
  CloseFd(m_nRenderErrFd);
}

bool JobRunner::Prepare(const AppContext& context, const ModelInfo& model, const JobRequest& request,
                        std::string& error) {
  m_pContext = &context;
  if (m_dir.Create(context.workDir.c_str()) != 0) {
    error = std::string("cannot create the job directory: ") + std::strerror(errno);
    return false;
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
  m_paperInf = model.dir + "/paperinfij2";
  if (ReadJobPageImageSize(m_rcPath, m_paperInf, m_nWidth, m_nHeight, error) != 0) return false;

  m_owner = papplJobGetUsername(m_job) ? papplJobGetUsername(m_job) : "";
  m_title = papplJobGetName(m_job) ? papplJobGetName(m_job) : "";
  m_password = JobText(m_job, "job-password");
  return true;
}

bool JobRunner::StartDocument(const std::string& document, int nSets, int nFirstPage, int nLastPage,
                              std::string& error) {
  return StartPrograms(&document, nSets, nFirstPage, nLastPage, error);
}

bool JobRunner::StartRaster(std::string& error) { return StartPrograms(nullptr, 1, 1, 0, error); }

bool JobRunner::StartPrograms(const std::string* pDocument, int nSets, int nFirstPage, int nLastPage,
                              std::string& error) {
  int anInput[2], anOutput[2], anFilterErr[2], anRenderErr[2] = {-1, -1};
  if (MakePipe(anInput) != 0 || MakePipe(anOutput) != 0 || MakePipe(anFilterErr) != 0 ||
      (pDocument != nullptr && MakePipe(anRenderErr) != 0)) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  int nNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

  ChildCommand filter = PrintFilterCommand(m_pContext->binDir, m_paperInf, m_rcPath, m_owner, m_title,
                                           m_password, m_dir.Path());
  filter.nStdin = anInput[0];
  filter.nStdout = anOutput[1];
  filter.nStderr = anFilterErr[1];
  m_filterPid = StartChild(filter, error);
  if (m_filterPid > 0 && pDocument != nullptr) {
    ChildCommand render;
    render.argv = GhostscriptCommand(m_pContext->ghostscript.c_str(), m_nWidth, m_nHeight, *pDocument);
    // The page range goes before "-f document"; each further set is the
    // document named again.
    auto options = render.argv.end() - 2;
    if (nLastPage > 0) options = render.argv.insert(options, "-dLastPage=" + std::to_string(nLastPage));
    if (nFirstPage > 1) render.argv.insert(options, "-dFirstPage=" + std::to_string(nFirstPage));
    for (int k = 1; k < nSets; ++k) render.argv.push_back(*pDocument);
    render.env = ChildEnvironment({{"TMPDIR", m_dir.Path()}});
    render.nStdin = nNull;
    render.nStdout = anInput[1];
    render.nStderr = anRenderErr[1];
    m_renderPid = StartChild(render, error);
  }
  CloseFd(nNull);
  CloseFd(anInput[0]);
  CloseFd(anOutput[1]);
  CloseFd(anFilterErr[1]);
  CloseFd(anRenderErr[1]);
  if (pDocument != nullptr) {
    CloseFd(anInput[1]);
  } else {
    m_nFeedFd = anInput[1];
  }
  m_nOutFd = anOutput[0];
  m_nFilterErrFd = anFilterErr[0];
  m_nRenderErrFd = anRenderErr[0];
  if (m_filterPid <= 0 || (pDocument != nullptr && m_renderPid <= 0)) {
    CloseFd(m_nFeedFd);
    Stop(SIGKILL);
    return false;
  }
  m_pump = std::thread(&JobRunner::Pump, this);
  return true;
}

bool JobRunner::Write(const void* pData, size_t nLength) {
  const char* p = static_cast<const char*>(pData);
  while (nLength > 0) {
    const ssize_t nWritten = write(m_nFeedFd, p, nLength);
    if (nWritten < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += nWritten;
    nLength -= static_cast<size_t>(nWritten);
  }
  return true;
}

void JobRunner::Stop(int nSignal) {
  if (m_renderPid > 0) kill(m_renderPid, nSignal);
  if (m_filterPid > 0) kill(m_filterPid, nSignal);
}

void JobRunner::Line(bool bFromFilter, const std::string& line) {
  if (!bFromFilter) {
    papplLogJob(m_job, PAPPL_LOGLEVEL_DEBUG, "gs: %s", line.c_str());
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
  bool bFirstWrite = true;  // the job header goes out at once: the printer gets ready meanwhile
  while (m_nOutFd >= 0 || m_nFilterErrFd >= 0 || m_nRenderErrFd >= 0) {
    pollfd aFds[3];
    nfds_t nCount = 0;
    for (int nFd : {m_nOutFd, m_nFilterErrFd, m_nRenderErrFd}) {
      if (nFd >= 0) aFds[nCount++] = {nFd, POLLIN, 0};
    }
    if (poll(aFds, nCount, 500) <= 0) continue;
    for (nfds_t k = 0; k < nCount; ++k) {
      if (aFds[k].revents == 0) continue;
      const int nFd = aFds[k].fd;
      const ssize_t nRead = read(nFd, buffer.data(), buffer.size());
      if (nRead < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (nRead <= 0) {
        if (nFd == m_nOutFd) {
          papplDeviceFlush(m_device);
          CloseFd(m_nOutFd);
        } else {
          const bool bFilter = nFd == m_nFilterErrFd;
          if (!pending[bFilter ? 0 : 1].empty()) Line(bFilter, pending[bFilter ? 0 : 1]);
          CloseFd(bFilter ? m_nFilterErrFd : m_nRenderErrFd);
        }
        continue;
      }
      if (nFd == m_nOutFd) {
        if (!bDeviceFailed && papplDeviceWrite(m_device, buffer.data(), static_cast<size_t>(nRead)) < 0) {
          bDeviceFailed = true;
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_deviceError = "cannot write to the printer";
          }
          m_bDeviceFailed = true;  // Finish stops the programs
        } else if (bFirstWrite) {
          bFirstWrite = false;
          papplDeviceFlush(m_device);
        }
        continue;
      }
      const bool bFilter = nFd == m_nFilterErrFd;
      std::string& text = pending[bFilter ? 0 : 1];
      text.append(buffer.data(), static_cast<size_t>(nRead));
      for (size_t nEnd; (nEnd = text.find('\n')) != std::string::npos; text.erase(0, nEnd + 1)) {
        Line(bFilter, text.substr(0, nEnd));
      }
    }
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
  CloseFd(m_nFeedFd);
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
    if (m_renderPid > 0 || m_filterPid > 0) usleep(20000);
  }
  if (m_pump.joinable()) m_pump.join();
  if (bCanceled || papplJobIsCanceled(m_job)) return true;

  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_deviceError.empty()) {
    error = m_deviceError;
  } else if (m_nRenderStatus != 0) {
    error = "Ghostscript could not render the document (status " + std::to_string(m_nRenderStatus) + ")";
  } else if (m_nFilterStatus != 0) {
    error = "pwgfilter failed (status " + std::to_string(m_nFilterStatus) + ")";
    if (!m_filterError.empty()) error += ": " + m_filterError;
  } else if (!m_filterError.empty()) {
    error = m_filterError;
  } else {
    return true;
  }
  return false;
}
