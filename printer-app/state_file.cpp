// Saving the state file whole, and soon after the jobs change.
#include "state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "unique_fd.h"

namespace {

// The jobs of every printer as far as a restart needs them: ids, states,
// whether the document is in the spool, and the next job id.
std::string JobsSummary(pappl_system_t* system) {
  std::string summary;
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t* printer, void* pSummary) {
        std::string& text = *static_cast<std::string*>(pSummary);
        text += "printer " + std::to_string(papplPrinterGetID(printer)) + " next " +
                std::to_string(papplPrinterGetNextJobID(printer)) + " completed " +
                std::to_string(papplPrinterGetNumberOfCompletedJobs(printer)) + ":";
        papplPrinterIterateActiveJobs(
            printer,
            [](pappl_job_t* job, void* pText) {
              *static_cast<std::string*>(pText) += " " + std::to_string(papplJobGetID(job)) + "/" +
                                                    std::to_string(papplJobGetState(job)) +
                                                    (papplJobGetFilename(job) != nullptr ? "/file" : "");
            },
            pSummary, 1, 0);
        text += "\n";
      },
      &summary);
  return summary;
}

// Saves when the jobs changed since the last save (a timer callback).
bool SaveAfterJobChanges(pappl_system_t* system, void* pSaving) {
  StateSaving& saving = *static_cast<StateSaving*>(pSaving);
  if (JobsSummary(system) != saving.savedJobs) SaveStateFile(system, pSaving);
  return true;
}

}  // namespace

bool SaveStateFile(pappl_system_t* system, void* pSaving) {
  StateSaving& saving = *static_cast<StateSaving*>(pSaving);
  // The summary first: a change while PAPPL writes is saved the next time.
  const std::string jobs = JobsSummary(system);
  const std::string temp = saving.stateFile + ".new";
  unlink(temp.c_str());
  {
    // Made here with its mode: PAPPL opens the file it writes with the
    // process's umask.
    qvposix::UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.IsOpen()) {
      papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot create '%s'.", temp.c_str());
      return false;
    }
  }
  if (!papplSystemSaveState(system, temp.c_str())) {
    unlink(temp.c_str());
    return false;
  }
  {
    qvposix::UniqueFd fd(open(temp.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.IsOpen()) fsync(fd.Get());
  }
  if (rename(temp.c_str(), saving.stateFile.c_str()) != 0) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot replace '%s'.", saving.stateFile.c_str());
    unlink(temp.c_str());
    return false;
  }
  saving.savedJobs = jobs;
  return true;
}

void KeepStateCurrent(pappl_system_t* system, StateSaving& saving) {
  papplSystemSetSaveCallback(system, SaveStateFile, &saving);
  papplSystemAddTimerCallback(system, 0, 1, SaveAfterJobChanges, &saving);
}
