// What the printer application knows for its whole run: where the driver
// is installed and, per model, what the model's own files offer.  One record
// is made at start and passed to every callback as its data pointer.
#pragma once

#include <pappl/pappl.h>

#include <chrono>
#include <string>
#include <vector>

#include "job_order.h"
#include "job_passwords.h"
#include "job_second_start.h"
#include "missing_model.h"
#include "printer_turns.h"
#include "state_file.h"

// One page size of a model: a PageSize value with its PWG media name and its
// sheet size and margins in hundredths of millimetres.
struct ModelPaper {
  std::string value;    // PageSize value name, e.g. "QvA4_B"
  std::string pwgName;  // PWG self-describing name, e.g. "iso_a4_210x297mm"
  int nWidth = 0;       // sheet size
  int nLength = 0;
  int nLeft = 0, nBottom = 0, nRight = 0, nTop = 0;  // margins
  bool bBorderless = false;                          // all four margins are zero
};

// A model setting shown as a vendor attribute of the printer.
enum class VendorKind { kKeyword, kBoolean, kRange };
struct VendorSetting {
  int nRow = 0;            // row of the settings table
  std::string attribute;   // IPP attribute name, e.g. "color-matching"
  std::string toolOption;  // the configuration tool's option, e.g. "-cm"
  VendorKind kind = VendorKind::kKeyword;
  std::vector<std::string> values;    // value names offered (keyword and boolean kinds)
  std::vector<std::string> keywords;  // their IPP keywords, same order
  int nMin = 0, nMax = 0;             // bounds (range kind)
  std::string defaultValue;           // IPP form of the rc file's value
};

// A selection setting with the values the function list enables.
struct ModelSelection {
  std::vector<std::string> values;  // value names offered, in table order
  std::string defaultValue;         // the rc file's value
};

struct AppContext;
struct ModelInfo {
  const AppContext* pContext = nullptr;  // the application the model belongs to
  std::string name;                      // model name, e.g. "sample"
  std::string dir;                       // <root>/<model>/bin/inf
  std::string driverName;                // PAPPL driver name (the model name)
  std::string description;               // driver description and make and model
  std::vector<ModelPaper> papers;        // every offered PageSize value
  std::vector<std::string> media;        // distinct PWG names, in table order
  std::string defaultPaper;              // the rc file's PageSize value
  ModelSelection mediaType, inputSlot, resolution, colorMode, duplex;
  std::vector<std::string> sourceKeywords;  // media-source values, as inputSlot.values
  std::vector<std::string> typeKeywords;    // media-type values, as mediaType.values
  int nCopiesMin = 1, nCopiesMax = 1;
  std::vector<VendorSetting> vendor;
  std::string stringsPath, stringsText;  // the served strings file (strings_file.h)
};

struct AppContext {
  std::string rootDir;        // <root>/<model>/bin/inf/
  std::string binDir;         // pwgfilter and qvprintconf_<model>
  std::string ghostscript;    // Ghostscript program
  std::string workDir;        // parent of the per-job directories
  std::string stateFile;      // where the server keeps printers and defaults
  std::string fileDeviceDir;  // the folder file: devices may write into; empty: none (file_device.h)
  std::string authService;    // PAM service of logins; empty: no logins (client_auth.h)
  StateSaving stateSaving;    // the main loop's record of what it saved
  // CPU seconds Ghostscript may use for a job (-o job-cpu-limit); 0: no limit.
  int nJobCpuLimit = 600;
  bool bNetworkDiscovery = false;  // avahi ran at start (network_discovery.h)
  std::vector<ModelInfo> models;
  std::vector<std::string> modelErrors;
  std::string stringsHost;  // host name in printer-strings-uri; empty: the system's (strings_file.h)  // why model
                            // folders were left out, for the server's log
  std::vector<pappl_pr_driver_t> drivers;  // names and descriptions point into models
  // The one thing jobs change: whose turn it is on each printer's device.
  mutable PrinterTurns turns;
  // Which jobs have started, so that PAPPL's second start of a job prints
  // nothing (job_second_start.h).
  mutable JobStarts starts;
  // Which waiting job PAPPL may start next (job_order.h).
  mutable JobOrder order;
  // The passwords of jobs, kept out of PAPPL's job attributes.
  JobPasswords passwords;
  // When the save callback last cleaned out old jobs (busy_deadlock.h).
  mutable std::chrono::steady_clock::time_point lastJobClean{};
  // The printers loaded without their model, and their settings
  // (missing_model.h).
  MissingModels missingModels;
};

// The model of a driver name, or nullptr.
const ModelInfo* FindModel(const AppContext& context, const char* pszDriverName);
