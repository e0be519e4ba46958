// The sub-commands PAPPL 1.3.1 gets wrong, run by the application
// (subcommand_fixes.h).
#include "subcommand_fixes.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <pappl/pappl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>

#include "file_device.h"

namespace {

// A sub-command's options, as PAPPL's main loop names them.
struct Subcommand {
  std::string base;  // the program's name, as PAPPL's messages and socket name use it
  std::string name;  // "delete", "status", ...
  int nOptions = 0;
  cups_option_t* pOptions = nullptr;

  Subcommand() = default;
  Subcommand(const Subcommand&) = delete;
  Subcommand& operator=(const Subcommand&) = delete;
  ~Subcommand() { cupsFreeOptions(nOptions, pOptions); }
  const char* Get(const char* pszName) const { return cupsGetOption(pszName, nOptions, pOptions); }
};

// An HTTP connection, closed when it goes.
struct Connection {
  http_t* pHttp = nullptr;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (pHttp != nullptr) httpClose(pHttp);
  }
};

// An IPP response, deleted when it goes.
struct Response {
  ipp_t* pIpp = nullptr;
  explicit Response(ipp_t* pResponse) : pIpp(pResponse) {}
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;
  ~Response() { ippDelete(pIpp); }
  bool Ok() const { return pIpp != nullptr && ippGetStatusCode(pIpp) <= IPP_STATUS_OK_CONFLICTING; }
};

// Reads the options of args (after the sub-command) the way PAPPL's main
// loop does for the letters these sub-commands take.  False for any other
// argument: PAPPL's main loop then reports it.
bool ParseSubcommand(const std::vector<std::string>& args, Subcommand& sub) {
  static constexpr struct {
    char cLetter;
    const char* pszName;
  } kLetters[] = {{'d', "printer-name"}, {'m', "smi55357-driver"}, {'u', "printer-uri"}, {'v', "smi55357-device-uri"}};
  const std::string& program = args[0];
  const size_t nSlash = program.rfind('/');
  sub.base = nSlash == std::string::npos ? program : program.substr(nSlash + 1);
  sub.name = args[1];
  for (size_t k = 2; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (arg.size() != 2 || arg[0] != '-' || k + 1 >= args.size()) return false;
    if (arg[1] == 'o') {
      sub.nOptions = cupsParseOptions(args[++k].c_str(), sub.nOptions, &sub.pOptions);
      continue;
    }
    const char* pszName = nullptr;
    for (const auto& letter : kLetters) {
      if (letter.cLetter == arg[1]) pszName = letter.pszName;
    }
    if (pszName == nullptr) return false;
    sub.nOptions = cupsAddOption(pszName, args[++k].c_str(), sub.nOptions, &sub.pOptions);
  }
  return true;
}

// The local socket of the server that the sub-commands of a user reach
// first (uid) and then that of root (uid 0), where PAPPL 1.3.1 as built by
// Debian puts them.
std::string SocketPath(const std::string& base, uid_t uid) {
  if (uid != 0) return std::string(papplGetTempDir()) + "/" + base + std::to_string(uid) + ".sock";
  if (const char* pszSnap = std::getenv("SNAP_COMMON")) return std::string(pszSnap) + "/" + base + ".sock";
  return "/run/" + base + ".sock";
}

http_t* ConnectSocket(const std::string& base) {
  http_t* pHttp = httpConnect2(SocketPath(base, getuid()).c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED,
                               1, 30000, nullptr);
  if (pHttp == nullptr && getuid() != 0) {
    pHttp = httpConnect2(SocketPath(base, 0).c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000,
                         nullptr);
  }
  return pHttp;
}

// The printer's resource on the server of the local socket, named as
// PAPPL names it: /ipp/print/NAME with spaces and the characters a path
// cannot hold as single underscores, none at the end.
std::string PrinterResource(const std::string& printerName) {
  std::string resource = "/ipp/print/";
  for (char c : printerName) {
    const bool bOdd = static_cast<unsigned char>(c) <= ' ' || std::strchr("\177/\\'\"?#", c) != nullptr;
    const char cOut = bOdd ? '_' : c;
    if (cOut == '_' && resource.back() == '_') continue;
    resource += cOut;
  }
  if (resource.back() == '_') resource.pop_back();
  return resource;
}

// Connects to the server of the sub-command: that of its -u URI, or the
// one of the local socket.  Sets printerUri and resource to the printer's
// (empty when the sub-command names none).  False when no server answers.
bool Connect(const Subcommand& sub, Connection& connection, std::string& printerUri, std::string& resource) {
  if (const char* pszUri = sub.Get("printer-uri")) {
    char szScheme[32], szUser[256], szHost[1024], szResource[1024];
    int nPort = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, pszUri, szScheme, sizeof szScheme, szUser, sizeof szUser, szHost,
                        sizeof szHost, &nPort, szResource, sizeof szResource) < HTTP_URI_STATUS_OK) {
      std::fprintf(stderr, "%s: Bad printer URI '%s'.\n", sub.base.c_str(), pszUri);
      return false;
    }
    const http_encryption_t encryption =
        std::strcmp(szScheme, "ipps") == 0 ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED;
    connection.pHttp = httpConnect2(szHost, nPort, nullptr, AF_UNSPEC, encryption, 1, 30000, nullptr);
    printerUri = pszUri;
    resource = szResource;
  } else {
    connection.pHttp = ConnectSocket(sub.base);
    if (const char* pszName = sub.Get("printer-name")) {
      resource = PrinterResource(pszName);
      printerUri = "ipp://localhost" + resource;
    }
  }
  return connection.pHttp != nullptr;
}

ipp_t* SystemRequest(ipp_op_t op) {
  ipp_t* pRequest = ippNewRequest(op);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr, "ipp://localhost/ipp/system");
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return pRequest;
}

ipp_t* PrinterAttributesRequest(const std::string& printerUri, std::initializer_list<const char*> attributes) {
  ipp_t* pRequest = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddStrings(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(attributes.size()), nullptr, attributes.begin());
  return pRequest;
}

// The printer-id of the sub-command's printer, as the system lists its
// printers (PAPPL issue 301: the printer's own printer-id may be 0).
// False with error set when there is no such printer.
bool FindPrinterId(http_t* pHttp, const Subcommand& sub, const std::string& printerUri, const std::string& resource,
                   int& nId, std::string& error) {
  std::string name;
  if (const char* pszName = sub.Get("printer-name"); pszName != nullptr && sub.Get("printer-uri") == nullptr) {
    name = pszName;
  } else {
    const Response printer(
        cupsDoRequest(pHttp, PrinterAttributesRequest(printerUri, {"printer-name"}), resource.c_str()));
    const char* pszFound = ippGetString(ippFindAttribute(printer.pIpp, "printer-name", IPP_TAG_NAME), 0, nullptr);
    if (!printer.Ok() || pszFound == nullptr) {
      error = cupsLastErrorString();
      return false;
    }
    name = pszFound;
  }
  ipp_t* pRequest = SystemRequest(IPP_OP_GET_SYSTEM_ATTRIBUTES);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "system-configured-printers");
  const Response system(cupsDoRequest(pHttp, pRequest, "/ipp/system"));
  if (!system.Ok()) {
    error = cupsLastErrorString();
    return false;
  }
  ipp_attribute_t* pPrinters = ippFindAttribute(system.pIpp, "system-configured-printers", IPP_TAG_BEGIN_COLLECTION);
  for (int k = 0; k < ippGetCount(pPrinters); ++k) {
    ipp_t* pPrinter = ippGetCollection(pPrinters, k);
    const char* pszName = ippGetString(ippFindAttribute(pPrinter, "printer-name", IPP_TAG_ZERO), 0, nullptr);
    if (pszName != nullptr && name == pszName) {
      nId = ippGetInteger(ippFindAttribute(pPrinter, "printer-id", IPP_TAG_INTEGER), 0);
      return true;
    }
  }
  error = "no printer named '" + name + "'";
  return false;
}

// delete, and default with -d: the printer by its real printer-id.
bool RunByPrinterId(const Subcommand& sub, int& nExit) {
  const bool bDelete = sub.name == "delete";
  if (sub.Get("printer-name") == nullptr && (!bDelete || sub.Get("printer-uri") == nullptr)) return false;
  Connection connection;
  std::string printerUri, resource;
  if (!Connect(sub, connection, printerUri, resource)) return false;
  int nId = 0;
  std::string error;
  if (!FindPrinterId(connection.pHttp, sub, printerUri, resource, nId, error)) {
    std::fprintf(stderr, "%s: Unable to get information for printer: %s\n", sub.base.c_str(), error.c_str());
    nExit = 1;
    return true;
  }
  ipp_t* pRequest = SystemRequest(bDelete ? IPP_OP_DELETE_PRINTER : IPP_OP_SET_SYSTEM_ATTRIBUTES);
  if (bDelete) {
    ippAddInteger(pRequest, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "printer-id", nId);
  } else {
    ippAddInteger(pRequest, IPP_TAG_SYSTEM, IPP_TAG_INTEGER, "system-default-printer-id", nId);
  }
  const Response response(cupsDoRequest(connection.pHttp, pRequest, "/ipp/system"));
  nExit = response.Ok() ? 0 : 1;
  if (nExit != 0) {
    std::fprintf(stderr, "%s: Unable to %s: %s\n", sub.base.c_str(), bDelete ? "delete printer" : "set default printer",
                 cupsLastErrorString());
  }
  return true;
}

// modify: refuses what PAPPL 1.3.1 would drop or store wrongly.
bool RefuseModify(const Subcommand& sub, int& nExit) {
  if (sub.Get("smi55357-device-uri") != nullptr) {
    std::fprintf(stderr,
                 "%s: The device of a printer cannot be changed (PAPPL 1.3.1 offers no way); delete the printer "
                 "and add it again with '-v DEVICE-URI'.\n",
                 sub.base.c_str());
    nExit = 1;
    return true;
  }
  std::string names;
  for (const char* pszName : {"printer-location", "printer-organization", "printer-organizational-unit"}) {
    if (sub.Get(pszName) != nullptr) names += (names.empty() ? "" : ", ") + std::string(pszName);
  }
  if (names.empty()) return false;
  std::fprintf(stderr,
               "%s: %s cannot be changed from the command line: PAPPL 1.3.1 stores printer-location and "
               "printer-organization as printer-geo-location and drops printer-organizational-unit; change "
               "them on the printer's web page.\n",
               sub.base.c_str(), names.c_str());
  nExit = 1;
  return true;
}

// add -v file:///path over the local socket: PAPPL takes a file device
// only when its file exists and the server can write it, and checks that
// before any code of the application runs for a client of the local
// socket (over the network the request guard makes the file).  A file that
// does not exist yet is made here, empty, belonging to the server's user
// (read from the socket), and PAPPL's add runs.  True with nExit set when
// the file cannot be made that way.
bool MakeAddDeviceFile(const Subcommand& sub, int& nExit) {
  const char* pszUri = sub.Get("smi55357-device-uri");
  if (pszUri == nullptr || std::strncmp(pszUri, "file:", 5) != 0 || sub.Get("printer-uri") != nullptr) return false;
  std::string path, options, error;
  struct stat info;
  if (!SplitFileUri(pszUri, path, options, error) || lstat(path.c_str(), &info) == 0) return false;
  Connection connection;
  connection.pHttp = ConnectSocket(sub.base);
  struct ucred server {};
  socklen_t nLength = sizeof server;
  if (connection.pHttp == nullptr ||
      getsockopt(httpGetFd(connection.pHttp), SOL_SOCKET, SO_PEERCRED, &server, &nLength) != 0) {
    return false;  // PAPPL's add starts a server of this user's, or says why it cannot
  }
  if (server.uid != geteuid() && geteuid() != 0) {
    std::fprintf(stderr, "%s: %s does not exist; make it writable for the server's user (uid %u) first.\n",
                 sub.base.c_str(), path.c_str(), static_cast<unsigned>(server.uid));
    nExit = 1;
    return true;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || (server.uid != geteuid() && fchown(fd, server.uid, server.gid) != 0)) {
    std::fprintf(stderr, "%s: Unable to make %s for the device: %s\n", sub.base.c_str(), path.c_str(),
                 std::strerror(errno));
    if (fd >= 0) {
      close(fd);
      unlink(path.c_str());
    }
    nExit = 1;
    return true;
  }
  close(fd);
  return false;
}

// Whether the process pid still runs (a process that has ended and not
// yet been collected by its parent does not).
bool ProcessRuns(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  // A process that has ended but is not collected yet still has its
  // entry, in state Z; without /proc, kill's answer counts.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t nEnd = text.rfind(") ");
  return nEnd == std::string::npos || nEnd + 2 >= text.size() || (text[nEnd + 2] != 'Z' && text[nEnd + 2] != 'X');
}

// shutdown: asks the server of the local socket to stop and waits until
// its process has ended.
bool RunShutdown(const Subcommand& sub, int& nExit) {
  if (sub.nOptions != 0) return false;
  Connection connection;
  connection.pHttp = ConnectSocket(sub.base);
  if (connection.pHttp == nullptr) return false;
  ucred peer{};
  socklen_t nSize = sizeof peer;
  const int nFd = httpGetFd(connection.pHttp);
  const bool bPid = getsockopt(nFd, SOL_SOCKET, SO_PEERCRED, &peer, &nSize) == 0 && peer.pid > 0;
  const Response response(cupsDoRequest(connection.pHttp, SystemRequest(IPP_OP_SHUTDOWN_ALL_PRINTERS), "/ipp/system"));
  if (!response.Ok()) {
    std::fprintf(stderr, "%s: Unable to shutdown server: %s\n", sub.base.c_str(), cupsLastErrorString());
    nExit = 1;
    return true;
  }
  httpClose(connection.pHttp);
  connection.pHttp = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + kShutdownWait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (bPid ? !ProcessRuns(peer.pid) : (connection.pHttp = ConnectSocket(sub.base)) == nullptr) {
      nExit = 0;
      return true;
    }
    if (connection.pHttp != nullptr) {
      httpClose(connection.pHttp);
      connection.pHttp = nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "%s: The server was asked to stop but still runs after %d seconds.\n", sub.base.c_str(),
               static_cast<int>(kShutdownWait.count()));
  nExit = 1;
  return true;
}

// status: the state of the printer (-d or -u) or of the system, as
// "Running, STATE since DATE." with the state reasons in brackets
// ("Running, idle." for a system with no printers yet).
bool RunStatus(const Subcommand& sub, int& nExit) {
  Connection connection;
  std::string printerUri, resource;
  if (!Connect(sub, connection, printerUri, resource)) return false;
  const bool bPrinter = !printerUri.empty();
  const char* pszPrefix = bPrinter ? "printer" : "system";
  const std::string state = std::string(pszPrefix) + "-state";
  const std::string changed = state + "-change-date-time", reasons = state + "-reasons";
  ipp_t* pRequest = nullptr;
  if (bPrinter) {
    pRequest = PrinterAttributesRequest(printerUri, {state.c_str(), changed.c_str(), reasons.c_str()});
  } else {
    pRequest = SystemRequest(IPP_OP_GET_SYSTEM_ATTRIBUTES);
    const char* const attributes[] = {state.c_str(), changed.c_str(), reasons.c_str()};
    ippAddStrings(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, attributes);
  }
  const Response response(cupsDoRequest(connection.pHttp, pRequest, bPrinter ? resource.c_str() : "/ipp/system"));
  const int nState = ippGetInteger(ippFindAttribute(response.pIpp, state.c_str(), IPP_TAG_ENUM), 0);
  if (!response.Ok() || nState < IPP_PSTATE_IDLE || nState > IPP_PSTATE_STOPPED) {
    std::fprintf(stderr, "%s: Unable to get the %s status: %s\n", sub.base.c_str(), pszPrefix, cupsLastErrorString());
    nExit = 1;
    return true;
  }
  static constexpr const char* kStates[] = {"idle", "processing jobs", "stopped"};
  std::string list;
  ipp_attribute_t* pReasons = ippFindAttribute(response.pIpp, reasons.c_str(), IPP_TAG_KEYWORD);
  for (int k = 0; k < ippGetCount(pReasons); ++k) {
    const char* pszReason = ippGetString(pReasons, k, nullptr);
    if (std::strcmp(pszReason, "none") != 0) list += (list.empty() ? "" : ", ") + std::string(pszReason);
  }
  if (!list.empty()) list = " (" + list + ")";
  // A system without printers has no state change to date (PAPPL 1.3.1
  // answers the epoch); it is then just running.
  char szDate[256];
  const time_t since = ippDateToTime(ippGetDate(ippFindAttribute(response.pIpp, changed.c_str(), IPP_TAG_DATE), 0));
  std::string when;
  if (since > 0) when = std::string(" since ") + httpGetDateString2(since, szDate, sizeof szDate);
  std::printf("Running, %s%s%s.\n", kStates[nState - IPP_PSTATE_IDLE], when.c_str(), list.c_str());
  nExit = 0;
  return true;
}

// One value of an option as the options sub-command shows it: a size with
// its dimensions, an enum by its keyword, a range as "LOW to HIGH".
std::string OptionValue(ipp_attribute_t* pAttr, const char* pszName, int nElement) {
  char szValue[256] = "";
  switch (ippGetValueTag(pAttr)) {
    case IPP_TAG_ENUM:
      std::snprintf(szValue, sizeof szValue, "%s", ippEnumString(pszName, ippGetInteger(pAttr, nElement)));
      break;
    case IPP_TAG_INTEGER:
      std::snprintf(szValue, sizeof szValue, "%d", ippGetInteger(pAttr, nElement));
      break;
    case IPP_TAG_BOOLEAN:
      std::snprintf(szValue, sizeof szValue, "%s", ippGetBoolean(pAttr, nElement) ? "true" : "false");
      break;
    case IPP_TAG_RANGE: {
      int nUpper = 0;
      const int nLower = ippGetRange(pAttr, nElement, &nUpper);
      std::snprintf(szValue, sizeof szValue, "%d to %d", nLower, nUpper);
      break;
    }
    case IPP_TAG_RESOLUTION: {
      ipp_res_t units;
      int nY = 0;
      const int nX = ippGetResolution(pAttr, nElement, &nY, &units);
      const char* pszUnits = units == IPP_RES_PER_INCH ? "dpi" : "dpcm";
      if (nX == nY) {
        std::snprintf(szValue, sizeof szValue, "%d%s", nX, pszUnits);
      } else {
        std::snprintf(szValue, sizeof szValue, "%dx%d%s", nX, nY, pszUnits);
      }
      break;
    }
    default:
      if (const char* pszValue = ippGetString(pAttr, nElement, nullptr)) {
        const pwg_media_t* pMedia = std::strcmp(pszName, "media") == 0 ? pwgMediaForPWG(pszValue) : nullptr;
        if (pMedia != nullptr && pMedia->width % 100 == 0) {
          std::snprintf(szValue, sizeof szValue, "%s (%dx%dmm or %.2gx%.2gin)", pszValue, pMedia->width / 100,
                        pMedia->length / 100, pMedia->width / 2540.0, pMedia->length / 2540.0);
        } else if (pMedia != nullptr) {
          std::snprintf(szValue, sizeof szValue, "%s (%.2gx%.2gin or %dx%dmm)", pszValue, pMedia->width / 2540.0,
                        pMedia->length / 2540.0, pMedia->width / 100, pMedia->length / 100);
        } else {
          std::snprintf(szValue, sizeof szValue, "%s", pszValue);
        }
      }
      break;
  }
  return szValue;
}

// Prints "  -o NAME=VALUE" for each supported value of an option, the
// default first and marked.
void PrintOption(ipp_t* pPrinter, const std::string& name) {
  ipp_attribute_t* pSupported = ippFindAttribute(pPrinter, (name + "-supported").c_str(), IPP_TAG_ZERO);
  if (pSupported == nullptr) return;
  const std::string defaultName = name.starts_with("media-") ? "media-col-default/" + name : name + "-default";
  ipp_attribute_t* pDefault = ippFindAttribute(pPrinter, defaultName.c_str(), IPP_TAG_ZERO);
  const std::string defaultValue = pDefault != nullptr ? OptionValue(pDefault, name.c_str(), 0) : "";
  if (!defaultValue.empty()) std::printf("  -o %s=%s (default)\n", name.c_str(), defaultValue.c_str());
  for (int k = 0; k < ippGetCount(pSupported); ++k) {
    const std::string value = OptionValue(pSupported, name.c_str(), k);
    if (value != defaultValue) std::printf("  -o %s=%s\n", name.c_str(), value.c_str());
  }
}

// options: the job options of a printer (-d, -u or the default printer)
// with their supported values, the printer's own settings among them, and
// the printer options modify takes.  PAPPL 1.3.1's lists neither sides,
// print-scaling nor any vendor attribute (vendor attributes since 1.4.0;
// sides and print-scaling not up to 1.4.11).
bool RunOptions(const Subcommand& sub, int& nExit) {
  Connection connection;
  std::string printerUri, resource;
  if (!Connect(sub, connection, printerUri, resource)) return false;  // PAPPL's starts a server
  if (printerUri.empty()) {
    ipp_t* pRequest = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    const Response found(cupsDoRequest(connection.pHttp, pRequest, "/ipp/system"));
    const char* pszName = ippGetString(ippFindAttribute(found.pIpp, "printer-name", IPP_TAG_NAME), 0, nullptr);
    if (pszName == nullptr) {
      std::fprintf(stderr, "%s: No default printer available.\n", sub.base.c_str());
      nExit = 1;
      return true;
    }
    resource = PrinterResource(pszName);
    printerUri = "ipp://localhost" + resource;
  }
  const Response printer(
      cupsDoRequest(connection.pHttp, PrinterAttributesRequest(printerUri, {"all"}), resource.c_str()));
  if (!printer.Ok()) {
    std::fprintf(stderr, "%s: Unable to get printer options: %s\n", sub.base.c_str(), cupsLastErrorString());
    nExit = 1;
    return true;
  }
  static constexpr const char* kJobOptions[] = {"media",
                                                "media-source",
                                                "media-top-offset",
                                                "media-tracking",
                                                "media-type",
                                                "orientation-requested",
                                                "print-color-mode",
                                                "print-content-optimize",
                                                "print-darkness",
                                                "print-quality",
                                                "print-scaling",
                                                "print-speed",
                                                "printer-resolution",
                                                "sides"};
  std::printf("Print job options:\n  -c COPIES\n");
  for (const char* pszName : kJobOptions) PrintOption(printer.pIpp, pszName);
  // The model's own settings: every job attribute that is not one of IPP's.
  static constexpr const char* kStandard[] = {"copies",         "document-format",
                                              "document-name",  "ipp-attribute-fidelity",
                                              "job-hold-until", "job-hold-until-time",
                                              "job-name",       "job-priority",
                                              "media-col",      "multiple-document-handling",
                                              "output-bin",     "page-ranges"};
  ipp_attribute_t* pCreation = ippFindAttribute(printer.pIpp, "job-creation-attributes-supported", IPP_TAG_KEYWORD);
  for (int k = 0; k < ippGetCount(pCreation); ++k) {
    const std::string name = ippGetString(pCreation, k, nullptr);
    bool bKnown = false;
    for (const char* pszName : kJobOptions) bKnown = bKnown || name == pszName;
    for (const char* pszName : kStandard) bKnown = bKnown || name == pszName;
    if (!bKnown) PrintOption(printer.pIpp, name);
  }
  // modify takes the geo location; it refuses the other three
  // (RefuseModify), which are set on the printer's web page.
  std::printf("\nPrinter options:\n");
  PrintOption(printer.pIpp, "printer-darkness");
  std::printf(
      "  -o printer-geo-location='geo:LATITUDE,LONGITUDE'\n"
      "The printer's location, organization and organizational unit are set on its web page.\n");
  nExit = 0;
  return true;
}

}  // namespace

bool RunFixedSubcommand(const std::vector<std::string>& args, int& nExit) {
  if (args.size() < 2) return false;
  const std::string& name = args[1];
  if (name != "add" && name != "delete" && name != "default" && name != "modify" && name != "options" &&
      name != "shutdown" && name != "status") {
    return false;
  }
  Subcommand sub;
  if (!ParseSubcommand(args, sub)) return false;
  if (name == "add") return MakeAddDeviceFile(sub, nExit);
  if (name == "delete" || name == "default") return RunByPrinterId(sub, nExit);
  if (name == "modify") return RefuseModify(sub, nExit);
  if (name == "options") return RunOptions(sub, nExit);
  if (name == "shutdown") return RunShutdown(sub, nExit);
  return RunStatus(sub, nExit);
}
