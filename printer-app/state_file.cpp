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
#include "fd_io.h"
#include "printer_defaults.h"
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
      system, [](pappl_printer_t* printer, void* pIds) {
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

// The jobs of every printer as far as a restart needs them: ids, states,
// whether the document is in the spool, and the next job id.
// Each printer is looked at with the system's lock let go: a printer's
// lock taken inside the system's meets PAPPL's busy refusal, which takes
// them the other way round (busy_deadlock.h).
std::string JobsSummary(pappl_system_t* system) {
  std::string summary;
  for (int nId : PrinterIds(system)) {
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, nId, nullptr);
    if (printer == nullptr) continue;
    summary += "printer " + std::to_string(nId) + " next " + std::to_string(papplPrinterGetNextJobID(printer)) +
               " completed " + std::to_string(papplPrinterGetNumberOfCompletedJobs(printer)) + ":";
    papplPrinterIterateActiveJobs(
        printer,
        [](pappl_job_t* job, void* pText) {
          *static_cast<std::string*>(pText) += " " + std::to_string(papplJobGetID(job)) + "/" +
                                                std::to_string(papplJobGetState(job)) +
                                                (papplJobGetFilename(job) != nullptr ? "/file" : "");
        },
        &summary, 1, 0);
    summary += "\n";
  }
  return summary;
}

// Saves when the jobs changed since the last save (a timer callback).
bool SaveAfterJobChanges(pappl_system_t* system, void* pSaving) {
  StateSaving& saving = *static_cast<StateSaving*>(pSaving);
  if (JobsSummary(system) != saving.savedJobs) SaveStateFile(system, pSaving);
  return true;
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
  CleanSystem(system);
  const std::vector<int> ids = PrinterIds(system);
  for (int nId : ids) {
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, nId, nullptr);
    if (printer != nullptr && saving.pContext != nullptr) CleanPrinter(printer, *saving.pContext);
  }
  const std::vector<std::string> quoted = QuotedValuesToClean(system, ids);
  // The summary first: a change while PAPPL writes is saved the next time.
  const std::string jobs = JobsSummary(system);

  // A new file of mode 0600: PAPPL truncates it and keeps its mode.
  const std::string temp = saving.stateFile + ".new";
  unlink(temp.c_str());
  qvposix::UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.IsOpen()) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot create '%s': %s", temp.c_str(), std::strerror(errno));
    return false;
  }
  bool bOk = saving.pContext != nullptr ? SaveStateClearOfRefusals(system, temp.c_str(), *saving.pContext)
                                        : papplSystemSaveState(system, temp.c_str());
  if (bOk && !quoted.empty()) {
    papplLog(system, PAPPL_LOGLEVEL_WARN, "Control characters in %d name(s) are saved as spaces.",
             static_cast<int>(quoted.size()));
    qvposix::UniqueFd in(open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::string text;
    bOk = in.IsOpen() && qvposix::ReadAll(in.Get(), text) &&
          qvposix::WriteWholeFile(temp.c_str(), CleanQuotedValues(std::move(text), quoted), 0600);
  }
  bOk = bOk && fsync(fd.Get()) == 0 && rename(temp.c_str(), saving.stateFile.c_str()) == 0;
  if (!bOk) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot save the state to '%s': %s", saving.stateFile.c_str(),
             std::strerror(errno));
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

void ProtectStateFile(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
    chmod(path.c_str(), info.st_mode & 0700);
  }
}
