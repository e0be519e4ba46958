// The printer application's entry, for the directories of one install:
// qv-printer-app's main() passes those it was built for, the tests' stand-in
// build passes its own.
#pragma once

// Where an install of the driver keeps what the application runs.
struct AppInstall {
  const char* pszRootDir;      // <root>/<model>/bin/inf/
  const char* pszBinDir;       // pwgfilter and qvprintconf_<model>
  const char* pszGhostscript;  // Ghostscript program
  const char* pszVersion;      // the application's version
};

// Runs the application: PAPPL's main loop with its sub-commands (server,
// add, printers, ...) and web interface, or the application's own devices
// sub-command.  Returns the program's exit status.
int RunPrinterApp(int argc, char* argv[], const AppInstall& install);
