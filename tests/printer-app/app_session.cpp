// The printer application server of a test.
#include "app_session.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>
#include <utility>

#include "cups_test_support.h"
#include "loopback.h"

// Runs a printer application server as a child process on a loopback port and drives it as a
// client would. Start spawns the server and polls until its port accepts connections; after that,
// printers are added and jobs queried or cancelled through CUPS IPP calls, while documents and
// free-form requests go through ipptool. The port and the process id are the shared state: URIs
// and connections are built from the port, and a process id that is not positive means no server
// is left to signal or reap.
extern char** environ;

namespace apptest {
namespace {

// An IPP request to the printer; the response or nullptr.
ipp_t* Request(int nPort, const std::string& printer, ipp_t* pRequest) {
  // Connects without encryption, in blocking mode, and gives up after 5000 ms.
  http_t* pHttp = httpConnect2("localhost", nPort, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (pHttp == nullptr) {
    // cupsDoRequest frees the request it is given, so it must be deleted here only when that call
    // is never reached.
    ippDelete(pRequest);
    return nullptr;
  }
  // The response belongs to the caller, who frees it with ippDelete; it is nullptr when no answer
  // came.
  ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, ("/ipp/print/" + printer).c_str());
  httpClose(pHttp);
  return pResponse;
}

// Addresses a job by its printer's URI plus the job number. ippNewRequest has already put the
// charset and language first, as IPP demands, so the other operation attributes can simply follow.
ipp_t* JobRequest(ipp_op_t op, const std::string& uri, int nJobId) {
  ipp_t* pRequest = ippNewRequest(op);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddInteger(pRequest, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", nJobId);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
  return pRequest;
}

}  // namespace

std::string AppProgram() { return cupstest::Stage::BinDir() + "/qv-printer-app"; }

// The slow unwinder gives leak reports full stacks even through libraries built without frame
// pointers, so that the suppressions find the frames they name.
std::pair<std::string, std::optional<std::string>> PapplLeakSuppression() {
  return {"LSAN_OPTIONS", std::string("suppressions=") + QV_PAPPL_LEAKS + ":fast_unwind_on_malloc=0"};
}

// Makes the directories the server is later pointed to, but starts nothing; Start is a separate
// call.
AppSession::AppSession(std::string program) : m_program(std::move(program)) {
  for (const char* pszDir : {"spool", "tmp", "out"}) mkdir((m_root / pszDir).c_str(), 0700);
}

// Ends the server before the members, m_root among them, are destroyed, also when a test returns
// early.
AppSession::~AppSession() { Stop(); }

// Returns true once the port accepts a connection. After a timeout the child still runs and m_pid
// stays set, so Stop, Kill or the destructor must end it.
bool AppSession::Start(std::string& error) {
  // Chosen once and kept, so a server started again after Stop or Kill has the same URIs.
  if (m_nPort == 0) m_nPort = qvtest::FreeLoopbackPort();
  std::vector<std::string> args = m_launcher;
  args.insert(args.end(), {m_program, "server", "-o", "listen-hostname=localhost", "-o",
                           "server-port=" + std::to_string(m_nPort), "-o", "spool-directory=" + SpoolDir(), "-o",
                           "state-file=" + StateFile(), "-o", "log-file=" + (m_root / "log"), "-o", "log-level=debug",
                           "-o", "file-device-directory=" + (m_root / "out")});
  for (const std::string& option : m_options) args.insert(args.end(), {"-o", option});
  // The pointers lead into the strings of args, which must not change from here until the spawn.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // SNAP_COMMON: PAPPL 1.3.1 puts root's local socket there, so that this
  // server's socket is its own and not the one every root server shares.
  qvtest::EnvChanges envChanges = {
      {"TMPDIR", m_root / "tmp"}, {"HOME", m_root.path()}, {"SNAP_COMMON", m_root.path()}, PapplLeakSuppression()};
  envChanges.insert(envChanges.end(), m_serverEnv.begin(), m_serverEnv.end());
  std::vector<std::string> envText = qvtest::ChildEnvironment(envChanges);
  std::vector<char*> env;
  for (std::string& entry : envText) env.push_back(entry.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = m_root / "server.out";
  // Appending keeps the output of earlier starts. The actions run in order, so standard error
  // joins standard output only after that is open.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawn does no PATH search, so the first word, from the launcher if there is one, must be
  // a path. It returns the error number, and m_pid is undefined after a failure, hence the reset
  // below.
  const int nError = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (nError != 0) {
    m_pid = -1;
    error = "cannot start " + args[0];
    return false;
  }
  // Up to 150 polls of 100 ms, about 15 s.
  for (int nWaited = 0; nWaited < 15000; nWaited += 100) {
    int nStatus = 0;
    // Looking for an early end first reports the server's own output instead of waiting out the
    // time. The child is reaped here, so its id must be forgotten before the system reuses it.
    if (waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
      m_pid = -1;
      error = "the server ended: " + qvtest::ReadFile(output);
      return false;
    }
    if (qvtest::AcceptsOnLoopback(m_nPort)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error = "the server does not answer on port " + std::to_string(m_nPort);
  return false;
}

// Asks with SIGTERM, polls for about 20 s and then forces the end. The guard matters because kill
// with 0 or -1 would signal a whole group of processes; it also makes a second call harmless.
void AppSession::Stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  for (int nWaited = 0; nWaited < 20000; nWaited += 50) {
    int nStatus = 0;
    if (waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

// Does not block. It also reaps an ended server, so later calls of Stop and Kill do nothing; true
// is returned as well when none was started.
bool AppSession::HasEnded() {
  if (m_pid <= 0) return true;
  int nStatus = 0;
  if (waitpid(m_pid, &nStatus, WNOHANG) != m_pid) return false;
  m_pid = -1;
  return true;
}

// Gives the server no chance to finish or save anything, unlike Stop. A following Start uses the
// same port, spool directory and state file.
void AppSession::Kill() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

// Has the same SNAP_COMMON as the server, so that the sub-command looks for the local socket where
// this server puts it. The launcher and m_serverEnv are not applied.
qvtest::RunResult AppSession::Client(const std::vector<std::string>& args) const {
  qvtest::RunOptions run;
  run.env = {
      {"TMPDIR", m_root / "tmp"}, {"HOME", m_root.path()}, {"SNAP_COMMON", m_root.path()}, PapplLeakSuppression()};
  return qvtest::RunProgram(m_program, args, run);
}

bool AppSession::AddPrinter(const std::string& name, std::string& error, const std::string& givenUri) const {
  mkdir(DeviceDir(name).c_str(), 0700);
  // Create-Printer over the TCP port: the sub-commands' local socket is
  // shared by every server a root user runs.
  ipp_t* pRequest = ippNewRequest(IPP_OP_CREATE_PRINTER);
  const std::string systemUri = "ipp://localhost:" + std::to_string(m_nPort) + "/ipp/system";
  // Without a given URI the printer writes into its own directory, the one DeviceFiles lists.
  const std::string deviceUri = givenUri.empty() ? "file://" + DeviceDir(name) : givenUri;
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr, systemUri.c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "printer-service-type", nullptr, "print");
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "smi55357-driver", nullptr, "sample");
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "smi55357-device-uri", nullptr, deviceUri.c_str());
  ippAddString(pRequest, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name.c_str());
  http_t* pHttp = httpConnect2("localhost", m_nPort, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  ipp_t* pResponse = pHttp != nullptr ? cupsDoRequest(pHttp, pRequest, "/ipp/system") : nullptr;
  if (pHttp == nullptr) ippDelete(pRequest);
  if (pHttp != nullptr) httpClose(pHttp);
  // The successful codes run from 0 to 2, ok-conflicting, so ignored or conflicting attributes
  // still count as success.
  const bool bOk = pResponse != nullptr && ippGetStatusCode(pResponse) <= IPP_STATUS_OK_CONFLICTING;
  if (!bOk) {
    error = std::string("Create-Printer failed: ") + cupsLastErrorString();
    // The CUPS getters accept a null response and return nullptr, so this also holds when no
    // connection was made.
    const char* pszDetail =
        ippGetString(ippFindAttribute(pResponse, "detailed-status-message", IPP_TAG_TEXT), 0, nullptr);
    if (pszDetail != nullptr) error += std::string(" (") + pszDetail + ")";
  }
  ippDelete(pResponse);
  return bOk;
}

std::string AppSession::Uri(const std::string& printer) const {
  return "ipp://localhost:" + std::to_string(m_nPort) + "/ipp/print/" + printer;
}

// Returns the job number, or 0 with ipptool's output in error. The format and the attribute lines
// go into the test as they are, so each line must be valid ipptool syntax, such as "ATTR integer
// copies 2".
int AppSession::Print(const std::string& printer, const std::string& document, const std::string& format,
                      const std::string& user, const std::string& jobName, const std::vector<std::string>& attributes,
                      std::string& error) const {
  std::string test =
      "{\n  OPERATION Print-Job\n  GROUP operation-attributes-tag\n"
      "  ATTR charset attributes-charset utf-8\n"
      "  ATTR language attributes-natural-language en\n"
      "  ATTR uri printer-uri $uri\n"
      "  ATTR name requesting-user-name \"$requser\"\n"
      "  ATTR name job-name \"$jobname\"\n"
      "  ATTR mimeMediaType document-format " +
      format +
      "\n"
      "  GROUP job-attributes-tag\n";
  for (const std::string& line : attributes) test += "  " + line + "\n";
  // The EXPECT line makes ipptool fail when the answer carries no job number.
  test += "  FILE $filename\n  STATUS successful-ok\n  EXPECT job-id OF-TYPE integer\n}\n";
  qvtest::TempDir dir;
  qvtest::WriteFile(dir / "print.test", test);
  // ipptool replaces $uri and $filename from the URI and "-f", and the other two variables from
  // "-d". The verbose output lists the response attributes, which the search below needs.
  const qvtest::RunResult result = qvtest::RunProgram(
      cupstest::FindProgram("ipptool"),
      {"-tv", "-d", "requser=" + user, "-d", "jobname=" + jobName, "-f", document, Uri(printer), dir / "print.test"});
  std::smatch match;
  // A line with "job-id (integer) = 12" yields 12.
  if (result.nExit != 0 || !std::regex_search(result.out, match, std::regex("job-id \\(integer\\) = ([0-9]+)"))) {
    error = result.out + result.err;
    return 0;
  }
  return std::stoi(match[1]);
}

// Hands back ipptool's result unjudged, so the caller checks exit status and output.
qvtest::RunResult AppSession::RunIppTest(const std::string& uri, const std::string& test) const {
  qvtest::TempDir dir;
  qvtest::WriteFile(dir / "request.test", test);
  return qvtest::RunProgram(cupstest::FindProgram("ipptool"), {"-tv", uri, dir / "request.test"});
}

// Without a response the default status is returned, and an attribute missing from the response
// leaves its field at the default.
JobStatus AppSession::Job(const std::string& printer, int nJobId) const {
  JobStatus status;
  ipp_t* pResponse = Request(m_nPort, printer, JobRequest(IPP_OP_GET_JOB_ATTRIBUTES, Uri(printer), nJobId));
  if (pResponse == nullptr) return status;
  if (ipp_attribute_t* pState = ippFindAttribute(pResponse, "job-state", IPP_TAG_ENUM)) {
    status.nState = ippGetInteger(pState, 0);
  }
  if (ipp_attribute_t* pMessage = ippFindAttribute(pResponse, "job-state-message", IPP_TAG_TEXT)) {
    // The response owns this text, so it is read before ippDelete.
    status.message = ippGetString(pMessage, 0, nullptr);
  }
  ippDelete(pResponse);
  return status;
}

// Canceled, aborted and completed are the states from IPP_JSTATE_CANCELED up. On a timeout the
// last status seen is returned, so callers must check nState. A timeout of 250 queries at 0, 100
// and 200 ms, not counting the time the requests take.
JobStatus AppSession::WaitJobEnd(const std::string& printer, int nJobId, int nTimeoutMs) const {
  JobStatus status;
  for (int nWaited = 0; nWaited <= nTimeoutMs; nWaited += 100) {
    status = Job(printer, nJobId);
    if (status.nState >= IPP_JSTATE_CANCELED) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return status;
}

// True means the server accepted the request; WaitJobEnd tells when the job has ended.
bool AppSession::Cancel(const std::string& printer, int nJobId) const {
  ipp_t* pResponse = Request(m_nPort, printer, JobRequest(IPP_OP_CANCEL_JOB, Uri(printer), nJobId));
  const bool bOk = pResponse != nullptr && ippGetStatusCode(pResponse) <= IPP_STATUS_OK_CONFLICTING;
  ippDelete(pResponse);
  return bOk;
}

// A directory that cannot be opened gives an empty list. Names with a leading dot, "." and ".."
// included, are skipped, and sorting is needed because readdir promises no order.
std::vector<std::string> AppSession::DeviceFiles(const std::string& printer) const {
  std::vector<std::string> files;
  const std::string dir = DeviceDir(printer);
  if (DIR* pDir = opendir(dir.c_str())) {
    while (const dirent* pEntry = readdir(pDir)) {
      if (pEntry->d_name[0] != '.') files.push_back(dir + "/" + pEntry->d_name);
    }
    closedir(pDir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace apptest
