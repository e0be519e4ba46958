// Journal of jobs made and ended, for a restart after kill -9.
#include "job_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fd_io.h"

namespace {

constexpr off_t kReserveBytes = 256 * 1024;

}  // namespace

bool JobJournal::Open(const std::string& path, std::string& error) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_fd.Reset(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!m_fd.IsOpen()) {
    error = "cannot open the job journal '" + path + "': " + std::strerror(errno);
    return false;
  }
  struct stat info;
  m_nSize = fstat(m_fd.Get(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
  Reserve();
  return true;
}

void JobJournal::Note(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event) {
  if (printer == nullptr || job == nullptr) return;
  // PAPPL's accessors of ids and of a job's state, reasons and times take no
  // lock (PAPPL 1.3.1 job-accessors.c), so they are safe while PAPPL holds
  // the job's lock for this callback.
  const std::pair<int, int> ids{papplPrinterGetID(printer), papplJobGetID(job)};
  char szLine[160];
  if (event == PAPPL_EVENT_JOB_CREATED) {
    std::snprintf(szLine, sizeof szLine, "made %d %d\n", ids.first, ids.second);
  } else if ((event & (PAPPL_EVENT_JOB_COMPLETED | PAPPL_EVENT_JOB_STATE_CHANGED)) != 0 &&
             papplJobGetState(job) >= IPP_JSTATE_CANCELED) {
    // A cancel of a printing job sends "completed" while the job still
    // prints; its end comes with the next event.
    std::snprintf(szLine, sizeof szLine, "ended %d %d %d %d %ld %d\n", ids.first, ids.second,
                  static_cast<int>(papplJobGetState(job)), static_cast<int>(papplJobGetReasons(job)),
                  static_cast<long>(papplJobGetTimeCompleted(job)), papplJobGetImpressionsCompleted(job));
  } else {
    return;
  }
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_fd.IsOpen()) return;
  if (szLine[0] == 'e' && !m_ended.insert(ids).second) return;
  const size_t nLength = std::strlen(szLine);
  if (!qvposix::WriteAll(m_fd.Get(), szLine, nLength) || fdatasync(m_fd.Get()) != 0) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot write the job journal (job %d of printer %d): %s", ids.second,
             ids.first, std::strerror(errno));
    // No line cut short stays to join the next one.
    m_ended.erase(ids);
    if (ftruncate(m_fd.Get(), m_nSize) != 0) m_fd.Reset();
    return;
  }
  m_nSize += static_cast<long>(nLength);
}

void JobJournal::Reserve() {
  // Room for the lines of many jobs, taken while the disk has it: the lines
  // are written also when the disk has filled since.  Where the file system
  // cannot reserve, the lines take their room as they come.
  if (m_fd.IsOpen()) fallocate(m_fd.Get(), FALLOC_FL_KEEP_SIZE, m_nSize, kReserveBytes);
}

long JobJournal::Size() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_nSize;
}

void JobJournal::DropSaved(long nSize) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_fd.IsOpen() || m_nSize != nSize || nSize == 0) return;
  if (ftruncate(m_fd.Get(), 0) == 0) {
    m_nSize = 0;
    m_ended.clear();
    Reserve();
  }
}

JournalContents ReadJobJournal(const std::string& path) {
  JournalContents contents;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    int nPrinter = 0, nJob = 0;
    if (!(words >> kind >> nPrinter >> nJob) || nPrinter <= 0 || nJob <= 0) continue;
    if (kind == "ended") {
      JournalEnd end;
      if (!(words >> end.nState >> end.nReasons >> end.nCompleted >> end.nImpressionsCompleted) ||
          end.nState < IPP_JSTATE_CANCELED || end.nState > IPP_JSTATE_COMPLETED) {
        continue;
      }
      contents.ends[{nPrinter, nJob}] = end;
    } else if (kind != "made") {
      continue;
    }
    int& nHighest = contents.highestJobIds[nPrinter];
    nHighest = std::max(nHighest, nJob);
  }
  return contents;
}
