// The state file saved, and old jobs cleaned out, clear of PAPPL's busy
// refusal.
#include "busy_deadlock.h"

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "app_context.h"

extern "C" void _papplSystemConfigChanged(pappl_system_t* system);

namespace {

// How often old jobs are cleaned out while jobs keep changing: before
// PAPPL's own timer fires, a minute after a job ended.
constexpr auto kCleanInterval = std::chrono::seconds(45);
// How long refusals under way get to end before the cleaning is left for
// the next save, and how often they are looked for.
constexpr auto kRefusalWait = std::chrono::seconds(2);
constexpr auto kRefusalCheck = std::chrono::milliseconds(5);
// How long a job may be held while its document comes.
constexpr std::chrono::seconds kReceiving(10);

struct SaveRun {
  pappl_system_t* system = nullptr;
  const char* pszStateFile = nullptr;
  std::vector<pappl_printer_t*> printers;
  size_t nNext = 0;    // the next printer to lock
  bool bDone = false;  // the state was saved (or saving failed)
  bool bSaved = false;
};

void CollectPrinter(pappl_printer_t* printer, void* pPrinters) {
  static_cast<std::vector<pappl_printer_t*>*>(pPrinters)->push_back(printer);
}

// The printers, read under the system's lock; no printer is locked while
// it is held.
std::vector<pappl_printer_t*> Printers(pappl_system_t* system) {
  std::vector<pappl_printer_t*> printers;
  papplSystemIteratePrinters(system, CollectPrinter, &printers);
  return printers;
}

void LockRemainingPrinters(SaveRun& run);

// PAPPL holds the printer's read lock while it calls back for a job.
void WhilePrinterLocked(pappl_job_t* job, void* pRun) {
  (void)job;
  LockRemainingPrinters(*static_cast<SaveRun*>(pRun));
}

// Takes the read lock of each printer from nNext on, one inside the other,
// and saves inside the last.  (PAPPL's locks are glibc's default read-write
// locks, which let a thread that reads take the read lock again.)  A
// printer without jobs gives no callback and so no lock; a refusal is of
// one of the printer's jobs, and the printer then has one.
void LockRemainingPrinters(SaveRun& run) {
  while (!run.bDone && run.nNext < run.printers.size()) {
    pappl_printer_t* printer = run.printers[run.nNext++];
    papplPrinterIterateAllJobs(printer, WhilePrinterLocked, &run, 1, 1);
  }
  if (!run.bDone) {
    run.bDone = true;
    run.bSaved = papplSystemSaveState(run.system, run.pszStateFile);
  }
}

// Notes a job whose document is still being received: PAPPL refuses a
// raster job, and aborts a job whose client stops sending, while the job is
// held (not by a job-hold-until of the client).  A job held longer than
// kReceiving is left out: one made by Create-Job whose document never came
// would otherwise keep the cleaning off for good.
void NoteReceived(pappl_job_t* job, void* pFound) {
  if (papplJobGetState(job) == IPP_JSTATE_HELD &&
      (papplJobGetReasons(job) & PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED) == 0 &&
      time(nullptr) - papplJobGetTimeCreated(job) <= kReceiving.count()) {
    *static_cast<bool*>(pFound) = true;
  }
}

bool DocumentReceived(const std::vector<pappl_printer_t*>& printers) {
  bool bFound = false;
  for (pappl_printer_t* printer : printers) papplPrinterIterateActiveJobs(printer, NoteReceived, &bFound, 1, 0);
  return bFound;
}

// Cleans out old jobs while no refusal can be under way (see the header).
void CleanJobs(pappl_system_t* system, const std::vector<pappl_printer_t*>& printers) {
  std::vector<int> limits;
  for (pappl_printer_t* printer : printers) {
    limits.push_back(papplPrinterGetMaxActiveJobs(printer));
    if (limits.back() != 1) papplPrinterSetMaxActiveJobs(printer, 1);
  }
  const auto deadline = std::chrono::steady_clock::now() + kRefusalWait;
  bool bReceiving = DocumentReceived(printers);
  while (bReceiving && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kRefusalCheck);
    bReceiving = DocumentReceived(printers);
  }
  if (bReceiving) {
    papplLog(system, PAPPL_LOGLEVEL_DEBUG, "Old jobs are cleaned out later: a document is still being received.");
  } else {
    papplLog(system, PAPPL_LOGLEVEL_DEBUG, "Cleaning out old jobs.");
    papplSystemCleanJobs(system);
  }
  for (size_t k = 0; k < printers.size(); ++k) {
    if (limits[k] != 1) papplPrinterSetMaxActiveJobs(printers[k], limits[k]);
  }
}

}  // namespace

bool SaveStateClearOfRefusals(pappl_system_t* system, const char* pszPath, const AppContext& context) {
  const std::vector<pappl_printer_t*> printers = Printers(system);
  const auto now = std::chrono::steady_clock::now();
  if (now - context.lastJobClean >= kCleanInterval) {
    context.lastJobClean = now;
    CleanJobs(system, printers);
  }
  SaveRun run;
  run.system = system;
  run.pszStateFile = pszPath;
  run.printers = printers;
  LockRemainingPrinters(run);
  return run.bSaved;
}

void AskMainLoopToSave(pappl_system_t* system) { _papplSystemConfigChanged(system); }
