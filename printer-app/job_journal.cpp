// Journal of jobs made and ended, for a restart after kill -9.
#include "job_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "control_characters.h"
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

namespace {

// name="value" as the state file writes it, the value on one line.
void AddOption(std::string& line, const char* pszName, const std::string& value) {
  line += std::string(" ") + pszName + "=\"";
  for (char c : WithoutControlCharacters(value)) {
    if (c == '\\' || c == '"') line += '\\';
    line += c;
  }
  line += '"';
}

// The job's line of the state file as PAPPL would write it for an ended job
// (without "Job").
std::string EndedJobOptions(pappl_job_t* job) {
  std::string line;
  const auto text = [](const char* psz) { return std::string(psz != nullptr ? psz : ""); };
  AddOption(line, "id", std::to_string(papplJobGetID(job)));
  AddOption(line, "name", text(papplJobGetName(job)));
  AddOption(line, "username", text(papplJobGetUsername(job)));
  AddOption(line, "format", text(papplJobGetFormat(job)));
  AddOption(line, "state", std::to_string(static_cast<int>(papplJobGetState(job))));
  AddOption(line, "state_reasons", std::to_string(static_cast<int>(papplJobGetReasons(job))));
  AddOption(line, "created", std::to_string(static_cast<long>(papplJobGetTimeCreated(job))));
  if (const time_t nTime = papplJobGetTimeProcessed(job)) AddOption(line, "processing", std::to_string(nTime));
  if (const time_t nTime = papplJobGetTimeCompleted(job)) AddOption(line, "completed", std::to_string(nTime));
  if (const int nDone = papplJobGetImpressionsCompleted(job)) AddOption(line, "imcompleted", std::to_string(nDone));
  return line;
}

}  // namespace

void JobJournal::Note(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event) {
  if (printer == nullptr || job == nullptr) return;
  // PAPPL's accessors of a job's ids, names, state, reasons and times take
  // no lock (PAPPL 1.3.1 job-accessors.c), so they are safe while PAPPL
  // holds the job's lock for this callback.
  const std::pair<int, int> ids{papplPrinterGetID(printer), papplJobGetID(job)};
  std::string line;
  if (event == PAPPL_EVENT_JOB_CREATED) {
    line = "made " + std::to_string(ids.first) + " " + std::to_string(ids.second) + "\n";
  } else if ((event & (PAPPL_EVENT_JOB_COMPLETED | PAPPL_EVENT_JOB_STATE_CHANGED)) != 0 &&
             papplJobGetState(job) >= IPP_JSTATE_CANCELED) {
    // A cancel of a printing job sends "completed" while the job still
    // prints; its end comes with the next event.
    line = "ended " + std::to_string(ids.first) + " " + std::to_string(ids.second) + EndedJobOptions(job) + "\n";
  } else {
    return;
  }
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_fd.IsOpen()) return;
  if (line[0] == 'e' && !m_ended.insert(ids).second) return;
  if (!qvposix::WriteAll(m_fd.Get(), line) || fdatasync(m_fd.Get()) != 0) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot write the job journal (job %d of printer %d): %s", ids.second,
             ids.first, std::strerror(errno));
    // No line cut short stays to join the next one.
    m_ended.erase(ids);
    if (ftruncate(m_fd.Get(), m_nSize) != 0) m_fd.Reset();
    return;
  }
  m_nSize += static_cast<long>(line.size());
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
      std::getline(words, end.options);
      cups_option_t* pOptions = nullptr;
      const int nOptions = cupsParseOptions(end.options.c_str(), 0, &pOptions);
      const char* pszState = cupsGetOption("state", nOptions, pOptions);
      end.nState = pszState != nullptr ? std::atoi(pszState) : 0;
      const char* pszId = cupsGetOption("id", nOptions, pOptions);
      const bool bValid = pszId != nullptr && std::atoi(pszId) == nJob && end.nState >= IPP_JSTATE_CANCELED &&
                          end.nState <= IPP_JSTATE_COMPLETED;
      cupsFreeOptions(nOptions, pOptions);
      if (!bValid) continue;
      contents.ends[{nPrinter, nJob}] = end;
    } else if (kind != "made") {
      continue;
    }
    int& nHighest = contents.highestJobIds[nPrinter];
    nHighest = std::max(nHighest, nJob);
  }
  return contents;
}
