// Printers kept while their model's files are missing.
//
// PAPPL 1.3.1 makes each printer of the state file through the driver
// callback.  When the callback fails, as it must while the model's files
// are missing (a package upgrade under way, a folder not mounted yet), PAPPL
// logs "Dropping printer … because the driver … is no longer supported",
// leaves the printer and its jobs out, and its next save loses them for
// good.  (So up to PAPPL 1.4.11, whose papplSystemLoadState says so in its
// comment; no PAPPL issue filed.)
//
// While the state loads, the application gives such a printer the driver
// data of a stand-in (one size, no model: its jobs are refused should it
// print).  After the load the printer is stopped with the reason "other"
// and the log says why; its jobs wait.  The printer's lines of the state
// file that the stand-in cannot hold (vendor defaults, the media of further
// sources, the output bin) are read before the load and written back at
// every save, so that at the first start with the model back the printer
// is whole again.  An administrator may delete it as any other printer.
#pragma once

#include <pappl/pappl.h>

#include <map>
#include <string>
#include <vector>

struct AppContext;

// The printers of the state file whose model is missing: per printer id,
// its setting lines as the state file held them at start.
struct MissingModels {
  std::map<int, std::vector<std::string>> settings;
};

// Before the state loads: the printers of stateFile whose driver names no
// installed model.
void FindMissingModels(const std::string& stateFile, const AppContext& context, MissingModels& missing);

// From the driver callback, for a driver with no installed model: while
// the state loads (the system does not run yet), fills pData and ppAttrs
// with the stand-in and returns true; otherwise returns false.
bool FillStandInDriver(pappl_system_t* system, const char* pszDriverName, pappl_pr_driver_data_t* pData,
                       ipp_t** ppAttrs);

// After the state has loaded: stops each printer with no model, with the
// reason.
void StopPrintersWithoutModel(pappl_system_t* system, const AppContext& context);

// The state text with each missing-model printer's setting lines that the
// text lacks put back into its section.
std::string KeepMissingModelSettings(std::string text, const MissingModels& missing);
