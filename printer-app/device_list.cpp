// Listing the devices PAPPL can print to.
#include "device_list.h"

#include <pappl/pappl.h>

#include <cstdio>
#include <cstring>

namespace {

// Called by papplDeviceList for each device found. pVerbose counts only as null or not null; what
// it points to is not read. The description and the ID are left out when missing or empty.
bool PrintDevice(const char* pszInfo, const char* pszUri, const char* pszId, void* pVerbose) {
  std::printf("%s\n", pszUri);
  if (pVerbose != nullptr) {
    if (pszInfo != nullptr && *pszInfo != '\0') std::printf("    %s\n", pszInfo);
    if (pszId != nullptr && *pszId != '\0') std::printf("    %s\n", pszId);
  }
  return false;  // keep looking
}

// Goes to standard error, so that standard output carries only the devices.
void PrintError(const char* pszMessage, void*) { std::fprintf(stderr, "qv-printer-app: %s\n", pszMessage); }

}  // namespace

// All arguments are checked before the search begins, so an unknown option lists nothing.
int ListDevices(int nArgc, char** ppszArgv) {
  bool bVerbose = false;
  for (int k = 0; k < nArgc; ++k) {
    if (std::strcmp(ppszArgv[k], "-v") == 0) {
      bVerbose = true;
    } else {
      std::fprintf(stderr, "qv-printer-app: unknown option '%s' for devices\n", ppszArgv[k]);
      return 1;
    }
  }
  // Without avahi the "dnssd" scheme only says that discovery is off
  // (network_discovery.h).
  const pappl_devtype_t types = PAPPL_DEVTYPE_USB | PAPPL_DEVTYPE_SNMP | PAPPL_DEVTYPE_DNS_SD |
                                PAPPL_DEVTYPE_CUSTOM_LOCAL | PAPPL_DEVTYPE_CUSTOM_NETWORK;
  // The callback's result is not looked at, so finding no device still ends with status 0.
  papplDeviceList(types, PrintDevice, bVerbose ? &bVerbose : nullptr, PrintError, nullptr);
  std::fflush(stdout);
  return 0;
}
