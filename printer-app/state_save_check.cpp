// Checking PAPPL's state saving, and keeping the jobs' attributes files.
#include "state_save_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "unique_fd.h"

namespace {

// Guards a save of the state from both sides. StateObjectsOf counts printers and jobs before and
// after the save, and StateTextWhole measures the written text against both counts. Meanwhile a
// KeptJobAttributes, built before the save, holds the old attributes files under a second name
// until Settle drops them or renames them back. RestoreKeptJobAttributes does the same for files
// still aside at start.
constexpr const char* kKeptSuffix = ".kept";

// Whether name is an attributes file of PAPPL's spool,
// "p<printer>j<job>-<name>.ipp".
bool IsAttributesFile(const std::string& name) {
  // "p3j12-photo.ipp" gives 3 and 12 and passes; the same name with ".kept" fails the ending test,
  // so a file already aside is not moved twice.
  int nPrinter = 0, nJob = 0;
  return name.size() > 4 && name.ends_with(".ipp") && std::sscanf(name.c_str(), "p%dj%d-", &nPrinter, &nJob) == 2;
}

// Returns the names without pszSuffix, and none when the directory cannot be opened. The list is
// complete before a caller renames anything, so no rename disturbs readdir.
std::vector<std::string> AttributesFiles(const std::string& dir, const char* pszSuffix) {
  std::vector<std::string> names;
  if (DIR* pDir = opendir(dir.c_str())) {
    while (const dirent* pEntry = readdir(pDir)) {
      std::string name = pEntry->d_name;
      if (!name.ends_with(pszSuffix)) continue;
      if (*pszSuffix != '\0') name.resize(name.size() - std::strlen(pszSuffix));
      if (IsAttributesFile(name)) names.push_back(name);
    }
    closedir(pDir);
  }
  return names;
}

// Whether the file at path reads as a whole IPP message.
bool ReadsWhole(const std::string& path) {
  qvposix::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.IsOpen()) return false;
  ipp_t* pAttrs = ippNew();
  // The reader reaches IPP_STATE_DATA only at the end-of-attributes tag, so an empty or cut-off
  // file does not count.
  const bool bWhole = ippReadFile(fd.Get(), pAttrs) == IPP_STATE_DATA;
  ippDelete(pAttrs);
  return bWhole;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The id in a "<Printer …>" line.
int PrinterIdOf(const std::string& line) {
  const size_t nAt = line.find(" id=\"");
  // The 5 skips ' id="', and atoi stops at the closing quote. 0 stands for no id, which
  // StateTextWhole takes as outside a printer's section.
  return nAt == std::string::npos ? 0 : std::atoi(line.c_str() + nAt + 5);
}

}  // namespace

StateObjects StateObjectsOf(pappl_system_t* system) {
  std::vector<pappl_printer_t*> printers;
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t* printer, void* pPrinters) {
        static_cast<std::vector<pappl_printer_t*>*>(pPrinters)->push_back(printer);
      },
      &printers);
  StateObjects objects;
  // Read after the iteration has returned, so the callback takes no printer's lock.
  for (pappl_printer_t* printer : printers) objects[papplPrinterGetID(printer)] = papplPrinterGetNumberOfJobs(printer);
  return objects;
}

bool StateTextWhole(const std::string& text, const StateObjects& before, const StateObjects& after,
                    std::string& error) {
  std::map<int, int> written;  // printer id -> job lines
  std::istringstream lines(text);
  std::string line, last;
  bool bUuid = false;
  int nPrinter = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("UUID ", 0) == 0 && nPrinter == 0) bUuid = true;
    if (line.rfind("<Printer ", 0) == 0) {
      nPrinter = PrinterIdOf(line);
      written.emplace(nPrinter, 0);
    } else if (line == "</Printer>") {
      nPrinter = 0;
    } else if (line.rfind("Job ", 0) == 0 && nPrinter != 0) {
      ++written[nPrinter];
    }
    last = line;
  }
  // getline yields an unterminated last line like any other, hence the separate test for the final
  // newline.
  const bool bEnds = !text.empty() && text.back() == '\n' &&
                     (written.empty() ? bUuid && last.rfind("UUID ", 0) == 0 : last == "</Printer>" && nPrinter == 0);
  if (!bEnds) {
    error = "the file was written cut short (" + std::to_string(text.size()) + " bytes); is the disk full?";
    return false;
  }
  for (const auto& [nId, nJobs] : before) {
    const auto later = after.find(nId);
    if (later == after.end()) continue;  // deleted during the save
    const auto found = written.find(nId);
    if (found == written.end()) {
      error = "printer " + std::to_string(nId) + " is missing from the file";
      return false;
    }
    // Jobs may come or go during the save: with 5 before and 3 after, or 3 before and 5 after, 3
    // lines are enough.
    if (found->second < std::min(nJobs, later->second)) {
      error = "jobs of printer " + std::to_string(nId) + " are missing from the file (" +
              std::to_string(found->second) + " of " + std::to_string(std::min(nJobs, later->second)) +
              "); is the disk full?";
      return false;
    }
  }
  return true;
}

KeptJobAttributes::KeptJobAttributes(std::string spoolDir) : m_spoolDir(std::move(spoolDir)) {
  for (const std::string& name : AttributesFiles(m_spoolDir, "")) {
    const std::string path = m_spoolDir + "/" + name;
    // Only names really moved are noted, so Settle leaves the others alone.
    if (rename(path.c_str(), (path + kKeptSuffix).c_str()) == 0) m_names.push_back(name);
  }
}

void KeptJobAttributes::Settle(bool bSaved) {
  for (const std::string& name : m_names) {
    const std::string path = m_spoolDir + "/" + name, kept = path + kKeptSuffix;
    if (bSaved && (!Exists(path) || ReadsWhole(path))) {
      unlink(kept.c_str());
    } else {
      // The rename replaces a cut-short new file in one step.
      rename(kept.c_str(), path.c_str());
    }
  }
  // The destructor calls Settle(false); the empty list leaves it nothing to do.
  m_names.clear();
}

void RestoreKeptJobAttributes(const std::string& spoolDir) {
  for (const std::string& name : AttributesFiles(spoolDir, kKeptSuffix)) {
    const std::string path = spoolDir + "/" + name, kept = path + kKeptSuffix;
    // Unlike in Settle, a missing file brings the kept one back, as nothing here tells whether the
    // save succeeded.
    if (Exists(path) && ReadsWhole(path)) {
      unlink(kept.c_str());
    } else {
      rename(kept.c_str(), path.c_str());
    }
  }
}
