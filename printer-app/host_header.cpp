// Requests for a Host that is not this server refused (host_header.h).
#include "host_header.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// Set once before the server's threads start, only read afterwards.
pappl_system_t* g_pHostSystem = nullptr;

using ReadRequestFn = http_state_t (*)(http_t*, char*, size_t);
using UpdateFn = http_status_t (*)(http_t*);

// RTLD_NEXT finds the definition that comes after this program's own httpReadRequest in the search
// order; a lookup by the default order could return our function and make it call itself without
// end. The static keeps the result of the first call, null included, so callers must test for
// null.
ReadRequestFn LibcupsReadRequest() {
  static const auto pfn = reinterpret_cast<ReadRequestFn>(dlsym(RTLD_NEXT, "httpReadRequest"));
  return pfn;
}
UpdateFn LibcupsUpdate() {
  static const auto pfn = reinterpret_cast<UpdateFn>(dlsym(RTLD_NEXT, "httpUpdate"));
  return pfn;
}

// The connection whose request headers this thread reads, as a server.
thread_local http_t* t_pRequestHttp = nullptr;

// The name in lower case, without a final dot and a ".local" ending.
std::string Plain(std::string name) {
  // Only ASCII letters change, whatever the locale; other bytes stay as they are.
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // The dot has to go before the ending is tested: "Printer.local." becomes "printer.local" and
  // then "printer".
  if (!name.empty() && name.back() == '.') name.pop_back();
  const std::string local = ".local";
  // The strict comparison leaves a bare ".local" whole instead of making it empty.
  if (name.size() > local.size() && name.compare(name.size() - local.size(), local.size(), local) == 0) {
    name.resize(name.size() - local.size());
  }
  return name;
}

// The numeric form of an address, or empty.
std::string Numeric(const sockaddr* pAddr) {
  char szText[INET6_ADDRSTRLEN] = "";
  if (pAddr == nullptr) return "";
  if (pAddr->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(pAddr)->sin_addr, szText, sizeof szText);
  } else if (pAddr->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(pAddr)->sin6_addr, szText, sizeof szText);
  }
  // Stays empty for a family other than IPv4 and IPv6.
  return szText;
}

// Whether the numeric address is a loopback address or one of this
// machine's interfaces.
bool IsOwnAddress(const std::string& address) {
  in_addr v4;
  in6_addr v6;
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127) return true;
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  ifaddrs* pList = nullptr;
  // Without the interface list the address counts as foreign, and the request is refused.
  if (getifaddrs(&pList) != 0) return false;
  bool bOwn = false;
  for (ifaddrs* pEntry = pList; pEntry != nullptr && !bOwn; pEntry = pEntry->ifa_next) {
    // Entries without an IP address give an empty text, which cannot equal the address the caller
    // has already parsed.
    bOwn = Numeric(pEntry->ifa_addr) == address;
  }
  freeifaddrs(pList);
  return bOwn;
}

// The Host header without its port: "name:631" and "[::1]:631" give
// "name" and "::1"; an IPv6 address without brackets stays whole.
std::string HostWithoutPort(const std::string& field) {
  if (!field.empty() && field[0] == '[') {
    const size_t nEnd = field.find(']');
    // For "[::1]:631" the bracket is at 4, so three characters from 1 are taken. A field with no
    // closing bracket stays whole and then matches neither an address nor a usual host name.
    return nEnd == std::string::npos ? field : field.substr(1, nEnd - 1);
  }
  const size_t nColon = field.find(':');
  // A second colon means a bare IPv6 address, where cutting at the first would destroy it.
  if (nColon != std::string::npos && field.find(':', nColon + 1) != std::string::npos) return field;
  return field.substr(0, nColon);
}

bool HostOfRequestIsOurs(http_t* http, std::string& host) {
  const http_addr_t* pAddr = httpGetAddress(http);
  // Returns before host is filled, as a local socket has no address to compare.
  if (pAddr != nullptr && httpAddrFamily(const_cast<http_addr_t*>(pAddr)) == AF_LOCAL) return true;
  const char* pszField = httpGetField(http, HTTP_FIELD_HOST);
  host = HostWithoutPort(pszField != nullptr ? pszField : "");
  char szSystem[256] = "", szMachine[256] = "";
  if (g_pHostSystem != nullptr) papplSystemGetHostName(g_pHostSystem, szSystem, sizeof szSystem);
  // The last byte is held back because a cut name may come without its terminating zero; on
  // failure the name is empty, which the comparison skips.
  if (gethostname(szMachine, sizeof szMachine - 1) != 0) szMachine[0] = '\0';
  sockaddr_storage local{};
  socklen_t nLength = sizeof local;
  std::string localAddress;
  // If this fails localAddress stays empty and matches nothing, leaving the interface list to
  // decide.
  if (getsockname(httpGetFd(http), reinterpret_cast<sockaddr*>(&local), &nLength) == 0) {
    localAddress = Numeric(reinterpret_cast<sockaddr*>(&local));
  }
  return HostNamesThisServer(host, szSystem, szMachine, localAddress);
}

}  // namespace

bool HostNamesThisServer(const std::string& host, const std::string& systemName, const std::string& machineName,
                         const std::string& localAddress) {
  if (host.empty()) return true;
  in_addr v4;
  in6_addr v6;
  // Only a complete address takes this branch; "1evil.example" fails both parses and must match a
  // name below.
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (host == localAddress) return true;
    // The same address written another way ("::ffff:127.0.0.1").
    return IsOwnAddress(host);
  }
  const std::string plain = Plain(host);
  if (plain.empty()) return false;
  // Both sides go through Plain, so a system name "Printer.local" accepts "PRINTER" and
  // "printer.local." alike.
  return plain == "localhost" || (!systemName.empty() && plain == Plain(systemName)) ||
         (!machineName.empty() && plain == Plain(machineName));
}

void SetHostHeaderSystem(pappl_system_t* system) {
  g_pHostSystem = system;
  // Calling both here fills their statics before other threads need them.
  LibcupsReadRequest();
  LibcupsUpdate();
}

extern "C" http_state_t httpReadRequest(http_t* http, char* uri, size_t urilen) {
  const ReadRequestFn pfnLibcups = LibcupsReadRequest();
  if (pfnLibcups == nullptr) return HTTP_STATE_ERROR;
  const http_state_t state = pfnLibcups(http, uri, urilen);
  // Only a request method that was read marks the connection; an error or a waiting state leaves
  // the mark unchanged.
  if (state >= HTTP_STATE_OPTIONS && state <= HTTP_STATE_TRACE) t_pRequestHttp = http;
  return state;
}

extern "C" http_status_t httpUpdate(http_t* http) {
  const UpdateFn pfnLibcups = LibcupsUpdate();
  if (pfnLibcups == nullptr) return HTTP_STATUS_ERROR;
  const http_status_t status = pfnLibcups(http);
  // The mark is per thread, so httpUpdate must run on the thread that read the request line. Calls
  // on another connection, or before the headers are complete, pass through unchanged.
  if (status != HTTP_STATUS_OK || http == nullptr || http != t_pRequestHttp) return status;
  // Cleared before the check, so the Host is judged once per request and later updates of the
  // connection pass until httpReadRequest marks it again.
  t_pRequestHttp = nullptr;
  std::string host;
  if (HostOfRequestIsOurs(http, host)) return status;
  if (g_pHostSystem != nullptr) {
    papplLog(g_pHostSystem, PAPPL_LOGLEVEL_ERROR, "Refusing a request for Host \"%s\": no name of this server.",
             host.c_str());
  }
  return HTTP_STATUS_BAD_REQUEST;
}
