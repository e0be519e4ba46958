// The server's state against a full disk, kill -9 and a model whose files
// are missing at start: no printer, job or document accepted is lost, a job
// prints at most once, keeps the end it had and no id is given twice.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"
#include "hostile_support.h"

namespace apptest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRawFormat = "application/vnd.qvdriver-pjl";

// Bytes of a raw document: its name, then a pattern, nBytes in all.
// The state file's text, empty while there is none (before the first
// save); polled while the server writes it.
std::string StateText(const AppSession& app) {
  std::ifstream file(app.StateFile(), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return file ? text.str() : std::string();
}

std::string RawDocument(const std::string& name, size_t nBytes) {
  std::string data = "@PJL COMMENT " + name + "\n";
  while (data.size() < nBytes) data += static_cast<char>('a' + data.size() % 26);
  data.resize(nBytes);
  return data;
}

// Polls check until it holds or the deadline passes.
template <typename Check>
bool WaitFor(Check check, std::chrono::seconds deadline = std::chrono::seconds(30)) {
  for (const auto end = Clock::now() + deadline; Clock::now() < end;) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return check();
}

// Print-Job of a raw document held until released, as user.
IppAnswer SendHeld(const AppSession& app, const std::string& printer, const std::string& data, const std::string& name,
                   const std::string& user) {
  return SendDocument(app.Port(), printer, data, kRawFormat, name, [&user](ipp_t* pRequest) {
    ipp_attribute_t* pUser = ippFindAttribute(pRequest, "requesting-user-name", IPP_TAG_NAME);
    ippSetString(pRequest, &pUser, 0, user.c_str());
    ippAddString(pRequest, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
  });
}

// An attribute of the printer as text (ippAttributeString), "" when absent.
std::string PrinterValue(const AppSession& app, const std::string& printer, const char* pszName) {
  http_t* pHttp = httpConnect2("localhost", app.Port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (pHttp == nullptr) return "";
  ipp_t* pRequest = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, app.Uri(printer).c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, pszName);
  ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, ("/ipp/print/" + printer).c_str());
  httpClose(pHttp);
  char szValue[1024] = "";
  if (ipp_attribute_t* pAttr = ippFindAttribute(pResponse, pszName, IPP_TAG_ZERO)) {
    ippAttributeString(pAttr, szValue, sizeof szValue);
  }
  ippDelete(pResponse);
  return szValue;
}

// Create-Job without a document; the job id or 0.
int CreateJob(const AppSession& app, const std::string& printer) {
  http_t* pHttp = httpConnect2("localhost", app.Port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (pHttp == nullptr) return 0;
  ipp_t* pRequest = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, app.Uri(printer).c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
  ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, ("/ipp/print/" + printer).c_str());
  httpClose(pHttp);
  ipp_attribute_t* pJob = ippFindAttribute(pResponse, "job-id", IPP_TAG_INTEGER);
  const int nJob = pJob != nullptr ? ippGetInteger(pJob, 0) : 0;
  ippDelete(pResponse);
  return nJob;
}

// Lines of a state file's printer section that hold a setting ("<Printer"
// to the first job line).
std::vector<std::string> PrinterSettings(const std::string& state) {
  std::vector<std::string> lines;
  bool bIn = false;
  std::istringstream in(state);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("<Printer ", 0) == 0) bIn = true;
    if (line.rfind("Job ", 0) == 0 || line == "</Printer>") bIn = false;
    if (bIn && line.find("-default ") != std::string::npos) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// An ipptool test that sets the printer's geo-location (a "geo:" URI).
std::string SetGeoLocationTest(const std::string& uri) {
  return "{\n OPERATION Set-Printer-Attributes\n GROUP operation-attributes-tag\n"
         " ATTR charset attributes-charset utf-8\n ATTR language attributes-natural-language en\n"
         " ATTR uri printer-uri $uri\n GROUP printer-attributes-tag\n ATTR uri printer-geo-location \"" +
         uri + "\"\n STATUS successful-ok\n}\n";
}

size_t CountLines(const std::string& text, const std::string& prefix) {
  size_t nCount = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) nCount += line.rfind(prefix, 0) == 0;
  return nCount;
}

// A tmpfs of nMegabytes mounted on a new folder of dir for the test's
// life.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, int nMegabytes) : m_path(dir + "/small") {
    mkdir(m_path.c_str(), 0755);
    const std::string options = "size=" + std::to_string(nMegabytes) + "m,mode=0755";
    m_bMounted = mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!m_bMounted) m_error = std::strerror(errno);
  }
  ~SmallDisk() {
    if (m_bMounted) umount2(m_path.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return m_bMounted; }
  const std::string& Error() const { return m_error; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path, m_error;
  bool m_bMounted = false;
};

// Fills the disk of path's folder with the file at path to its last byte.
void FillDisk(const std::string& path) {
  const int nFd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(nFd, 0) << std::strerror(errno);
  const std::string block(64 * 1024, 'x');
  for (size_t nSize : {block.size(), size_t{4096}, size_t{1}}) {
    while (write(nFd, block.data(), nSize) == static_cast<ssize_t>(nSize)) {
    }
  }
  close(nFd);
}

// A printer on a loopback port (socket://) that reads nStallAfter bytes of
// each connection and then stops reading, or reads everything.
class SocketPrinter {
 public:
  explicit SocketPrinter(size_t nStallAfter) : m_nStallAfter(nStallAfter) {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int nSmall = 4096;
    setsockopt(m_listenFd, SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof nSmall);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof address;
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &nLength) == 0 && listen(m_listenFd, 4) == 0) {
      m_nPort = ntohs(address.sin_port);
      m_thread = std::thread([this] { Serve(); });
    }
  }
  ~SocketPrinter() {
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
    for (int nFd : m_connections) close(nFd);
    close(m_listenFd);
  }
  SocketPrinter(const SocketPrinter&) = delete;
  SocketPrinter& operator=(const SocketPrinter&) = delete;

  int Port() const { return m_nPort; }
  std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(m_nPort); }
  // From now on every new connection is read to its end, and only new
  // ones count (what a killed server's connection still delivers does not).
  void ReadAll() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_nStallAfter = SIZE_MAX;
    m_nFirstCounted = m_connections.size();
    m_received.clear();
  }
  // What the printer received since the start or ReadAll.
  std::string Received() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }

 private:
  void Serve() {
    std::vector<size_t> counts;
    while (!m_bStop) {
      std::vector<pollfd> fds{{m_listenFd, POLLIN, 0}};
      {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t k = m_nFirstCounted; k < m_connections.size(); ++k) {
          if (counts[k] < m_nStallAfter) fds.push_back({m_connections[k], POLLIN, 0});
        }
      }
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      if ((fds[0].revents & POLLIN) != 0) {
        const int nFd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (nFd >= 0) {
          m_connections.push_back(nFd);
          counts.push_back(0);
        }
      }
      for (size_t k = 1; k < fds.size(); ++k) {
        if (fds[k].revents == 0) continue;
        char buffer[4096];
        const ssize_t nRead = read(fds[k].fd, buffer, sizeof buffer);
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t c = 0; c < m_connections.size(); ++c) {
          if (m_connections[c] != fds[k].fd) continue;
          if (nRead <= 0) {
            counts[c] = SIZE_MAX;  // ended: no more polls
          } else {
            counts[c] += static_cast<size_t>(nRead);
            m_received.append(buffer, static_cast<size_t>(nRead));
          }
        }
      }
    }
  }

  size_t m_nStallAfter;
  size_t m_nFirstCounted = 0;  // connections before this one are left alone
  int m_listenFd = -1;
  int m_nPort = 0;
  std::atomic<bool> m_bStop{false};
  std::mutex m_mutex;
  std::vector<int> m_connections;
  std::string m_received;
  std::thread m_thread;
};

// A full disk: the state and spool on a small tmpfs, filled by another
// user's held jobs.  New jobs are refused busy before the disk is full;
// when another user's file fills it all the same, a save fails with a
// message and leaves the state saved before; after a kill and a restart
// every printer, held job and document is there and a released job prints
// its document whole.
TEST(HostileStateTest, AFullDiskLosesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting the test's small tmpfs needs root";
  AppSession app;
  SmallDisk disk(app.Root(), 16);
  if (!disk.Mounted() && (errno == EPERM || errno == EACCES)) {
    GTEST_SKIP() << "this machine lets the test mount no tmpfs: " << disk.Error();
  }
  ASSERT_TRUE(disk.Mounted()) << disk.Error();
  app.SetServerOptions({"spool-directory=" + (disk / "spool"), "state-file=" + (disk / "state")});
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  ASSERT_TRUE(app.AddPrinter("qv", error)) << error;

  // Held jobs of 1 MiB each until the server refuses one as busy.
  std::vector<std::pair<int, std::string>> held;  // job id, document
  IppAnswer refused;
  for (int k = 0; k < 40 && refused.nJob == 0 && refused.status != IPP_STATUS_ERROR_BUSY; ++k) {
    const std::string data = RawDocument("held-" + std::to_string(k), 1 << 20);
    const IppAnswer answer = SendHeld(app, "qv", data, "held-" + std::to_string(k), "intruder");
    if (answer.status == IPP_STATUS_OK) {
      held.emplace_back(answer.nJob, data);
    } else {
      refused = answer;
    }
  }
  ASSERT_EQ(IPP_STATUS_ERROR_BUSY, refused.status) << refused.message << "\n" << app.Log();
  ASSERT_GE(held.size(), 5u);
  EXPECT_NE(std::string::npos, app.Log().find("nearly full")) << app.Log();
  ASSERT_TRUE(WaitFor([&] { return CountLines(qvtest::ReadFile(disk / "state"), "Job ") == held.size(); }))
      << qvtest::ReadFile(disk / "state");

  // Another user's file takes the rest; a change makes the server save.
  FillDisk(disk / "filler");
  const qvtest::RunResult set = app.RunIppTest(app.Uri("qv"), SetGeoLocationTest("geo:46.5,7.5"));
  ASSERT_EQ(0, set.nExit) << set.out << set.err;
  ASSERT_TRUE(WaitFor([&] { return app.Log().find("Cannot save the state") != std::string::npos; })) << app.Log();
  const std::string state = qvtest::ReadFile(disk / "state");
  EXPECT_EQ(1u, CountLines(state, "<Printer ")) << state;
  EXPECT_EQ(held.size(), CountLines(state, "Job ")) << state;
  EXPECT_TRUE(ServerAnswers(app.Port(), "qv"));

  app.Kill();
  ASSERT_EQ(0, unlink((disk / "filler").c_str()));
  ASSERT_TRUE(app.Start(error)) << error;
  for (const auto& [nJob, data] : held) EXPECT_EQ(IPP_JSTATE_HELD, app.Job("qv", nJob).nState) << nJob;
  const auto& [nReleased, document] = held.front();
  ASSERT_EQ(IPP_STATUS_OK, JobOperation(app.Port(), "qv", IPP_OP_RELEASE_JOB, nReleased));
  EXPECT_EQ(IPP_JSTATE_COMPLETED, app.WaitJobEnd("qv", nReleased).nState) << app.Log();
  const std::vector<std::string> files = app.DeviceFiles("qv");
  ASSERT_EQ(1u, files.size());
  EXPECT_TRUE(qvtest::ReadFile(files[0]) == document) << "the released job's document printed differently";
  app.Kill();  // PAPPL ends on SIGTERM only when no job waits
}

// kill -9 while a raw job is printing: after the restart the job has ended
// aborted and not a byte of it reaches the printer again, while the next
// job prints.
TEST(HostileStateTest, AKillDuringARawJobDoesNotPrintItAgain) {
  SocketPrinter printer(64 * 1024);
  ASSERT_NE(0, printer.Port());
  AppSession app;
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  ASSERT_TRUE(app.AddPrinter("qv", error, printer.Uri())) << error;
  const IppAnswer big = SendDocument(app.Port(), "qv", RawDocument("big", 4 << 20), kRawFormat, "big");
  ASSERT_EQ(IPP_STATUS_OK, big.status) << big.message;
  ASSERT_TRUE(WaitFor([&] { return printer.Received().size() >= 64 * 1024; })) << app.Log();
  ASSERT_EQ(IPP_JSTATE_PROCESSING, app.Job("qv", big.nJob).nState);
  // The server has saved the job as processing.
  ASSERT_TRUE(WaitFor([&] { return StateText(app).find("state=\"5\"") != std::string::npos; }))
      << qvtest::ReadFile(app.StateFile());
  app.Kill();

  printer.ReadAll();
  ASSERT_TRUE(app.Start(error)) << error;
  EXPECT_EQ(IPP_JSTATE_ABORTED, app.WaitJobEnd("qv", big.nJob, 10000).nState);
  const std::string small = RawDocument("small", 1000);
  const IppAnswer next = SendDocument(app.Port(), "qv", small, kRawFormat, "small");
  ASSERT_EQ(IPP_STATUS_OK, next.status) << next.message;
  EXPECT_GT(next.nJob, big.nJob);
  EXPECT_EQ(IPP_JSTATE_COMPLETED, app.WaitJobEnd("qv", next.nJob).nState) << app.Log();
  ASSERT_TRUE(WaitFor([&] { return printer.Received().size() >= small.size(); }));
  std::this_thread::sleep_for(std::chrono::seconds(1));  // nothing else may follow
  EXPECT_TRUE(printer.Received() == small) << printer.Received().size() << " bytes reached the printer";
}

// kill -9 straight after a job completed, and straight after Create-Job:
// after the restart the first is still completed, and no job id is given
// a second time.
TEST(HostileStateTest, AKillKeepsJobEndsAndIds) {
  AppSession app;
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  ASSERT_TRUE(app.AddPrinter("qv", error)) << error;
  for (int nRound = 0; nRound < 2; ++nRound) {
    const IppAnswer done = SendDocument(app.Port(), "qv", RawDocument("done", 2000), kRawFormat, "done");
    ASSERT_EQ(IPP_STATUS_OK, done.status) << done.message;
    ASSERT_TRUE(
        WaitFor([&] { return app.Job("qv", done.nJob).nState == IPP_JSTATE_COMPLETED; }, std::chrono::seconds(60)));
    app.Kill();
    ASSERT_TRUE(app.Start(error)) << error;
    // The printer answers once its state is loaded, which may come a
    // moment after the server does.
    WaitFor([&] { return app.Job("qv", done.nJob).nState != 0; });
    EXPECT_EQ(IPP_JSTATE_COMPLETED, app.Job("qv", done.nJob).nState) << "round " << nRound;

    const int nCreated = CreateJob(app, "qv");
    ASSERT_NE(0, nCreated);
    app.Kill();
    ASSERT_TRUE(app.Start(error)) << error;
    const int nNext = CreateJob(app, "qv");
    EXPECT_GT(nNext, nCreated) << "round " << nRound;
    ASSERT_TRUE(app.Cancel("qv", nNext));
  }
}

// A model whose files are missing at start (a package upgrade under way):
// its printer stays, stopped with the reason, its held job and settings
// with it through a save; with the model back it prints again.
TEST(HostileStateTest, APrinterWhoseModelIsMissingAtStartIsKept) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding the model's files in a mount namespace needs root";
  if (qvtest::RunProgram("/usr/bin/unshare", {"-m", "true"}).nExit != 0) {
    GTEST_SKIP() << "this machine gives no mount namespaces (unshare -m), which hiding the model's files needs";
  }
  AppSession app;
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  ASSERT_TRUE(app.AddPrinter("qv", error)) << error;
  const std::string data = RawDocument("kept", 3000);
  const IppAnswer held = SendHeld(app, "qv", data, "kept", "root");
  ASSERT_EQ(IPP_STATUS_OK, held.status) << held.message;
  // Killed once the job is saved: PAPPL ends on SIGTERM only when no job
  // waits.
  ASSERT_TRUE(WaitFor([&] { return StateText(app).find("Job ") != std::string::npos; }));
  app.Kill();
  const std::vector<std::string> settings = PrinterSettings(qvtest::ReadFile(app.StateFile()));
  ASSERT_FALSE(settings.empty()) << qvtest::ReadFile(app.StateFile());

  // An empty folder over the model's files, for this server alone.
  app.SetLauncher({"/usr/bin/unshare", "-m", "--", "/bin/sh", "-c",
                   "mount -t tmpfs none " + cupstest::Stage::ModelDir() + " && exec \"$0\" \"$@\""});
  ASSERT_TRUE(app.Start(error)) << error;
  EXPECT_EQ("stopped", PrinterValue(app, "qv", "printer-state")) << app.Log();
  EXPECT_NE(std::string::npos, PrinterValue(app, "qv", "printer-state-reasons").find("other"));
  EXPECT_EQ(IPP_JSTATE_HELD, app.Job("qv", held.nJob).nState);
  EXPECT_NE(std::string::npos, app.Log().find("are missing")) << app.Log();
  EXPECT_EQ(std::string::npos, app.Log().find("Dropping printer")) << app.Log();
  // A change makes the server save; the printer's settings stay.
  const qvtest::RunResult set = app.RunIppTest(app.Uri("qv"), SetGeoLocationTest("geo:47.5,8.25"));
  ASSERT_EQ(0, set.nExit) << set.out << set.err;
  ASSERT_TRUE(WaitFor([&] { return StateText(app).find("geo:47.5,8.25") != std::string::npos; }))
      << qvtest::ReadFile(app.StateFile()) << app.Log();
  EXPECT_EQ(settings, PrinterSettings(qvtest::ReadFile(app.StateFile())));
  EXPECT_NE(std::string::npos, qvtest::ReadFile(app.StateFile()).find("Job ")) << qvtest::ReadFile(app.StateFile());
  app.Kill();

  app.SetLauncher({});
  ASSERT_TRUE(app.Start(error)) << error;
  EXPECT_EQ("idle", PrinterValue(app, "qv", "printer-state")) << app.Log();
  ASSERT_EQ(IPP_STATUS_OK, JobOperation(app.Port(), "qv", IPP_OP_RELEASE_JOB, held.nJob));
  EXPECT_EQ(IPP_JSTATE_COMPLETED, app.WaitJobEnd("qv", held.nJob).nState) << app.Log();
  const std::vector<std::string> files = app.DeviceFiles("qv");
  ASSERT_EQ(1u, files.size());
  EXPECT_TRUE(qvtest::ReadFile(files[0]) == data);
}

}  // namespace
}  // namespace apptest
