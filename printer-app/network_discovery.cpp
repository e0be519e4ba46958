// Asking avahi whether its daemon runs, and a "dnssd" scheme for when not.
#include "network_discovery.h"

#include <avahi-client/client.h>
#include <avahi-common/simple-watch.h>
#include <pappl/pappl.h>

#if QV_PAPPL_DNSSD_ABORTS
// PAPPL's own (private) functions that register its schemes; libpappl
// 1.3.1 exports them.  PAPPL calls them on its first device function unless
// a scheme was registered before; a scheme registered first stays.
extern "C" {
void _papplDeviceAddFileScheme(void);
void _papplDeviceAddNetworkSchemes(void);
void _papplDeviceAddUSBScheme(void);
}
#endif

namespace {

void ClientStateChanged(AvahiClient*, AvahiClientState, void*) {}

#if QV_PAPPL_DNSSD_ABORTS
constexpr const char* kDiscoveryOff = "network discovery is off (no avahi daemon ran when the server started)";

bool ListNone(pappl_device_cb_t, void*, pappl_deverror_cb_t pfnError, void* pErrorData) {
  pfnError(kDiscoveryOff, pErrorData);
  return false;
}

bool OpenNone(pappl_device_t* device, const char* pszUri, const char*) {
  papplDeviceError(device, "Cannot find %s: %s.", pszUri, kDiscoveryOff);
  return false;
}

void CloseNone(pappl_device_t*) {}
ssize_t ReadNone(pappl_device_t*, void*, size_t) { return -1; }
ssize_t WriteNone(pappl_device_t*, const void*, size_t) { return -1; }
#endif

}  // namespace

bool NetworkDiscoveryAvailable() {
  AvahiSimplePoll* pPoll = avahi_simple_poll_new();
  if (pPoll == nullptr) return false;
  int nError = 0;
  // With AVAHI_CLIENT_NO_FAIL, as PAPPL makes its client, the client is
  // made without a daemon (it then waits for one) but not without D-Bus.
  AvahiClient* pClient =
      avahi_client_new(avahi_simple_poll_get(pPoll), AVAHI_CLIENT_NO_FAIL, ClientStateChanged, nullptr, &nError);
  bool bRunning = false;
  if (pClient != nullptr) {
    const AvahiClientState state = avahi_client_get_state(pClient);
    bRunning =
        state == AVAHI_CLIENT_S_RUNNING || state == AVAHI_CLIENT_S_REGISTERING || state == AVAHI_CLIENT_S_COLLISION;
    avahi_client_free(pClient);
  }
  avahi_simple_poll_free(pPoll);
  return bRunning;
}

bool PrepareDeviceSchemes() {
  const bool bAvailable = NetworkDiscoveryAvailable();
#if QV_PAPPL_DNSSD_ABORTS
  if (!bAvailable) {
    papplDeviceAddScheme("dnssd", PAPPL_DEVTYPE_DNS_SD, ListNone, OpenNone, CloseNone, ReadNone, WriteNone, nullptr,
                         nullptr);
    _papplDeviceAddFileScheme();
    _papplDeviceAddNetworkSchemes();  // its own "dnssd" is left out: the name is taken
    _papplDeviceAddUSBScheme();
  }
#endif
  return bAvailable;
}
