// Saving the state file whole, private and clean, and soon after the jobs
// change.
#include "state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app_context.h"
#include "busy_deadlock.h"
#include "control_characters.h"
#include "crash_recovery.h"
#include "fd_io.h"
#include "job_order.h"
#include "missing_model.h"
#include "printer_defaults.h"
#include "state_save_check.h"
#include "unique_fd.h"

namespace {

// A text setting of PAPPL: its getter and setter.
template <typename Object>
struct TextSetting {
  char* (*pfnGet)(Object*, char*, size_t);
  void (*pfnSet)(Object*, const char*);
};

template <typename Object, size_t N>
void CleanTexts(Object* pObject, const TextSetting<Object> (&settings)[N]) {
  for (const TextSetting<Object>& setting : settings) {
    char szValue[1024];
    if (setting.pfnGet(pObject, szValue, sizeof szValue) != nullptr && HasControlCharacter(szValue)) {
      setting.pfnSet(pObject, WithoutControlCharacters(szValue).c_str());
    }
  }
}

void CleanContact(pappl_contact_t& contact, bool& bChanged) {
  for (char* pszField : {contact.name, contact.email, contact.telephone}) {
    if (!HasControlCharacter(pszField)) continue;
    const std::string clean = WithoutControlCharacters(pszField);
    std::strcpy(pszField, clean.c_str());
    bChanged = true;
  }
}

void CleanSystem(pappl_system_t* system) {
  static constexpr TextSetting<pappl_system_t> kSettings[] = {
      {papplSystemGetLocation, papplSystemSetLocation},
      {papplSystemGetGeoLocation, papplSystemSetGeoLocation},
      {papplSystemGetOrganization, papplSystemSetOrganization},
      {papplSystemGetOrganizationalUnit, papplSystemSetOrganizationalUnit},
      {papplSystemGetDNSSDName, papplSystemSetDNSSDName},
      {papplSystemGetAdminGroup, papplSystemSetAdminGroup},
      {papplSystemGetDefaultPrintGroup, papplSystemSetDefaultPrintGroup},
  };
  CleanTexts(system, kSettings);
  pappl_contact_t contact{};
  bool bChanged = false;
  if (papplSystemGetContact(system, &contact) != nullptr) CleanContact(contact, bChanged);
  if (bChanged) papplSystemSetContact(system, &contact);
}

void CleanPrinter(pappl_printer_t* printer, const AppContext& context) {
  static constexpr TextSetting<pappl_printer_t> kSettings[] = {
      {papplPrinterGetLocation, papplPrinterSetLocation},
      {papplPrinterGetGeoLocation, papplPrinterSetGeoLocation},
      {papplPrinterGetOrganization, papplPrinterSetOrganization},
      {papplPrinterGetOrganizationalUnit, papplPrinterSetOrganizationalUnit},
      {papplPrinterGetDNSSDName, papplPrinterSetDNSSDName},
      {papplPrinterGetPrintGroup, papplPrinterSetPrintGroup},
  };
  CleanTexts(printer, kSettings);
  pappl_contact_t contact{};
  bool bChanged = false;
  if (papplPrinterGetContact(printer, &contact) != nullptr) CleanContact(contact, bChanged);
  if (bChanged) papplPrinterSetContact(printer, &contact);
  if (const ModelInfo* pModel = FindModel(context, papplPrinterGetDriverName(printer))) {
    ResetInvalidVendorDefaults(printer, *pModel);
  }
}

// The ids of the printers, so that each is changed without the system's
// lock held.
std::vector<int> PrinterIds(pappl_system_t* system) {
  std::vector<int> ids;
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t* printer, void* pIds) {
        static_cast<std::vector<int>*>(pIds)->push_back(papplPrinterGetID(printer));
      },
      &ids);
  return ids;
}

// The values PAPPL writes between quotes that have a control character:
// printer names and device IDs, job names, owners and formats.
void AddIfControl(std::vector<std::string>& values, const char* pszValue) {
  if (pszValue != nullptr && HasControlCharacter(pszValue)) values.emplace_back(pszValue);
}

std::vector<std::string> QuotedValuesToClean(pappl_system_t* system, const std::vector<int>& ids) {
  std::vector<std::string> values;
  for (int nId : ids) {
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, nId, nullptr);
    if (printer == nullptr) continue;
    AddIfControl(values, papplPrinterGetName(printer));
    AddIfControl(values, papplPrinterGetDeviceID(printer));
    papplPrinterIterateAllJobs(
        printer,
        [](pappl_job_t* job, void* pValues) {
          std::vector<std::string>& jobValues = *static_cast<std::vector<std::string>*>(pValues);
          AddIfControl(jobValues, papplJobGetName(job));
          AddIfControl(jobValues, papplJobGetUsername(job));
          AddIfControl(jobValues, papplJobGetFormat(job));
        },
        &values, 1, 0);
  }
  return values;
}

// value as PAPPL writes it between quotes: '\' and '"' escaped.
std::string Quoted(const std::string& value) {
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Asks the main loop for a save after job events, and every second while
// jobs of this run are unfinished (a timer callback).  It runs with the
// system read-locked and so takes no printer lock (busy_deadlock.h).
bool SaveAfterJobChanges(pappl_system_t* system, void* pSaving) {
  StateSaving& saving = *static_cast<StateSaving*>(pSaving);
  const std::lock_guard<std::mutex> lock(saving.mutex);
  if (saving.nJobEvents != saving.nJobEventsSeen || !saving.unfinishedJobs.empty() || saving.bStartQueuedJobs ||
      (saving.pOrder != nullptr && saving.pOrder->HasHeld())) {
    saving.nJobEventsSeen = saving.nJobEvents;
    AskMainLoopToSave(system);
  }
  return true;
}

// Makes a rename in the folder of path last through a power cut.
void SyncFolderOf(const std::string& path) {
  const size_t nSlash = path.rfind('/');
  const std::string dir = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : path.substr(0, nSlash);
  qvposix::UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.IsOpen()) fsync(fd.Get());
}

// The whole text of a file, or "" when it cannot be read.
std::string FileText(const std::string& path) {
  std::string text;
  qvposix::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.IsOpen() || !qvposix::ReadAll(fd.Get(), text)) text.clear();
  return text;
}

}  // namespace

std::string CleanQuotedValues(std::string text, const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    const std::string from = Quoted(value), to = Quoted(WithoutControlCharacters(value));
    for (size_t nAt = text.find(from); nAt != std::string::npos; nAt = text.find(from, nAt + to.size())) {
      text.replace(nAt, from.size(), to);
    }
  }
  return text;
}

bool SaveStateFile(pappl_system_t* system, void* pSaving) {
  StateSaving& saving = *static_cast<StateSaving*>(pSaving);
  if (saving.bStartQueuedJobs.exchange(false)) StartQueuedJobs(system);
  if (saving.pOrder != nullptr) saving.pOrder->Tick(system);
  CleanSystem(system);
  const std::vector<int> ids = PrinterIds(system);
  for (int nId : ids) {
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, nId, nullptr);
    if (printer != nullptr && saving.pContext != nullptr) CleanPrinter(printer, *saving.pContext);
  }
  const std::vector<std::string> quoted = QuotedValuesToClean(system, ids);
  const long nJournal = saving.journal.Size();

  // A new file of mode 0600: PAPPL truncates it and keeps its mode.
  const std::string temp = saving.stateFile + ".new";
  unlink(temp.c_str());
  qvposix::UniqueFd fd(open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.IsOpen()) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot save the state: cannot create '%s': %s", temp.c_str(),
             std::strerror(errno));
    return false;
  }
  KeptJobAttributes kept(saving.spoolDir);
  const StateObjects before = StateObjectsOf(system);
  bool bOk = saving.pContext != nullptr ? SaveStateClearOfRefusals(system, temp.c_str(), *saving.pContext)
                                        : papplSystemSaveState(system, temp.c_str());
  const StateObjects after = StateObjectsOf(system);
  std::string text, error;
  if (!bOk) {
    error = "PAPPL could not write it";
  } else if (!qvposix::ReadAll(fd.Get(), text)) {
    bOk = false;
    error = std::string("cannot read it back: ") + std::strerror(errno);
  } else {
    bOk = StateTextWhole(text, before, after, error);
  }
  if (bOk) {
    if (!quoted.empty()) {
      papplLog(system, PAPPL_LOGLEVEL_WARN, "Control characters in %d name(s) are saved as spaces.",
               static_cast<int>(quoted.size()));
    }
    std::string clean = CleanQuotedValues(text, quoted);
    if (saving.pContext != nullptr) clean = KeepMissingModelSettings(std::move(clean), saving.pContext->missingModels);
    // Saves asked for while jobs run mostly write what the file holds.
    if (clean == FileText(saving.stateFile)) {
      unlink(temp.c_str());
      kept.Settle(true);
      saving.journal.DropSaved(nJournal);
      return true;
    }
    if (clean != text) {
      bOk = ftruncate(fd.Get(), 0) == 0 && lseek(fd.Get(), 0, SEEK_SET) == 0 && qvposix::WriteAll(fd.Get(), clean);
      if (!bOk) error = std::strerror(errno);
    }
  }
  if (bOk && (fsync(fd.Get()) != 0 || !fd.Close() || rename(temp.c_str(), saving.stateFile.c_str()) != 0)) {
    bOk = false;
    error = std::strerror(errno);
  }
  if (!bOk) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot save the state to '%s' (%s); the state saved before is kept.",
             saving.stateFile.c_str(), error.c_str());
    unlink(temp.c_str());
    return false;
  }
  SyncFolderOf(saving.stateFile);
  kept.Settle(true);
  saving.journal.DropSaved(nJournal);
  return true;
}

void NoteJobEvent(StateSaving& saving, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event) {
  if ((event & PAPPL_EVENT_JOB_ALL) == 0) return;
  const std::lock_guard<std::mutex> lock(saving.mutex);
  ++saving.nJobEvents;
  if (printer == nullptr || job == nullptr) return;
  const std::pair<int, int> ids{papplPrinterGetID(printer), papplJobGetID(job)};
  if (event == PAPPL_EVENT_JOB_CREATED) saving.unfinishedJobs.insert(ids);
  if (event == PAPPL_EVENT_JOB_COMPLETED) saving.unfinishedJobs.erase(ids);
}

void KeepStateCurrent(pappl_system_t* system, StateSaving& saving) {
  papplSystemSetSaveCallback(system, SaveStateFile, &saving);
  papplSystemAddTimerCallback(system, 0, 1, SaveAfterJobChanges, &saving);
}

void ProtectStateFile(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
    chmod(path.c_str(), info.st_mode & 0700);
  }
}
