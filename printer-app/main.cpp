// qv-printer-app: the driver as an IPP Everywhere printer application.
// PAPPL's main loop gives the sub-commands (server, add, printers, ...)
// and the web interface; the system callback below sets the server up.
#include <pappl/pappl.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_context.h"
#include "command_line.h"
#include "device_list.h"
#include "driver.h"
#include "model_catalog.h"
#include "network_discovery.h"
#include "system_setup.h"

int main(int argc, char* argv[]) {
  signal(SIGPIPE, SIG_IGN);
  const bool bNetworkDiscovery = PrepareDeviceSchemes();
  if (argc >= 2 && std::strcmp(argv[1], "devices") == 0) return ListDevices(argc - 2, argv + 2);
  AppContext context;
  context.rootDir = QV_ROOT_DIR;
  context.binDir = QV_BIN_DIR;
  context.ghostscript = QV_GHOSTSCRIPT;
  context.bNetworkDiscovery = bNetworkDiscovery;
  LoadModels(context);
  // Every web page ends with the footer; PAPPL looks the footer up as a
  // message even when there is none, so there must be one.
  static constexpr const char* kFooterHtml = "qvdriver printer application " QV_VERSION;
  std::vector<std::string> args = MainloopArguments(argc, argv);
  std::vector<char*> argPointers;
  for (std::string& arg : args) argPointers.push_back(arg.data());
  argPointers.push_back(nullptr);
  return papplMainloop(static_cast<int>(args.size()), argPointers.data(), QV_VERSION, kFooterHtml, static_cast<int>(context.drivers.size()),
                       context.drivers.data(), nullptr, DriverCallback, nullptr, nullptr, SystemCallback,
                       nullptr, &context);
}
