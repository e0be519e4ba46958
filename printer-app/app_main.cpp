// PAPPL's main loop gives the sub-commands (server, add, printers, ...)
// and the web interface; the system callback sets the server up.
#include "app_main.h"

#include <pappl/pappl.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_context.h"
#include "command_line.h"
#include "device_list.h"
#include "document_job.h"
#include "driver.h"
#include "model_catalog.h"
#include "network_discovery.h"
#include "requested_attributes.h"
#include "subcommand_fixes.h"
#include "submit_document_check.h"
#include "system_setup.h"
#include "usage.h"

int RunPrinterApp(int argc, char* argv[], const AppInstall& install) {
  signal(SIGPIPE, SIG_IGN);
  const bool bNetworkDiscovery = PrepareDeviceSchemes();
  if (argc >= 2 && std::strcmp(argv[1], "devices") == 0) return ListDevices(argc - 2, argv + 2);
  AppContext context;
  context.rootDir = install.pszRootDir;
  context.binDir = install.pszBinDir;
  context.ghostscript = install.pszGhostscript;
  context.bNetworkDiscovery = bNetworkDiscovery;
  LoadModels(context);
  SetRequestedVendorNames(context);
  // Every web page ends with the footer; PAPPL looks the footer up as a
  // message even when there is none, so there must be one.  PAPPL keeps the
  // pointer for the whole run.
  static const std::string footer = std::string("qvdriver printer application ") + install.pszVersion;
  std::vector<std::string> args = MainloopArguments(argc, argv);
  if (int nExit = 0; RefuseUnprintableSubmit(args, kDriverFormat, nExit) || RunFixedSubcommand(args, nExit))
    return nExit;
  std::vector<char*> argPointers;
  for (std::string& arg : args) argPointers.push_back(arg.data());
  argPointers.push_back(nullptr);
  return papplMainloop(static_cast<int>(args.size()), argPointers.data(), install.pszVersion, footer.c_str(),
                       static_cast<int>(context.drivers.size()), context.drivers.data(), nullptr, DriverCallback,
                       nullptr, nullptr, SystemCallback, ShowUsage, &context);
}
