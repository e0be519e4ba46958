// Starting again after a crash: the state file, the spool, the queue.
#include "crash_recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "fd_io.h"
#include "state_file.h"

namespace {

constexpr const char* kMarkName = "printing";
constexpr const char* kAbortedMessage = "The printer application stopped during this job; it was not printed whole.";

// The names of a directory's entries, without "." and "..".
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* pDir = opendir(dir.c_str())) {
    while (const dirent* pEntry = readdir(pDir)) {
      if (std::strcmp(pEntry->d_name, ".") != 0 && std::strcmp(pEntry->d_name, "..") != 0) {
        names.push_back(pEntry->d_name);
      }
    }
    closedir(pDir);
  }
  return names;
}

// A job file of PAPPL's spool, "p<printer>j<job>-<name>.<ext>".
bool ParseSpoolName(const std::string& name, JobRef& job) {
  int nUsed = 0;
  return std::sscanf(name.c_str(), "p%dj%d-%n", &job.nPrinterId, &job.nJobId, &nUsed) == 2 && nUsed > 0 &&
         job.nPrinterId > 0 && job.nJobId > 0;
}

// The options of a state file line, as PAPPL reads them.
struct Options {
  int nCount = 0;
  cups_option_t* pOptions = nullptr;
  explicit Options(const std::string& text) { nCount = cupsParseOptions(text.c_str(), 0, &pOptions); }
  ~Options() { cupsFreeOptions(nCount, pOptions); }
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;
  const char* Get(const char* pszName) const { return cupsGetOption(pszName, nCount, pOptions); }
  int Number(const char* pszName) const {
    const char* pszValue = Get(pszName);
    return pszValue != nullptr ? std::atoi(pszValue) : 0;
  }
  void Set(const char* pszName, const std::string& value) {
    nCount = cupsAddOption(pszName, value.c_str(), nCount, &pOptions);
  }
  void Remove(const char* pszName) { nCount = cupsRemoveOption(pszName, nCount, &pOptions); }
  // The line again, in the form PAPPL writes: name="value", with '\' and
  // '"' escaped.
  std::string Line(const char* pszKeyword) const {
    std::string line = pszKeyword;
    for (int k = 0; k < nCount; ++k) {
      line += std::string(" ") + pOptions[k].name + "=\"";
      for (const char* p = pOptions[k].value; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '"') line += '\\';
        line += *p;
      }
      line += '"';
    }
    return line;
  }
};

// What becomes of a job line of the state file: nothing (false), or the
// line rewritten, with the job in recovery.aborted when it ends aborted.
bool RecoverJobLine(std::string& line, int nPrinterId, const std::string& spoolDir, Recovery& recovery) {
  Options job(line.substr(4));
  const JobRef ref{nPrinterId, job.Number("id")};
  const int nState = job.Get("state") != nullptr ? job.Number("state") : IPP_JSTATE_HELD;
  const auto journalEnd = recovery.journal.ends.find({ref.nPrinterId, ref.nJobId});
  if (nState < IPP_JSTATE_CANCELED && journalEnd != recovery.journal.ends.end()) {
    // It ended after the last save: it keeps the end it had.
    const char* pszFile = job.Get("filename");
    if (pszFile != nullptr && std::string(pszFile).rfind(spoolDir + "/", 0) == 0) unlink(pszFile);
    line = "Job" + journalEnd->second.options;
    return true;
  }
  const bool bMarked = std::find(recovery.printing.begin(), recovery.printing.end(), ref) != recovery.printing.end();
  if (!bMarked && nState != IPP_JSTATE_PROCESSING) return false;
  const char* pszFile = job.Get("filename");
  struct stat info;
  const bool bDocument = pszFile != nullptr && stat(pszFile, &info) == 0;
  if (!bMarked && bDocument) {
    // PAPPL had started it, but it was waiting for its turn: it prints.
    job.Set("state", std::to_string(IPP_JSTATE_PENDING));
  } else {
    // It printed in part, or its pages came from the client as they
    // printed: it cannot be printed again.
    if (bDocument && std::string(pszFile).rfind(spoolDir + "/", 0) == 0) unlink(pszFile);
    job.Remove("filename");
    job.Set("state", std::to_string(IPP_JSTATE_ABORTED));
    const int nReasons = (job.Number("state_reasons") & ~(PAPPL_JREASON_JOB_PRINTING | PAPPL_JREASON_JOB_QUEUED)) |
                         PAPPL_JREASON_ABORTED_BY_SYSTEM;
    job.Set("state_reasons", std::to_string(nReasons));
    job.Set("completed", std::to_string(static_cast<long>(std::time(nullptr))));
    recovery.aborted.push_back(ref);
  }
  line = job.Line("Job");
  return true;
}

// Writes text to path through a new file beside it (mode 0600) and a
// rename.  False with errno set.
bool ReplaceFile(const std::string& path, const std::string& text) {
  const std::string temp = path + ".new";
  unlink(temp.c_str());
  if (!qvposix::WriteWholeFile(temp.c_str(), text, 0600)) return false;
  return rename(temp.c_str(), path.c_str()) == 0;
}

// The highest job id of a printer that any job, mark or spool file shows.
void NoteJobId(std::map<int, int>& highest, const JobRef& job) {
  int& nHighest = highest[job.nPrinterId];
  nHighest = std::max(nHighest, job.nJobId);
}

}  // namespace

bool MarkJobPrinting(const std::string& jobDir, pappl_job_t* job, std::string& error) {
  const std::string text =
      std::to_string(papplPrinterGetID(papplJobGetPrinter(job))) + " " + std::to_string(papplJobGetID(job)) + "\n";
  if (qvposix::WriteWholeFile((jobDir + "/" + kMarkName).c_str(), text, 0600)) return true;
  error = std::string("cannot mark the job as printing: ") + std::strerror(errno);
  return false;
}

std::vector<JobRef> FindPrintingMarks(const std::string& workDir) {
  std::vector<JobRef> jobs;
  for (const std::string& name : Entries(workDir)) {
    std::ifstream in(workDir + "/" + name + "/" + kMarkName);
    JobRef job;
    if (in >> job.nPrinterId >> job.nJobId && job.nPrinterId > 0 && job.nJobId > 0) jobs.push_back(job);
  }
  return jobs;
}

void RecoverStateFile(const std::string& stateFile, const std::string& spoolDir, Recovery& recovery) {
  std::ifstream in(stateFile);
  if (!in) return;  // no state yet
  std::string text, line;
  bool bChanged = false;
  int nPrinterId = 0;
  std::set<int> jobIds;  // of the printer's section
  while (std::getline(in, line)) {
    if (line.rfind("<Printer ", 0) == 0) {
      std::string value = line.substr(9);
      if (!value.empty() && value.back() == '>') value.pop_back();
      nPrinterId = Options(value).Number("id");
      jobIds.clear();
    } else if (line.rfind("</Printer>", 0) == 0) {
      // Jobs that were made and ended after the last save.
      for (const auto& [ids, end] : recovery.journal.ends) {
        if (ids.first != nPrinterId || jobIds.count(ids.second) != 0) continue;
        text += "Job" + end.options + "\n";
        bChanged = true;
      }
      nPrinterId = 0;
    } else if (line.rfind("Job ", 0) == 0 && nPrinterId > 0) {
      jobIds.insert(Options(line.substr(4)).Number("id"));
      bChanged |= RecoverJobLine(line, nPrinterId, spoolDir, recovery);
    }
    text += line + "\n";
  }
  if (in.bad()) {
    std::fprintf(stderr, "qv-printer-app: cannot read %s: %s\n", stateFile.c_str(), std::strerror(errno));
    return;
  }
  if (bChanged && !ReplaceFile(stateFile, text)) {
    std::fprintf(stderr, "qv-printer-app: cannot rewrite %s: %s\n", stateFile.c_str(), std::strerror(errno));
  }
}

void FinishRecovery(pappl_system_t* system, const std::string& spoolDir, const Recovery& recovery,
                    StateSaving& saving) {
  for (const JobRef& ref : recovery.aborted) {
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, ref.nPrinterId, nullptr);
    if (pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, ref.nJobId) : nullptr) {
      papplJobSetMessage(job, "%s", kAbortedMessage);
      papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", kAbortedMessage);
    }
  }

  // Every job id in use or left behind, and the documents the jobs keep.
  struct Seen {
    std::map<int, int> highest;
    std::set<std::string> documents;
  } seen;
  for (const JobRef& ref : recovery.printing) NoteJobId(seen.highest, ref);
  for (const auto& [nPrinterId, nJobId] : recovery.journal.highestJobIds) NoteJobId(seen.highest, {nPrinterId, nJobId});
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t* printer, void* pSeen) {
        papplPrinterIterateAllJobs(
            printer,
            [](pappl_job_t* job, void* pData) {
              Seen& seen = *static_cast<Seen*>(pData);
              NoteJobId(seen.highest, {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)});
              if (const char* pszFile = papplJobGetFilename(job)) seen.documents.insert(pszFile);
            },
            pSeen, 1, 0);
      },
      &seen);
  for (const std::string& name : Entries(spoolDir)) {
    JobRef ref;
    if (!ParseSpoolName(name, ref)) continue;
    NoteJobId(seen.highest, ref);
    const std::string path = spoolDir + "/" + name;
    // A document no job knows: the state was last saved before its job.
    if (!name.ends_with(".ipp") && seen.documents.count(path) == 0) unlink(path.c_str());
  }
  for (const auto& [nPrinterId, nHighest] : seen.highest) {
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, nPrinterId, nullptr);
    if (printer != nullptr && papplPrinterGetNextJobID(printer) <= nHighest) {
      papplPrinterSetNextJobID(printer, nHighest + 1);
    }
  }

  saving.bStartQueuedJobs = true;
}

void StartQueuedJobs(pappl_system_t* system) {
  std::vector<pappl_printer_t*> printers;
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t* printer, void* pPrinters) {
        static_cast<std::vector<pappl_printer_t*>*>(pPrinters)->push_back(printer);
      },
      &printers);
  for (pappl_printer_t* printer : printers) {
    if (papplPrinterGetNumberOfActiveJobs(printer) > 0 && papplPrinterGetState(printer) == IPP_PSTATE_IDLE) {
      papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Starting the jobs queued before the server started.");
      papplPrinterResume(printer);
    }
  }
}
