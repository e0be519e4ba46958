// The printer application against clients that try to get in: file:
// devices that write elsewhere, job names that break files and the state
// file, listeners beyond loopback without logins, logins by secondary
// groups, defaults no job can print with, another user's job password,
// and who may reach the local socket of the administrators.  Every server
// is the test's own, reached over its loopback port or its own socket;
// clients are ipptool, libcups and the program's sub-commands, some of
// them run as other users.
#include <crypt.h>
#include <cups/cups.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"
#include "loopback.h"

namespace apptest {
namespace {

using IppPtr = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

// What libcups reports when the server asks for a login (HTTP 401) and the
// test's password callback has none to give.
constexpr http_status_t kLoginAsked = HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED;

// An ipptool test of one operation on $uri (its URI attribute named
// pszUriAttr), with more lines of the operation group and other groups.
std::string IppTest(const char* pszOperation, const char* pszUriAttr, const std::string& lines) {
  return std::string("{\n OPERATION ") + pszOperation +
         "\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
         " ATTR language attributes-natural-language en\n ATTR uri " +
         pszUriAttr + " $uri\n" + lines + "}\n";
}

// The status-code keyword of ipptool's verbose output, or empty.
std::string StatusOf(const std::string& output) {
  std::smatch match;
  return std::regex_search(output, match, std::regex("status-code = ([a-z-]+)")) ? match[1].str() : "";
}

// The answer to a request of the test.
struct Answer {
  http_status_t http = HTTP_STATUS_ERROR;
  ipp_status_t status = IPP_STATUS_ERROR_INTERNAL;
  std::string message, detail;
  IppPtr response{nullptr, ippDelete};
};

// Sends request to host (a name, an address or a local socket's path) and
// port, with HTTP Basic credentials "user:password" when given.
Answer Ask(const std::string& host, int nPort, const std::string& resource, ipp_t* pRequest,
           const std::string& credentials = "") {
  Answer answer;
  http_t* pHttp =
      httpConnect2(host.c_str(), nPort, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
  if (pHttp == nullptr) {
    ippDelete(pRequest);
    return answer;
  }
  if (!credentials.empty()) {
    char szCoded[1024];
    httpEncode64_2(szCoded, sizeof szCoded, credentials.data(), static_cast<int>(credentials.size()));
    httpSetAuthString(pHttp, "Basic", szCoded);
  }
  answer.response.reset(cupsDoRequest(pHttp, pRequest, resource.c_str()));
  answer.http = httpGetStatus(pHttp);
  answer.status = cupsLastError();
  if (answer.response) {
    answer.status = ippGetStatusCode(answer.response.get());
    if (const char* psz =
            ippGetString(ippFindAttribute(answer.response.get(), "status-message", IPP_TAG_TEXT), 0, nullptr)) {
      answer.message = psz;
    }
    if (const char* psz = ippGetString(ippFindAttribute(answer.response.get(), "detailed-status-message", IPP_TAG_TEXT),
                                       0, nullptr)) {
      answer.detail = psz;
    }
  }
  httpClose(pHttp);
  return answer;
}

ipp_t* NewRequest(ipp_op_t op, const char* pszUriAttr, const std::string& uri) {
  ipp_t* pRequest = ippNewRequest(op);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, pszUriAttr, nullptr, uri.c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
  return pRequest;
}

// A Create-Printer request of the sample model.
ipp_t* CreatePrinterRequest(const std::string& name, const std::string& deviceUri) {
  ipp_t* pRequest = NewRequest(IPP_OP_CREATE_PRINTER, "system-uri", "ipp://localhost/ipp/system");
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "printer-service-type", nullptr, "print");
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "smi55357-driver", nullptr, "sample");
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "smi55357-device-uri", nullptr, deviceUri.c_str());
  ippAddString(pRequest, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name.c_str());
  return pRequest;
}

// The names of the server's printers, sorted.
std::vector<std::string> PrinterNames(const AppSession& app) {
  Answer answer = Ask("localhost", app.Port(), "/ipp/system",
                      NewRequest(IPP_OP_GET_PRINTERS, "system-uri", "ipp://localhost/ipp/system"));
  std::vector<std::string> names;
  if (!answer.response) return names;
  for (ipp_attribute_t* pAttr = ippFindAttribute(answer.response.get(), "printer-name", IPP_TAG_NAME); pAttr;
       pAttr = ippFindNextAttribute(answer.response.get(), "printer-name", IPP_TAG_NAME)) {
    names.emplace_back(ippGetString(pAttr, 0, nullptr));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A printer attribute as ippAttributeString shows it, or "(none)".
std::string PrinterValue(const AppSession& app, const std::string& printer, const char* pszName) {
  ipp_t* pRequest = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", app.Uri(printer));
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, pszName);
  Answer answer = Ask("localhost", app.Port(), "/ipp/print/" + printer, pRequest);
  ipp_attribute_t* pAttr = answer.response ? ippFindAttribute(answer.response.get(), pszName, IPP_TAG_ZERO) : nullptr;
  if (pAttr == nullptr) return "(none)";
  char szValue[2048];
  ippAttributeString(pAttr, szValue, sizeof szValue);
  return szValue;
}

// Every file below dir, with its path.
void ListTree(const std::string& dir, std::vector<std::string>& files) {
  DIR* pDir = opendir(dir.c_str());
  if (pDir == nullptr) return;
  while (const dirent* pEntry = readdir(pDir)) {
    const std::string name = pEntry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      ListTree(path, files);
    } else {
      files.push_back(path);
    }
  }
  closedir(pDir);
}

// Runs a program as another user (uid, gid, supplementary groups) through
// setpriv.
qvtest::RunResult RunAs(int nUid, int nGid, const std::string& groups, const std::string& program,
                        const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--reuid=" + std::to_string(nUid), "--regid=" + std::to_string(nGid),
                                  groups.empty() ? "--clear-groups" : "--groups=" + groups, program};
  all.insert(all.end(), args.begin(), args.end());
  return qvtest::RunProgram("/usr/bin/setpriv", all);
}

// The URI of a local socket for ipptool and the sub-commands.
std::string SocketUri(const std::string& path) {
  std::string uri = "ipp://";
  for (char c : path) uri += c == '/' ? std::string("%2F") : std::string(1, c);
  return uri + "/ipp/system";
}

// A non-loopback IPv4 address of this machine, or empty.
std::string NetworkAddress() {
  ifaddrs* pList = nullptr;
  if (getifaddrs(&pList) != 0) return "";
  std::string address;
  for (ifaddrs* p = pList; p != nullptr && address.empty(); p = p->ifa_next) {
    if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET) continue;
    char szText[64];
    const http_addr_t* pAddr = reinterpret_cast<const http_addr_t*>(p->ifa_addr);
    if (!httpAddrLocalhost(pAddr)) address = httpAddrString(pAddr, szText, sizeof szText);
  }
  freeifaddrs(pList);
  return address;
}

class HostileAccessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No password prompts: a refused login is an answer.
    cupsSetPasswordCB2([](const char*, http_t*, const char*, const char*, void*) -> const char* { return nullptr; },
                       nullptr);
    s_pDocs = new qvtest::TempDir();
    cupstest::MakePdf(cupstest::SamplePostScript(1), *s_pDocs / "one-page.pdf");
  }
  static void TearDownTestSuite() { delete s_pDocs; }

  void StartWithPrinter() {
    std::string error;
    ASSERT_TRUE(m_app.Start(error)) << error;
    ASSERT_TRUE(m_app.AddPrinter("qv", error)) << error;
  }

  // Sends the one-page document; the job's id, or 0 with error set.
  int PrintOne(const std::string& printer, const std::string& user, const std::string& jobName,
               const std::vector<std::string>& attributes, std::string& error) const {
    std::vector<std::string> all = {"ATTR keyword media iso_a6_105x148mm"};
    all.insert(all.end(), attributes.begin(), attributes.end());
    return m_app.Print(printer, *s_pDocs / "one-page.pdf", "application/pdf", user, jobName, all, error);
  }

  std::string SystemUri() const { return "ipp://localhost:" + std::to_string(m_app.Port()) + "/ipp/system"; }

  // Print-Job of the one-page document on printer qv with lines of the
  // operation group (after document-format) and the job group, written
  // into the test file itself, where ipptool reads escapes such as "\n".
  // The job's id, or 0 (the failed expectation shows ipptool's output).
  int PrintWithLines(const std::string& opLines, const std::string& jobLines) {
    qvtest::WriteFile(m_scratch / "print.test",
                      IppTest("Print-Job", "printer-uri",
                              " ATTR mimeMediaType document-format application/pdf\n" + opLines +
                                  " GROUP job-attributes-tag\n ATTR keyword media iso_a6_105x148mm\n" + jobLines +
                                  " FILE $filename\n STATUS successful-ok\n"));
    const qvtest::RunResult result =
        qvtest::RunProgram(cupstest::FindProgram("ipptool"),
                           {"-tv", "-f", *s_pDocs / "one-page.pdf", m_app.Uri("qv"), m_scratch / "print.test"});
    std::smatch match;
    EXPECT_TRUE(std::regex_search(result.out, match, std::regex("job-id \\(integer\\) = ([0-9]+)"))) << result.out;
    return match.empty() ? 0 : std::stoi(match[1]);
  }

  static qvtest::TempDir* s_pDocs;
  AppSession m_app;
  qvtest::TempDir m_scratch;
};
qvtest::TempDir* HostileAccessTest::s_pDocs = nullptr;

// file: devices write only inside the folder the server was given: every
// URI that leads out of it is refused, over IPP and through the add
// sub-command on the local socket, with the reason; nothing is written
// outside.  A printer of the state file outside a new folder is paused.
TEST_F(HostileAccessTest, FileDevicesStayInTheirFolder) {
  const std::string socketDir = m_scratch / "run";
  ASSERT_EQ(0, mkdir(socketDir.c_str(), 0700));
  m_app.SetServerOptions({"admin-socket=" + socketDir + "/qv.sock"});
  StartWithPrinter();
  const std::string out = m_app.Root() + "/out";
  const std::string outside = m_scratch / "outside";
  ASSERT_EQ(0, mkdir(outside.c_str(), 0700));
  qvtest::WriteFile(outside + "/victim", "keep me");
  ASSERT_EQ(0, symlink(outside.c_str(), (out + "/link-out").c_str()));
  ASSERT_EQ(0, mkdir((out + "/inside").c_str(), 0700));
  const std::string sibling = out + "-sibling";
  ASSERT_EQ(0, mkdir(sibling.c_str(), 0700));

  const std::vector<std::string> refused = {
      "file://" + outside + "/victim",
      "file://" + out + "/../state",
      "file://" + out + "/%2E%2E/state",
      "file://" + out + "/link-out/victim",
      "file://" + out + "/link-out",
      "file://" + sibling,
      "file:///etc/passwd",
      "file:///dev/null",
      "file://" + out + "/inside?ext=../../x",
      "file://otherhost" + out + "/inside",
      "file://" + out + "/" + std::string(300, 'a'),
  };
  for (size_t k = 0; k < refused.size(); ++k) {
    SCOPED_TRACE(refused[k]);
    const Answer answer =
        Ask("localhost", m_app.Port(), "/ipp/system", CreatePrinterRequest("bad" + std::to_string(k), refused[k]));
    EXPECT_GE(answer.status, IPP_STATUS_ERROR_BAD_REQUEST);
    if (refused[k].find("?ext=") == std::string::npos && refused[k].find("otherhost") == std::string::npos &&
        refused[k].size() < 300) {
      EXPECT_NE(std::string::npos, answer.detail.find("file-device-directory")) << answer.detail;
    }
  }
  // The add sub-command, over the local socket of the administrators.
  const qvtest::RunResult add = m_app.Client(
      {"add", "-u", SocketUri(socketDir + "/qv.sock"), "-d", "viasocket", "-m", "sample", "-v", "file:///etc/passwd"});
  EXPECT_EQ(1, add.nExit) << add.out << add.err;
  EXPECT_NE(std::string::npos, m_app.Log().find("Printer not added: the device URI file:///etc/passwd writes outside"));
  // What the folder allows: a folder and a file inside it.
  EXPECT_EQ(IPP_STATUS_OK,
            Ask("localhost", m_app.Port(), "/ipp/system", CreatePrinterRequest("inside", "file://" + out + "/inside"))
                .status);
  EXPECT_EQ(std::vector<std::string>({"inside", "qv"}), PrinterNames(m_app));
  EXPECT_EQ("keep me", qvtest::ReadFile(outside + "/victim"));

  // Started with another folder, the server keeps the printers whose
  // device lies outside it but pauses them: their jobs wait.
  m_app.Stop();
  m_app.SetServerOptions({"file-device-directory=" + sibling});
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  EXPECT_EQ(std::vector<std::string>({"inside", "qv"}), PrinterNames(m_app));
  EXPECT_EQ("stopped", PrinterValue(m_app, "qv", "printer-state"));
  const int nJob = PrintOne("qv", "alice", "waits", {}, error);
  ASSERT_NE(0, nJob) << error;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(IPP_JSTATE_PENDING, m_app.Job("qv", nJob).nState);
  EXPECT_TRUE(m_app.DeviceFiles("qv").empty());
  EXPECT_NE(std::string::npos, m_app.Log().find("the printer is paused"));
}

// Whatever the job's name, the device folder gets one file per job, named
// "job-<id>-" and the name's safe characters, short enough for any file
// system; nothing lands elsewhere and the printer keeps printing (a name
// too long for a file name used to stop it for good).
TEST_F(HostileAccessTest, JobNamesMakeSafeDeviceFiles) {
  StartWithPrinter();
  const std::vector<std::string> names = {
      std::string(2000, 'n'),
      "../../../../etc/passwd",
      "a/b/c",
      "line\\r\\nbreak",
      "\\033%-12345X@PJL",
      std::string(120, 'x') + "\xc3\xa9\xe5\x90\x8d" + std::string(200, 'y'),
      ".",
      "-rf *",
      "quotes \\\"dq\\\" 'sq' $(x) `y`",
  };
  std::vector<std::string> before;
  ListTree(m_app.Root() + "/out", before);
  const std::regex safe("job-[0-9]+-[A-Za-z0-9._-]*\\.prn");
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 60));
    std::string error;
    const int nJob = PrintOne("qv", "alice", name, {}, error);
    ASSERT_NE(0, nJob) << error;
    const JobStatus status = m_app.WaitJobEnd("qv", nJob, 60000);
    EXPECT_EQ(IPP_JSTATE_COMPLETED, status.nState) << status.message;
    std::vector<std::string> after;
    ListTree(m_app.Root() + "/out", after);
    std::vector<std::string> added;
    for (const std::string& path : after) {
      if (std::find(before.begin(), before.end(), path) == before.end()) added.push_back(path);
    }
    ASSERT_EQ(1u, added.size());
    const std::string file = added[0].substr(added[0].find_last_of('/') + 1);
    EXPECT_EQ(m_app.DeviceDir("qv") + "/" + file, added[0]);
    EXPECT_TRUE(std::regex_match(file, safe)) << file;
    EXPECT_EQ(0u, file.find("job-" + std::to_string(nJob) + "-")) << file;
    EXPECT_LE(file.size(), 143u);
    EXPECT_TRUE(cupstest::DecodeJob(qvtest::ReadFile(added[0])).ok);
    before = after;
  }
  EXPECT_EQ("idle", PrinterValue(m_app, "qv", "printer-state"));
}

// Listening beyond loopback needs logins: without auth-service and
// admin-group the server does not start and says why.  With them it
// starts, and an administrator's request or page from another host is
// not served without TLS and a login.
TEST_F(HostileAccessTest, ListeningBeyondLoopbackNeedsLogins) {
  const std::string address = NetworkAddress();
  std::vector<std::vector<std::string>> refused = {
      {"listen-hostname=*"},
      {"listen-hostname=0.0.0.0"},
      {"listen-hostname=*", "auth-service=login"},
      {"listen-hostname=*", "admin-group=lpadmin"},
  };
  if (!address.empty()) refused.push_back({"listen-hostname=" + address});
  for (const std::vector<std::string>& options : refused) {
    SCOPED_TRACE(options[0] + (options.size() > 1 ? " " + options[1] : ""));
    std::vector<std::string> args = {"server",
                                     "-o",
                                     "server-port=" + std::to_string(qvtest::FreeLoopbackPort()),
                                     "-o",
                                     "spool-directory=" + (m_scratch / "spool"),
                                     "-o",
                                     "state-file=" + (m_scratch / "state")};
    for (const std::string& option : options) args.insert(args.end(), {"-o", option});
    qvtest::RunOptions run;
    run.env = {{"TMPDIR", m_scratch.path()}, {"HOME", m_scratch.path()}, PapplLeakSuppression()};
    // A server that started anyway would run for good: timeout ends it.
    args.insert(args.begin(), {"20", AppProgram()});
    const qvtest::RunResult result = qvtest::RunProgram("/usr/bin/timeout", args, run);
    EXPECT_EQ(1, result.nExit) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("reaches beyond loopback, which needs logins")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("auth-service")) << result.err;
  }

  if (address.empty()) GTEST_SKIP() << "this machine has no network address other than loopback";
  m_app.SetServerOptions({"listen-hostname=*", "auth-service=login", "admin-group=lpadmin"});
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  // libcups upgrades to TLS as asked, is then asked to log in, and has no
  // password to give (kLoginAsked); no printer is made.
  const Answer add =
      Ask(address, m_app.Port(), "/ipp/system", CreatePrinterRequest("remote", "file://" + m_app.Root() + "/out"));
  EXPECT_EQ(kLoginAsked, add.http);
  EXPECT_NE(std::string::npos, m_app.Log().find("Upgrading to encrypted connection")) << m_app.Log();
  http_t* pHttp =
      httpConnect2(address.c_str(), m_app.Port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
  ASSERT_NE(nullptr, pHttp);
  httpClearFields(pHttp);
  httpSetField(pHttp, HTTP_FIELD_HOST, (address + ":" + std::to_string(m_app.Port())).c_str());
  ASSERT_EQ(0, httpGet(pHttp, "/addprinter"));
  http_status_t status;
  while ((status = httpUpdate(pHttp)) == HTTP_STATUS_CONTINUE) {
  }
  httpFlush(pHttp);
  httpClose(pHttp);
  EXPECT_NE(HTTP_STATUS_OK, status);
  EXPECT_EQ(std::vector<std::string>(), PrinterNames(m_app));
}

// Logins: the administrators' group counts by a secondary group (PAPPL
// 1.3.1 alone counts only the primary one).  The server runs in a mount
// namespace of its own whose user, group, password and PAM files are the
// test's: qvadmin is in qvadmins by a secondary group, qvother is not.
TEST_F(HostileAccessTest, AdministratorsLogInByASecondaryGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "a mount namespace with the test's own user files needs root";
  if (qvtest::RunProgram("/usr/bin/unshare", {"-m", "true"}).nExit != 0) {
    GTEST_SKIP() << "this machine gives no mount namespaces (unshare -m), which the test's own user files need";
  }
  const std::string etc = m_scratch / "etc";
  ASSERT_EQ(0, mkdir(etc.c_str(), 0755));
  ASSERT_EQ(0, mkdir((etc + "/pam.d").c_str(), 0755));
  const char* pszHash = crypt("Sesame-42", "$6$qvhostiletest$");
  ASSERT_NE(nullptr, pszHash);
  qvtest::WriteFile(etc + "/passwd", qvtest::ReadFile("/etc/passwd") +
                                         "qvadmin:x:4301:100::/nonexistent:/usr/sbin/nologin\n"
                                         "qvother:x:4302:100::/nonexistent:/usr/sbin/nologin\n");
  qvtest::WriteFile(etc + "/group", qvtest::ReadFile("/etc/group") + "qvadmins:x:4300:qvadmin\n");
  qvtest::WriteFile(etc + "/shadow", qvtest::ReadFile("/etc/shadow") + "qvadmin:" + pszHash +
                                         ":19000:0:99999:7:::\nqvother:" + pszHash + ":19000:0:99999:7:::\n");
  qvtest::WriteFile(etc + "/pam.d/qv-hostile-test", "auth required pam_unix.so\naccount required pam_unix.so\n");
  const std::string script = "mount --bind " + etc + "/passwd /etc/passwd && mount --bind " + etc +
                             "/group /etc/group && mount --bind " + etc + "/shadow /etc/shadow && mount --bind " + etc +
                             "/pam.d /etc/pam.d && exec \"$0\" \"$@\"";
  m_app.SetLauncher({"/usr/bin/unshare", "-m", "--", "/bin/sh", "-c", script});
  m_app.SetServerOptions({"auth-service=qv-hostile-test", "admin-group=qvadmins"});
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  const std::string device = "file://" + m_app.Root() + "/out";
  struct Case {
    const char* pszCredentials;
    http_status_t http;
  };
  const Case cases[] = {
      {"", kLoginAsked},
      {"qvadmin:wrong", kLoginAsked},
      {"qvother:Sesame-42", HTTP_STATUS_FORBIDDEN},
      {"qvadmin:Sesame-42", HTTP_STATUS_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCredentials);
    const Answer answer =
        Ask("localhost", m_app.Port(), "/ipp/system", CreatePrinterRequest("byadmin", device), c.pszCredentials);
    EXPECT_EQ(c.http, answer.http) << qvtest::ReadFile(m_app.Root() + "/server.out");
  }
  // Anyone who logs in may print (the printer has no print group).
  ipp_t* pRequest = NewRequest(IPP_OP_VALIDATE_JOB, "printer-uri", m_app.Uri("byadmin"));
  EXPECT_EQ(IPP_STATUS_OK, Ask("localhost", m_app.Port(), "/ipp/print/byadmin", pRequest, "qvother:Sesame-42").status);
  EXPECT_NE(std::string::npos, m_app.Log().find("Authenticated as \"qvadmin\" (group \"qvadmins\")"));
}

// Names, texts and values with control characters never write lines of
// their own into the state file, whichever way they come: Print-Job,
// Create-Printer, Set-Printer-Attributes and Set-System-Attributes over
// the network, and the same over the administrators' local socket, which
// PAPPL lets in unasked.  After a restart no injected printer is there
// and no printer is lost.
TEST_F(HostileAccessTest, ControlCharactersNeverReachTheStateFile) {
  const std::string socketDir = m_scratch / "run";
  ASSERT_EQ(0, mkdir(socketDir.c_str(), 0700));
  const std::string socket = socketDir + "/qv.sock";
  m_app.SetServerOptions({"admin-socket=" + socket});
  StartWithPrinter();
  const std::string injected =
      "\\r\\n</Printer>\\n<Printer id=77 name=inj did= uri=file:///tmp/inj driver=sample>"
      "\\nMaxActiveJobs 0\\n";
  std::string error;
  const int nJob = PrintWithLines(
      " ATTR name requesting-user-name \"alice\\nbob\"\n ATTR name job-name \"evil" + injected + "\"\n", "");
  ASSERT_NE(0, nJob);
  EXPECT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nJob).nState);

  const std::string printerGroup = " GROUP printer-attributes-tag\n";
  struct Request {
    const char* pszOperation;
    const char* pszUriAttr;
    std::string uri, lines;
  };
  const std::vector<Request> requests = {
      {"Create-Printer", "system-uri", SystemUri(),
       " ATTR keyword printer-service-type print\n ATTR keyword smi55357-driver sample\n"
       " ATTR uri smi55357-device-uri file://" +
           m_app.DeviceDir("qv") + "\n" + printerGroup + " ATTR name printer-name \"net\\nname" + injected +
           "\"\n ATTR text printer-location \"loc" + injected + "\"\n"},
      {"Set-Printer-Attributes", "printer-uri", m_app.Uri("qv"),
       printerGroup + " ATTR text printer-location \"room" + injected +
           "\"\n ATTR collection printer-contact-col { MEMBER name contact-name \"Ann" + injected + "\" }\n"},
      {"Set-System-Attributes", "system-uri", SystemUri(),
       " GROUP system-attributes-tag\n ATTR text system-location \"sys" + injected + "\"\n"},
  };
  for (const Request& request : requests) {
    SCOPED_TRACE(request.pszOperation);
    const qvtest::RunResult result =
        m_app.RunIppTest(request.uri, IppTest(request.pszOperation, request.pszUriAttr, request.lines));
    EXPECT_EQ("successful-ok", StatusOf(result.out)) << result.out;
  }
  EXPECT_NE(std::string::npos, PrinterValue(m_app, "qv", "printer-contact-col").find("Ann  </Printer> <Printer id=77"))
      << PrinterValue(m_app, "qv", "printer-contact-col");
  // The same over the local socket, where the request guard does not run.
  qvtest::WriteFile(m_scratch / "local.test",
                    IppTest("Create-Printer", "system-uri",
                            " ATTR keyword printer-service-type print\n ATTR keyword smi55357-driver sample\n"
                            " ATTR uri smi55357-device-uri file://" +
                                m_app.DeviceDir("qv") + "\n" + printerGroup + " ATTR name printer-name \"local\\nname" +
                                injected + "\"\n"));
  const qvtest::RunResult local =
      qvtest::RunProgram(cupstest::FindProgram("ipptool"), {"-tv", SocketUri(socket), m_scratch / "local.test"});
  EXPECT_EQ("successful-ok", StatusOf(local.out)) << local.out << local.err;
  const Answer localSet = [&] {
    ipp_t* pRequest = NewRequest(IPP_OP_SET_PRINTER_ATTRIBUTES, "printer-uri", "ipp://localhost/ipp/print/qv");
    ipp_t* pContact = ippNew();
    ippAddString(pContact, IPP_TAG_ZERO, IPP_TAG_NAME, "contact-name", nullptr,
                 "Bob\n</Printer>\n<Printer id=78 name=inj2 did= uri=file:///tmp/inj driver=sample>");
    ippAddCollection(pRequest, IPP_TAG_PRINTER, "printer-contact-col", pContact);
    ippDelete(pContact);
    return Ask(socket, 0, "/ipp/print/qv", pRequest);
  }();
  EXPECT_EQ(IPP_STATUS_OK, localSet.status) << localSet.message;
  ASSERT_TRUE(m_app.AddPrinter("after", error)) << error;
  const std::vector<std::string> printers = PrinterNames(m_app);
  ASSERT_EQ(4u, printers.size());
  // The guard cleaned what came over the network at once; the name from
  // the local socket is as it was sent until the state is saved.
  EXPECT_EQ(1, std::count_if(printers.begin(), printers.end(),
                             [](const std::string& name) { return name.find('\n') != std::string::npos; }));
  EXPECT_NE(printers.end(), std::find_if(printers.begin(), printers.end(), [](const std::string& name) {
              return name.rfind("net name  </Printer>", 0) == 0;
            }));

  m_app.Stop();
  // One section per printer, every injected text inside a line of its own.
  const std::string state = qvtest::ReadFile(m_app.StateFile());
  EXPECT_EQ(std::string::npos, state.find('\r'));
  int nStarts = 0, nEnds = 0;
  for (size_t nAt = 0; nAt < state.size(); nAt = state.find('\n', nAt) + 1) {
    if (state.compare(nAt, 9, "<Printer ") == 0) ++nStarts;
    if (state.compare(nAt, 11, "</Printer>\n") == 0) ++nEnds;
    if (state.find('\n', nAt) == std::string::npos) break;
  }
  EXPECT_EQ(4, nStarts) << state;
  EXPECT_EQ(4, nEnds) << state;

  ASSERT_TRUE(m_app.Start(error)) << error;
  // The same printers, the names of those added over the local socket
  // cleaned when they were saved.
  std::vector<std::string> cleaned;
  for (std::string name : printers) {
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    cleaned.push_back(name);
  }
  std::sort(cleaned.begin(), cleaned.end());
  EXPECT_EQ(cleaned, PrinterNames(m_app));
  // The contact set last, over the local socket.
  EXPECT_NE(std::string::npos, PrinterValue(m_app, "qv", "printer-contact-col").find("Bob </Printer> <Printer id=78"))
      << PrinterValue(m_app, "qv", "printer-contact-col");
  ipp_t* pSystem = NewRequest(IPP_OP_GET_SYSTEM_ATTRIBUTES, "system-uri", SystemUri());
  const Answer system = Ask("localhost", m_app.Port(), "/ipp/system", pSystem);
  ASSERT_TRUE(system.response);
  const char* pszLocation =
      ippGetString(ippFindAttribute(system.response.get(), "system-location", IPP_TAG_TEXT), 0, nullptr);
  EXPECT_EQ(0u, std::string(pszLocation != nullptr ? pszLocation : "").find("sys  </Printer> <Printer id=77"));
  // The job the injection came with is there, with its name cleaned.
  ipp_t* pRequest = NewRequest(IPP_OP_GET_JOB_ATTRIBUTES, "printer-uri", m_app.Uri("qv"));
  ippAddInteger(pRequest, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", nJob);
  const Answer job = Ask("localhost", m_app.Port(), "/ipp/print/qv", pRequest);
  ASSERT_TRUE(job.response);
  const char* pszName = ippGetString(ippFindAttribute(job.response.get(), "job-name", IPP_TAG_NAME), 0, nullptr);
  ASSERT_NE(nullptr, pszName);
  EXPECT_EQ(0u, std::string(pszName).find("evil  </Printer> <Printer id=77")) << pszName;
}

// Printer defaults are checked against the model as job values are: a
// default no job could print with is refused with the reason and changes
// nothing, and one that came in by the local socket is set back to the
// model's when the state is saved.
TEST_F(HostileAccessTest, DefaultsAreCheckedAgainstTheModel) {
  const std::string socketDir = m_scratch / "run";
  ASSERT_EQ(0, mkdir(socketDir.c_str(), 0700));
  m_app.SetServerOptions({"admin-socket=" + socketDir + "/qv.sock"});
  StartWithPrinter();
  struct Case {
    std::string line;
    bool bAccepted;
    const char* pszAttribute;  // checked afterwards
    std::string value;         // its value then
  };
  const std::vector<Case> cases = {
      {"ATTR integer brightness-default 51", false, "brightness-default", "0"},
      {"ATTR integer brightness-default -51", false, "brightness-default", "0"},
      {"ATTR integer brightness-default -50", true, "brightness-default", "-50"},
      {"ATTR keyword color-matching-default loud", false, "color-matching-default", "auto"},
      {"ATTR keyword color-matching-default vivid", true, "color-matching-default", "vivid"},
      {"ATTR boolean skip-blank-pages-default true", true, "skip-blank-pages-default", "true"},
      {"ATTR keyword media-default iso_a0_841x1189mm", false, "media-default", "iso_a4_210x297mm"},
      {"ATTR collection media-col-default { MEMBER keyword media-size-name iso_a5_148x210mm MEMBER keyword "
       "media-source tray-9 }",
       false, "media-default", "iso_a4_210x297mm"},
      {"ATTR keyword media-default iso_a5_148x210mm", true, "media-default", "iso_a5_148x210mm"},
      {"ATTR enum print-quality-default 6", false, "print-quality-default", "normal"},
      {"ATTR enum print-quality-default 5", true, "print-quality-default", "high"},
      {"ATTR resolution printer-resolution-default 600dpi", false, "printer-resolution-default", "300dpi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const qvtest::RunResult result = m_app.RunIppTest(
        m_app.Uri("qv"),
        IppTest("Set-Printer-Attributes", "printer-uri", " GROUP printer-attributes-tag\n " + c.line + "\n"));
    if (c.bAccepted) {
      EXPECT_EQ("successful-ok", StatusOf(result.out)) << result.out;
    } else {
      EXPECT_EQ("client-error-attributes-or-values-not-supported", StatusOf(result.out)) << result.out;
      EXPECT_NE(std::string::npos, result.out.find("status-message (textWithoutLanguage) = ")) << result.out;
    }
    EXPECT_EQ(c.value, PrinterValue(m_app, "qv", c.pszAttribute));
  }
  // A keyword with a line break (ipptool would not send it as it is).
  ipp_t* pBroken = NewRequest(IPP_OP_SET_PRINTER_ATTRIBUTES, "printer-uri", m_app.Uri("qv"));
  ippAddString(pBroken, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "color-matching-default", nullptr, "vivid\n<Printer>");
  const Answer broken = Ask("localhost", m_app.Port(), "/ipp/print/qv", pBroken);
  EXPECT_EQ(IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, broken.status) << broken.message;
  EXPECT_EQ("vivid", PrinterValue(m_app, "qv", "color-matching-default"));
  // Jobs print with the defaults that were taken.
  std::string error;
  int nJob = PrintOne("qv", "alice", "after-defaults", {}, error);
  ASSERT_NE(0, nJob) << error;
  EXPECT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nJob).nState);

  // Over the local socket, where the guard does not run, PAPPL's store
  // refuses the value (driver_defaults_hook.h).
  ipp_t* pRequest = NewRequest(IPP_OP_SET_PRINTER_ATTRIBUTES, "printer-uri", "ipp://localhost/ipp/print/qv");
  ippAddInteger(pRequest, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "contrast-default", 51);
  EXPECT_EQ(IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, Ask(socketDir + "/qv.sock", 0, "/ipp/print/qv", pRequest).status);
  EXPECT_EQ("0", PrinterValue(m_app, "qv", "contrast-default"));
  // The defaults that were taken survive a restart, and jobs print.
  m_app.Stop();
  ASSERT_TRUE(m_app.Start(error)) << error;
  EXPECT_EQ("0", PrinterValue(m_app, "qv", "contrast-default"));
  EXPECT_EQ("-50", PrinterValue(m_app, "qv", "brightness-default"));
  nJob = PrintOne("qv", "alice", "after-reset", {}, error);
  ASSERT_NE(0, nJob) << error;
  EXPECT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nJob).nState);
}

// job-password is the owner's secret: taken from the operation group (or
// the job group) it reaches the printer job as the hold key, but no other
// user sees it in the job's attributes and neither the state file nor the
// spool holds it.  A job whose password a restart lost is not printed.
TEST_F(HostileAccessTest, JobPasswordIsTheOwnersSecret) {
  if (geteuid() != 0) GTEST_SKIP() << "asking as another user needs root";
  StartWithPrinter();
  struct Case {
    const char* pszPassword;
    std::string opLine, jobLine;  // the password in the operation or the job group
  };
  const Case cases[] = {
      {"73914", " ATTR octetString job-password 73914\n", ""},
      {"55021", "", " ATTR text job-password 55021\n"},
  };
  auto print = [&](const std::string& name, const std::string& opLines, const std::string& jobLines) {
    return PrintWithLines(" ATTR name requesting-user-name alice\n ATTR name job-name " + name + "\n" + opLines,
                          jobLines);
  };
  std::vector<int> jobs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszPassword);
    const std::vector<std::string> before = m_app.DeviceFiles("qv");
    const int nJob = print("secret", c.opLine, c.jobLine);
    ASSERT_NE(0, nJob);
    jobs.push_back(nJob);
    ASSERT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nJob).nState);
    const std::vector<std::string> after = m_app.DeviceFiles("qv");
    ASSERT_EQ(before.size() + 1, after.size());
    const cupstest::DecodedJob job = cupstest::DecodeJob(qvtest::ReadFile(after.back()));
    ASSERT_TRUE(job.ok) << job.error;
    EXPECT_TRUE(cupstest::HasPjlLine(job.pjl, "@PJL SET HOLD=STORE")) << job.pjl;
    EXPECT_TRUE(cupstest::HasPjlLine(job.pjl, std::string("@PJL SET HOLDKEY=") + c.pszPassword)) << job.pjl;
  }
  // Another local user (nobody) asks for everything of the jobs.
  qvtest::TempDir tests;
  ASSERT_EQ(0, chmod(tests.path().c_str(), 0755));
  for (int nJob : jobs) {
    const std::string file = tests / ("job" + std::to_string(nJob) + ".test");
    qvtest::WriteFile(file, IppTest("Get-Job-Attributes", "printer-uri",
                                    " ATTR integer job-id " + std::to_string(nJob) +
                                        "\n ATTR name requesting-user-name bob\n"
                                        " ATTR keyword requested-attributes all\n STATUS successful-ok\n"));
    ASSERT_EQ(0, chmod(file.c_str(), 0644));
    const qvtest::RunResult result =
        RunAs(65534, 65534, "", cupstest::FindProgram("ipptool"), {"-tv", m_app.Uri("qv"), file});
    EXPECT_EQ(0, result.nExit) << result.out << result.err;
    EXPECT_NE(std::string::npos, result.out.find("job-state")) << result.out;
    for (const Case& c : cases) EXPECT_EQ(std::string::npos, result.out.find(c.pszPassword)) << result.out;
  }
  m_app.Stop();
  std::vector<std::string> files = {m_app.StateFile()};
  ListTree(m_app.SpoolDir(), files);
  for (const std::string& path : files) {
    const std::string data = qvtest::ReadFile(path);
    for (const Case& c : cases) EXPECT_EQ(std::string::npos, data.find(c.pszPassword)) << path;
  }

  // A job with a password still queued when the server stops: after the
  // restart its password is gone, and it ends aborted without printing.
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  const qvtest::RunResult pause = m_app.RunIppTest(
      m_app.Uri("qv"), IppTest("Pause-Printer", "printer-uri", " ATTR name requesting-user-name root\n"));
  ASSERT_EQ("successful-ok", StatusOf(pause.out)) << pause.out;
  const int nQueued = print("queued", cases[0].opLine, "");
  ASSERT_NE(0, nQueued);
  m_app.Stop();
  ASSERT_TRUE(m_app.Start(error)) << error;
  const qvtest::RunResult resume = m_app.RunIppTest(
      m_app.Uri("qv"), IppTest("Resume-Printer", "printer-uri", " ATTR name requesting-user-name root\n"));
  const JobStatus status = m_app.WaitJobEnd("qv", nQueued);
  EXPECT_EQ(IPP_JSTATE_ABORTED, status.nState) << resume.out;
  EXPECT_NE(std::string::npos, status.message.find("password")) << status.message;
  // Nothing reached the device (PAPPL's own opening of the folder for the
  // job leaves an empty file named after it).
  for (const std::string& file : m_app.DeviceFiles("qv")) {
    EXPECT_EQ(std::string::npos, file.find("job-" + std::to_string(nQueued) + "-")) << file;
    if (file.find("secret") == std::string::npos) {
      EXPECT_EQ("", qvtest::ReadFile(file)) << file;
    }
  }
}

// The state file can be read by the server's user only: an older one
// readable by others is closed at start, and every save writes mode 0600.
TEST_F(HostileAccessTest, StateFileIsPrivate) {
  if (geteuid() != 0) GTEST_SKIP() << "reading as another user needs root";
  qvtest::WriteFile(m_app.StateFile(), "DefaultPrinterID 0\n");
  ASSERT_EQ(0, chmod(m_app.StateFile().c_str(), 0644));
  StartWithPrinter();
  struct stat info;
  ASSERT_EQ(0, stat(m_app.StateFile().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  m_app.Stop();
  ASSERT_EQ(0, stat(m_app.StateFile().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  EXPECT_NE(std::string::npos, qvtest::ReadFile(m_app.StateFile()).find("name=\"qv\""));
  EXPECT_FALSE(qvtest::FileExists(m_app.StateFile() + ".new"));
  // Another user cannot read it even with the folders open to all.
  ASSERT_EQ(0, chmod(m_app.Root().c_str(), 0755));
  const qvtest::RunResult read = RunAs(65534, 65534, "", "/bin/cat", {m_app.StateFile()});
  EXPECT_NE(0, read.nExit);
  EXPECT_EQ("", read.out);
}

// The administrators' local socket, as a server started like the service
// (an unprivileged user of its own) makes it: reachable by root, the
// server's user and members of the socket folder's group, by no one else;
// a folder open to every user is refused.
TEST_F(HostileAccessTest, AdminSocketOnlyForItsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "running the server and clients as other users needs root";
  constexpr int kServiceUid = 4320, kAdminGroup = 4321, kAdminUid = 4322, kOtherUid = 4323;
  const std::string root = m_app.Root();
  const std::string socketDir = root + "/run";
  ASSERT_EQ(0, mkdir(socketDir.c_str(), 0750));
  ASSERT_EQ(0, chown(socketDir.c_str(), kServiceUid, kAdminGroup));
  std::vector<std::string> tree = {root};
  ListTree(root, tree);
  for (const char* pszDir : {"spool", "tmp", "out"}) tree.push_back(root + "/" + pszDir);
  for (const std::string& path : tree) ASSERT_EQ(0, lchown(path.c_str(), kServiceUid, kServiceUid)) << path;
  ASSERT_EQ(0, chmod(root.c_str(), 0755));  // the socket's folder alone keeps users out
  const std::string socket = socketDir + "/qv.sock";
  m_app.SetLauncher({"/usr/bin/setpriv", "--reuid=" + std::to_string(kServiceUid),
                     "--regid=" + std::to_string(kServiceUid), "--clear-groups"});
  m_app.SetServerOptions({"admin-socket=" + socket});
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  struct stat info;
  ASSERT_EQ(0, lstat(socket.c_str(), &info));
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(static_cast<uid_t>(kServiceUid), info.st_uid);

  const std::string test = m_scratch / "printers.test";
  qvtest::WriteFile(test, IppTest("Get-Printers", "system-uri", " STATUS successful-ok\n"));
  ASSERT_EQ(0, chmod(m_scratch.path().c_str(), 0755));
  ASSERT_EQ(0, chmod(test.c_str(), 0644));
  const std::string ipptool = cupstest::FindProgram("ipptool");
  struct Client {
    const char* pszWho;
    int nUid, nGid;
    std::string groups;
    bool bReaches;
  };
  const Client clients[] = {
      {"root", 0, 0, "0", true},
      {"the server's user", kServiceUid, kServiceUid, "", true},
      {"a member of the group", kAdminUid, kAdminUid, std::to_string(kAdminGroup), true},
      {"another user", kOtherUid, kOtherUid, "", false},
  };
  for (const Client& client : clients) {
    SCOPED_TRACE(client.pszWho);
    const qvtest::RunResult result =
        RunAs(client.nUid, client.nGid, client.groups, ipptool, {"-tv", SocketUri(socket), test});
    EXPECT_EQ(client.bReaches ? 0 : 1, result.nExit) << result.out << result.err;
  }
  // The socket PAPPL itself adds for the server's user lies in the
  // server's own temporary folder, which keeps others out too.
  const std::string papplSocket = root + "/tmp/qv-printer-app" + std::to_string(kServiceUid) + ".sock";
  ASSERT_EQ(0, lstat(papplSocket.c_str(), &info));
  EXPECT_EQ(1, RunAs(kOtherUid, kOtherUid, "", ipptool, {"-tv", SocketUri(papplSocket), test}).nExit);
  m_app.Stop();

  for (mode_t nMode : {0755, 0751, 0757}) {
    SCOPED_TRACE(nMode);
    ASSERT_EQ(0, chmod(socketDir.c_str(), nMode));
    EXPECT_FALSE(m_app.Start(error));
    EXPECT_NE(std::string::npos, error.find("lets every user in")) << error;
  }
}

}  // namespace
}  // namespace apptest
