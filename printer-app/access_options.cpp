// Options that decide who reaches the server.
#include "access_options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "client_auth.h"
#include "file_device.h"
#include "job_impressions_total.h"
#include "job_passwords.h"

namespace {

// Gives nullptr when the option was not given, which the callers use to choose a default or skip a
// check.
const char* Option(const char* pszName, int nOptions, cups_option_t* pOptions) {
  return cupsGetOption(pszName, nOptions, pOptions);
}

// Whether the folder of a local socket keeps out the users that are not
// its owner or in its group (PAPPL makes the socket mode 0777 and takes
// every client of it for an administrator).  pszOption names the option.
bool CheckSocketFolder(const char* pszOption, const std::string& path, std::string& error) {
  const std::string option = pszOption;
  // The leading slash also guarantees that find_last_of below finds a position, never npos.
  if (path.empty() || path[0] != '/') {
    error = option + " \"" + path + "\" is not an absolute path";
    return false;
  }
  // The lower bound of 1 keeps the root folder for a socket directly below it: "/run/x.sock" has
  // its last slash at 4 and gives "/run", while "/x.sock" has it at 0 and gives "/" instead of an
  // empty text.
  const std::string folder = path.substr(0, std::max<size_t>(path.find_last_of('/'), 1));
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = option + " \"" + path + "\": the folder " + folder + " does not exist";
    return false;
  }
  // One permission bit for others is enough to refuse: mode 0750 passes, 0751 and 0755 do not.
  if ((info.st_mode & S_IRWXO) != 0) {
    error = option + " \"" + path + "\": the folder " + folder +
            " lets every user in, and every client of the socket may administer the server";
    return false;
  }
  return true;
}

}  // namespace

// A path and the wildcard are decided from the text alone; any other name is resolved, and the
// addresses found decide.
bool IsLoopbackOnly(const std::string& hostname) {
  if (!hostname.empty() && hostname[0] == '/') return true;
  if (hostname.empty() || hostname == "*") return false;
  std::string name = hostname;
  // The resolver takes an IPv6 address without its brackets, so "[::1]" is looked up as "::1". The
  // size test leaves "[]" as it is, since stripping it would give an empty name.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  http_addrlist_t* pList = httpAddrGetList(name.c_str(), AF_UNSPEC, "0");
  // A name that cannot be resolved counts as reaching beyond loopback, so ReadAccessOptions
  // demands logins for it.
  if (pList == nullptr) return false;
  bool bLoopback = true;
  for (http_addrlist_t* pAddr = pList; pAddr != nullptr; pAddr = pAddr->next) {
    // One address outside loopback settles the answer, even when the name has loopback addresses
    // too.
    if (!httpAddrLocalhost(&pAddr->addr)) bLoopback = false;
  }
  httpAddrFreeList(pList);
  return bLoopback;
}

bool ReadAccessOptions(int nOptions, cups_option_t* pOptions, AppContext& context, AccessOptions& access,
                       std::string& error) {
  const char* pszAuth = Option("auth-service", nOptions, pOptions);
  const char* pszGroup = Option("admin-group", nOptions, pOptions);
  context.authService = pszAuth != nullptr ? pszAuth : "";
  access.adminGroup = pszGroup != nullptr ? pszGroup : "";
  if (!ResolveFileDeviceDirectory(Option("file-device-directory", nOptions, pOptions), context.fileDeviceDir, error)) {
    return false;
  }
  // With private-server set, listen-hostname is neither read nor checked, and
  // access.listenHostname keeps its value, empty in a new AccessOptions, for which SetUpAccess
  // adds no network listener. The admin-socket check below still applies.
  if (Option("private-server", nOptions, pOptions) == nullptr) {
    const char* pszListen = Option("listen-hostname", nOptions, pOptions);
    access.listenHostname = pszListen != nullptr ? pszListen : "localhost";
    // Either setting missing is enough to refuse: "*" with auth-service but no admin-group fails,
    // while the default "localhost" needs neither as long as it resolves to loopback alone.
    if (!IsLoopbackOnly(access.listenHostname) && (context.authService.empty() || access.adminGroup.empty())) {
      error = "listen-hostname=" + access.listenHostname +
              " reaches beyond loopback, which needs logins: give -o auth-service=SERVICE and "
              "-o admin-group=GROUP as well (without them every client of the network could add printers and "
              "change them)";
      return false;
    }
    // A local socket there administers the server as admin-socket does.
    if (!access.listenHostname.empty() && access.listenHostname[0] == '/' &&
        !CheckSocketFolder("listen-hostname", access.listenHostname, error)) {
      return false;
    }
  }
  if (const char* pszSocket = Option("admin-socket", nOptions, pOptions)) {
    access.adminSocket = pszSocket;
    if (!CheckSocketFolder("admin-socket", access.adminSocket, error)) return false;
  }
  return true;
}

// The server's one event callback: the jobs' passwords and the state
// saving follow the jobs.
static void OnServerEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event,
                          void* pContext) {
  // The pointer is the context that SetUpAccess registered with the callback.
  AppContext& context = *static_cast<AppContext*>(pContext);
  JobPasswords::EventCallback(system, printer, job, event, &context.passwords);
  NoteJobEvent(context.stateSaving, printer, job, event);
  context.stateSaving.journal.Note(system, printer, job, event);  // job_journal.h
  CompleteJobImpressions(job, event);
}

// PAPPL keeps the address of context for both callbacks, so context must outlive the system.
bool SetUpAccess(pappl_system_t* system, AppContext& context, const AccessOptions& access, std::string& error) {
  if (!access.adminGroup.empty()) papplSystemSetAdminGroup(system, access.adminGroup.c_str());
  papplSystemSetAuthCallback(system, "Basic", AuthorizeClient, &context);
  papplSystemSetEventCallback(system, OnServerEvent, &context);
  // The admin socket first: a client that finds the TCP port open finds it
  // too.
  if (!access.adminSocket.empty() && !papplSystemAddListeners(system, access.adminSocket.c_str())) {
    // The text of errno belongs to the failed listener call, so no other call that may change
    // errno should come between them.
    error = "cannot listen on admin-socket " + access.adminSocket + ": " + std::strerror(errno);
    return false;
  }
  if (!access.listenHostname.empty()) papplSystemAddListeners(system, access.listenHostname.c_str());
  return true;
}
