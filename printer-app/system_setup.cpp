// Setting up the system object: options, folders, drivers, filters, state.
#include "system_setup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "access_options.h"
#include "app_context.h"
#include "busy_deadlock.h"
#include "crash_recovery.h"
#include "cups_array_index.h"
#include "document_job.h"
#include "driver.h"
#include "driver_defaults_hook.h"
#include "file_device.h"
#include "host_header.h"
#include "image_job.h"
#include "ipp_add_integer.h"
#include "ipp_read_limits.h"
#include "job_journal.h"
#include "job_second_start.h"
#include "log_secrets.h"
#include "missing_model.h"
#include "raster_second_start.h"
#include "state_file.h"
#include "state_save_check.h"
#include "strings_file.h"
#include "web_add_printer.h"
#include "web_media_labels.h"

namespace {

constexpr const char* kAppName = "qv-printer-app";

const char* Option(const char* pszName, int nOptions, cups_option_t* pOptions) {
  return cupsGetOption(pszName, nOptions, pOptions);
}

// A whole-number option from 0 to nMax into nValue (kept when the option
// is absent).  False, with a message, for any other value.
bool NumberOption(const char* pszName, long nMax, int nOptions, cups_option_t* pOptions, int& nValue) {
  const char* pszValue = Option(pszName, nOptions, pOptions);
  if (pszValue == nullptr) return true;
  char* pszEnd = nullptr;
  const long nNumber = std::strtol(pszValue, &pszEnd, 10);
  if (*pszValue == '\0' || *pszEnd != '\0' || nNumber < 0 || nNumber > nMax) {
    std::fprintf(stderr, "%s: bad %s value \"%s\"\n", kAppName, pszName, pszValue);
    return false;
  }
  nValue = static_cast<int>(nNumber);
  return true;
}

// The log level named by the log-level option (warn when there is none).
// False, with a message, for a word that names no level.
bool LogLevel(const char* pszValue, pappl_loglevel_t& level) {
  static constexpr struct {
    const char* pszName;
    pappl_loglevel_t level;
  } kLevels[] = {{"fatal", PAPPL_LOGLEVEL_FATAL},
                 {"error", PAPPL_LOGLEVEL_ERROR},
                 {"warn", PAPPL_LOGLEVEL_WARN},
                 {"info", PAPPL_LOGLEVEL_INFO},
                 {"debug", PAPPL_LOGLEVEL_DEBUG}};
  level = PAPPL_LOGLEVEL_WARN;
  if (pszValue == nullptr) return true;
  for (const auto& entry : kLevels) {
    if (std::strcmp(pszValue, entry.pszName) == 0) {
      level = entry.level;
      return true;
    }
  }
  std::fprintf(stderr, "%s: unknown log-level \"%s\" (fatal, error, warn, info or debug)\n", kAppName, pszValue);
  return false;
}

// The server options of the server-options list.  False, with a message,
// for a word that names none.
bool ServerOptions(const char* pszValue, pappl_soptions_t& options) {
  options = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
  if (pszValue == nullptr) return true;
  static constexpr struct {
    const char* pszName;
    pappl_soptions_t add, remove;
  } kWords[] = {
      {"none", 0, ~0u},
      {"no-multi-queue", 0, PAPPL_SOPTIONS_MULTI_QUEUE},
      {"no-web-interface", 0, PAPPL_SOPTIONS_WEB_INTERFACE},
      {"web-log", PAPPL_SOPTIONS_WEB_LOG, 0},
      {"web-network", PAPPL_SOPTIONS_WEB_NETWORK, 0},
      {"web-remote", PAPPL_SOPTIONS_WEB_REMOTE, 0},
      {"web-security", PAPPL_SOPTIONS_WEB_SECURITY, 0},
      {"no-tls", PAPPL_SOPTIONS_NO_TLS, 0},
  };
  std::string list = pszValue;
  for (size_t nStart = 0; nStart <= list.size();) {
    size_t nEnd = list.find(',', nStart);
    if (nEnd == std::string::npos) nEnd = list.size();
    const std::string word = list.substr(nStart, nEnd - nStart);
    bool bKnown = false;
    for (const auto& entry : kWords) {
      if (word == entry.pszName) {
        options = (options & ~entry.remove) | entry.add;
        bKnown = true;
      }
    }
    if (!bKnown) {
      std::fprintf(stderr,
                   "%s: unknown server-options word \"%s\" (none, no-multi-queue, no-web-interface, web-log, "
                   "web-network, web-remote, web-security, no-tls)\n",
                   kAppName, word.c_str());
      return false;
    }
    nStart = nEnd + 1;
  }
  return true;
}

// Makes a folder and the folders above it that are missing (mode 0700).
void MakeFolders(const std::string& dir) {
  for (size_t nSlash = dir.find('/', 1); nSlash != std::string::npos; nSlash = dir.find('/', nSlash + 1)) {
    mkdir(dir.substr(0, nSlash).c_str(), 0700);
  }
  mkdir(dir.c_str(), 0700);
}

// The folder that holds state and spool when the options name none, made
// when it does not exist yet.
std::string ConfigHome() {
  std::string dir;
  if (const char* pszXdg = std::getenv("XDG_CONFIG_HOME"); pszXdg != nullptr && *pszXdg != '\0') {
    dir = pszXdg;
  } else {
    const char* pszHome = std::getenv("HOME");
    dir = std::string(pszHome != nullptr && *pszHome != '\0' ? pszHome : "/tmp") + "/.config";
  }
  MakeFolders(dir);
  return dir;
}

// Removes a directory tree (the leftovers of per-job directories).
void RemoveTree(const std::string& path) {
  if (DIR* pDir = opendir(path.c_str())) {
    while (const dirent* pEntry = readdir(pDir)) {
      const std::string name = pEntry->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat info;
      if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        RemoveTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(pDir);
  }
  rmdir(path.c_str());
}

// Makes <spool>/jobs.  The server that holds the lock on <spool>/jobs.lock
// owns it; the first to take the lock removes what an earlier run left,
// after noting the jobs that run left printing.  The lock's descriptor
// stays open for the life of the process.  Returns whether this server
// owns the spool.
bool PrepareWorkDir(const std::string& spoolDir, std::string& workDir, std::vector<JobRef>& printing) {
  workDir = spoolDir + "/jobs";
  const std::string lockPath = spoolDir + "/jobs.lock";
  const int nLock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const bool bOwner = nLock >= 0 && flock(nLock, LOCK_EX | LOCK_NB) == 0;
  if (bOwner) {
    printing = FindPrintingMarks(workDir);
    RemoveTree(workDir);
  }
  mkdir(workDir.c_str(), 0700);
  return bOwner;
}

}  // namespace

pappl_system_t* SystemCallback(int nOptions, cups_option_t* pOptions, void* pContextData) {
  AppContext& context = *static_cast<AppContext*>(pContextData);
  const bool bRoot = getuid() == 0;

  int nPort = 0;
  if (const char* pszPort = Option("server-port", nOptions, pOptions)) {
    char* pszEnd = nullptr;
    const long nValue = std::strtol(pszPort, &pszEnd, 10);
    if (*pszEnd != '\0' || nValue < 0 || nValue > 65535) {
      std::fprintf(stderr, "%s: bad server-port value \"%s\"\n", kAppName, pszPort);
      return nullptr;
    }
    nPort = static_cast<int>(nValue);
  }
  if (!NumberOption("job-cpu-limit", 1000000, nOptions, pOptions, context.nJobCpuLimit)) return nullptr;
  pappl_soptions_t serverOptions = 0;
  pappl_loglevel_t logLevel = PAPPL_LOGLEVEL_WARN;
  if (!ServerOptions(Option("server-options", nOptions, pOptions), serverOptions) ||
      !LogLevel(Option("log-level", nOptions, pOptions), logLevel)) {
    return nullptr;
  }
  // PAPPL 1.3.1's web interface password (web-security without logins)
  // cannot be trusted: its password check is broken (PAPPL issue 373, fixed
  // in 1.4.8) and it compares the login cookie in time that depends on the
  // cookie (fixed in 1.3.3).  Logins through PAM are the safe form.
  if ((serverOptions & PAPPL_SOPTIONS_WEB_SECURITY) != 0 && Option("auth-service", nOptions, pOptions) == nullptr) {
    std::fprintf(stderr,
                 "%s: server-options=web-security without auth-service is PAPPL 1.3.1's web interface password, "
                 "which is not safe (PAPPL issue 373); give -o auth-service=SERVICE -o admin-group=GROUP for "
                 "logins instead\n",
                 kAppName);
    return nullptr;
  }
  AccessOptions access;
  std::string error;
  if (!ReadAccessOptions(nOptions, pOptions, context, access, error)) {
    std::fprintf(stderr, "%s: %s\n", kAppName, error.c_str());
    return nullptr;
  }
  std::string spoolDir;
  if (const char* pszSpool = Option("spool-directory", nOptions, pOptions)) {
    spoolDir = pszSpool;
  } else {
    spoolDir = bRoot ? std::string("/var/spool/") + kAppName : ConfigHome() + "/" + kAppName + ".d";
  }
  mkdir(spoolDir.c_str(), 0700);
  if (const char* pszState = Option("state-file", nOptions, pOptions)) {
    context.stateFile = pszState;
  } else {
    context.stateFile =
        bRoot ? std::string("/var/lib/") + kAppName + ".state" : ConfigHome() + "/" + kAppName + ".state";
  }
  Recovery recovery;
  const bool bSpoolOwner = PrepareWorkDir(spoolDir, context.workDir, recovery.printing);
  if (bSpoolOwner) {
    // The jobs made and ended since the last save (job_journal.h).
    const std::string journal = spoolDir + "/jobs.journal";
    recovery.journal = ReadJobJournal(journal);
    if (std::string journalError; !context.stateSaving.journal.Open(journal, journalError)) {
      std::fprintf(stderr, "%s: %s\n", kAppName, journalError.c_str());
    }
  }

  // A server that listens on loopback only offers no TLS: PAPPL gives
  // loopback clients only the ipp:// URI, and a TLS offer without an ipps://
  // URI is a contradiction IPP clients check.
  const std::string& listen = access.listenHostname;
  const bool bLoopbackOnly = listen == "localhost" || listen == "127.0.0.1" || listen == "::1";
  if (bLoopbackOnly) context.stringsHost = "localhost";
  if (Option("server-options", nOptions, pOptions) == nullptr &&
      (listen == "localhost" || listen == "127.0.0.1" || listen == "::1")) {
    serverOptions |= PAPPL_SOPTIONS_NO_TLS;
  }
  LoadCupsArrayLookups();    // array lookups safe across PAPPL's threads (cups_array_index.h)
  LoadDriverDefaultsHook();  // defaults checked before PAPPL stores them (driver_defaults_hook.h)
  LoadLogSecretsHook();      // no password values in the log (log_secrets.h)
  pappl_system_t* system = papplSystemCreate(serverOptions, kAppName, nPort, "_print,_universal", spoolDir.c_str(),
                                             Option("log-file", nOptions, pOptions), logLevel,
                                             Option("auth-service", nOptions, pOptions), false);
  if (system == nullptr) return nullptr;
  SetIppReadLimitsSystem(system);  // requests nested too deeply refused (ipp_read_limits.h)
  SetHostHeaderSystem(system);     // requests for a foreign Host refused (host_header.h)
  SetNewPrinterIdSystem(system);   // a printer made later shows its printer-id (ipp_add_integer.h)
  if (const char* pszHost = Option("server-hostname", nOptions, pOptions)) papplSystemSetHostName(system, pszHost);
  for (const std::string& modelError : context.modelErrors)
    papplLog(system, PAPPL_LOGLEVEL_WARN, "%s", modelError.c_str());
  if (const char* pszName = Option("server-name", nOptions, pOptions)) papplSystemSetDNSSDName(system, pszName);
  if (!SetUpAccess(system, context, access, error)) {
    std::fprintf(stderr, "%s: %s\n", kAppName, error.c_str());
    papplSystemDelete(system);
    return nullptr;
  }

  papplSystemSetPrinterDrivers(system, static_cast<int>(context.drivers.size()), context.drivers.data(), nullptr,
                               PrinterCreatedCallback, DriverCallback, &context);
  // Each job printed by its first start only (job_second_start.h).
  papplSystemAddMIMEFilter(system, "application/pdf", kDriverFormat, PrintDocumentOnce, &context);
  papplSystemAddMIMEFilter(system, "application/postscript", kDriverFormat, PrintDocumentOnce, &context);
  // Images are read by the application, not by PAPPL's readers (image_job.h).
  papplSystemAddMIMEFilter(system, "image/png", kDriverFormat, PrintImageOnce, &context);
  papplSystemAddMIMEFilter(system, "image/jpeg", kDriverFormat, PrintImageOnce, &context);
  papplSystemSetMaxImageSize(system, kMaxImagePixels * 3, kMaxImageSide, kMaxImageSide);
  // What a streamed raster job that PAPPL starts twice finds the second time
  // (raster_second_start.h).
  papplSystemAddMIMEFilter(system, "image/pwg-raster", kDriverFormat, HoldSecondStart, &context);
  papplSystemAddMIMEFilter(system, "image/urf", kDriverFormat, HoldSecondStart, &context);

  // The Add Printer page of PAPPL 1.3.1 aborts the server without avahi
  // (web_add_printer.h); a page added before the system runs replaces it.
  AddPrinterPage(system, &context);
  AddStringsFiles(system, context);
  CorrectWebMediaLabels(system);

  // What a server that died left in its state and spool is set right
  // before and after the state is loaded (see crash_recovery.h).
  ProtectStateFile(context.stateFile);
  if (bSpoolOwner) {
    RestoreKeptJobAttributes(spoolDir);  // state_save_check.h
    RecoverStateFile(context.stateFile, spoolDir, recovery);
  }
  FindMissingModels(context.stateFile, context, context.missingModels);
  papplSystemLoadState(system, context.stateFile.c_str());
  StopPrintersWithoutModel(system, context);
  // Jobs start in the order they were sent (job_order.h).
  context.order.AdoptAndArrange(system);
  if (bSpoolOwner) FinishRecovery(system, spoolDir, recovery, context.stateSaving);
  PauseDisallowedFilePrinters(system, context.fileDeviceDir);
  context.stateSaving.stateFile = context.stateFile;
  context.stateSaving.spoolDir = spoolDir;
  context.stateSaving.pContext = &context;
  context.stateSaving.pOrder = &context.order;
  KeepStateCurrent(system, context.stateSaving);
  return system;
}
