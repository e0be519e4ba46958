// A private cupsd for the tests.
#include "cupsd_session.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "loopback.h"

// Sets up a private scheduler on disk, starts it as a child process and talks to it as a client.
// The constructor writes the configuration, spawns cupsd and polls its port; failures are kept as
// text in m_error instead of being thrown, so the caller checks Running() before using the object.
// Jobs go in through the lp program, while their state comes back over IPP requests made directly
// with libcups. The port, the child's pid and the scratch directory are the state these steps
// share, and the destructor ends the child before the directory member is destroyed.
extern char** environ;

namespace cupstest {

namespace {

// Waits up to nTimeoutMs for the process to end; true when it did.
bool WaitExit(pid_t pid, int nTimeoutMs) {
  // Polls at 0, 50, 100 ms and so on, the limit included: a timeout of 100 gives three polls, and
  // 0 still gives one. A successful waitpid also reaps the child, so its pid must not be used
  // afterwards.
  for (int nWaited = 0; nWaited <= nTimeoutMs; nWaited += 50) {
    int nStatus = 0;
    if (waitpid(pid, &nStatus, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

CupsdSession::CupsdSession(const ServerBin& serverBin) {
  const std::string root = m_root.path();
  // The filters run as the lp user, who must reach the spool and device
  // directories; cupsd sets the modes of its spool directories itself.
  chmod(root.c_str(), 0755);
  // mkdir makes one level only, so a parent has to stand before its children in this list.
  for (const char* pszDir : {"conf", "conf/ppd", "spool", "spool/tmp", "log", "cache", "state", "out"}) {
    mkdir((m_root / pszDir).c_str(), 0755);
  }
  // Chosen before cupsd.conf is written, because the Listen line there and the later client calls
  // must name the same port.
  m_nPort = qvtest::FreeLoopbackPort();
  qvtest::WriteFile(m_root / "conf/cups-files.conf", "ServerRoot " + root +
                                                         "/conf\n"
                                                         "ServerBin " +
                                                         serverBin.Path() +
                                                         "\n"
                                                         "DataDir /usr/share/cups\n"
                                                         "RequestRoot " +
                                                         root +
                                                         "/spool\n"
                                                         "TempDir " +
                                                         root +
                                                         "/spool/tmp\n"
                                                         "CacheDir " +
                                                         root +
                                                         "/cache\n"
                                                         "StateDir " +
                                                         root +
                                                         "/state\n"
                                                         "ErrorLog " +
                                                         root +
                                                         "/log/error_log\n"
                                                         "AccessLog " +
                                                         root +
                                                         "/log/access_log\n"
                                                         "PageLog " +
                                                         root +
                                                         "/log/page_log\n"
                                                         "FileDevice Yes\n"
                                                         "User lp\n"
                                                         "Group lp\n"
                                                         "SystemGroup root\n");
  // Loopback only, no browsing, and no authentication for the test's own
  // client programs.
  qvtest::WriteFile(m_root / "conf/cupsd.conf",
                    "Listen 127.0.0.1:" + std::to_string(m_nPort) +
                        "\n"
                        "LogLevel debug\n"
                        "WebInterface No\n"
                        "Browsing No\n"
                        "DefaultShared No\n"
                        "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");

  const std::string cupsd = FindProgram("cupsd");
  // Returning here leaves m_pid at -1, so Running() is false and the destructor has nothing to
  // stop.
  if (cupsd.empty()) {
    m_error = "cupsd is not installed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = m_root / "log/cupsd_output";
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in the child in the order they were added: stdout must already be the file
  // when stderr is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // With -f cupsd stays in the foreground, so the spawned pid is the scheduler itself and can be
  // waited for and signalled.
  std::vector<std::string> args = {
      cupsd, "-f", "-c", m_root / "conf/cupsd.conf", "-s", m_root / "conf/cups-files.conf"};
  std::vector<char*> argv;
  // argv holds pointers into the strings of args, so args must stay alive and unchanged until
  // posix_spawn returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int nError = posix_spawn(&m_pid, cupsd.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number, and the pid is unspecified after a failure, hence the
  // reset.
  if (nError != 0) {
    m_pid = -1;
    m_error = "cannot start cupsd";
    return;
  }
  // Up to 150 turns with 100 ms of sleep between them. The exit check comes before the port check,
  // so a cupsd that rejects its configuration is reported at once and not after 15 seconds.
  for (int nWaited = 0; nWaited < 15000 && !m_bReady; nWaited += 100) {
    int nStatus = 0;
    if (waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
      // The child is reaped and its pid may be given to another process; the destructor must not
      // signal it.
      m_pid = -1;
      m_error = "cupsd ended at start: " + qvtest::ReadFile(output) + ErrorLog();
      return;
    }
    m_bReady = qvtest::AcceptsOnLoopback(m_nPort);
    if (!m_bReady) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The process is still there in this case: m_pid is kept so that the destructor stops it.
  if (!m_bReady) m_error = "cupsd does not accept connections: " + ErrorLog();
}

CupsdSession::~CupsdSession() {
  // Also guards the kill below, where a pid of -1 or 0 would address a whole set of processes.
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  if (!WaitExit(m_pid, 10000)) {
    // SIGKILL cannot be caught; the second wait is there to reap the child.
    kill(m_pid, SIGKILL);
    WaitExit(m_pid, 5000);
  }
}

qvtest::RunResult CupsdSession::Client(const std::string& program, const std::vector<std::string>& args) const {
  qvtest::RunOptions options;
  // The CUPS client programs take their server from this variable, which keeps them away from the
  // system's own scheduler.
  options.env = {{"CUPS_SERVER", "127.0.0.1:" + std::to_string(m_nPort)}};
  return qvtest::RunProgram(FindProgram(program), args, options);
}

int CupsdSession::Submit(const std::string& queue, const std::vector<std::string>& lpArgs) const {
  std::vector<std::string> args = {"-d", queue};
  args.insert(args.end(), lpArgs.begin(), lpArgs.end());
  const qvtest::RunResult result = Client("lp", args);
  const std::string marker = "request id is " + queue + "-";
  const size_t nPos = result.out.find(marker);
  // ADD_FAILURE records the failure without leaving the function, so callers still have to test
  // for 0.
  if (result.nExit != 0 || nPos == std::string::npos) {
    ADD_FAILURE() << "lp failed: " << result.out << result.err;
    return 0;
  }
  // For queue qv, lp prints "request id is qv-12 (1 file(s))"; the marker ends after the hyphen
  // and atoi stops at the space, giving 12.
  return std::atoi(result.out.c_str() + nPos + marker.size());
}

int CupsdSession::JobInteger(int nJobId, const char* pszName, ipp_tag_t tag, int nMissing) const {
  // A new blocking connection for this one query, given up after 5000 ms.
  http_t* pHttp = httpConnect2("127.0.0.1", m_nPort, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  if (pHttp == nullptr) return nMissing;
  ipp_t* pRequest = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://127.0.0.1:" + std::to_string(m_nPort) + "/jobs/" + std::to_string(nJobId);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, pszName);
  // cupsDoRequest frees the request, so only the response and the connection are released below.
  ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, "/");
  int nValue = nMissing;
  // Without a response, or with the attribute absent or of another type, the lookup finds nothing
  // and nMissing stays.
  if (ipp_attribute_t* pAttr = ippFindAttribute(pResponse, pszName, tag)) nValue = ippGetInteger(pAttr, 0);
  ippDelete(pResponse);
  httpClose(pHttp);
  return nValue;
}

// 0 lies outside the IPP job states, which start at 3, so it cannot be taken for a real one.
int CupsdSession::JobState(int nJobId) const { return JobInteger(nJobId, "job-state", IPP_TAG_ENUM, 0); }

int CupsdSession::ImpressionsCompleted(int nJobId) const {
  // The fallback is -1 because 0 is a valid count for a job that has printed nothing yet.
  return JobInteger(nJobId, "job-impressions-completed", IPP_TAG_INTEGER, -1);
}

bool CupsdSession::WaitJobState(int nJobId, bool (*pfnDone)(int), int nTimeoutMs) const {
  // Only the sleeps are counted, not the time of the queries. A query that fails hands 0 to the
  // predicate, which must not accept it as done.
  for (int nWaited = 0; nWaited <= nTimeoutMs; nWaited += 200) {
    if (pfnDone(JobState(nJobId))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

std::string CupsdSession::PageLog() const {
  const std::string path = m_root / "log/page_log";
  // A log that does not exist yet reads as empty.
  return qvtest::FileExists(path) ? qvtest::ReadFile(path) : std::string();
}

std::string CupsdSession::ErrorLog() const {
  const std::string path = m_root / "log/error_log";
  return qvtest::FileExists(path) ? qvtest::ReadFile(path) : std::string();
}

}  // namespace cupstest
