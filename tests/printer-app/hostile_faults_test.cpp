// Faults around a job, as a printer, a crash or a document causes them: a
// printer that stops reading, one that goes away in the middle of a job, a
// server killed while it prints, PostScript that never ends and a PDF cut
// short.  Each job ends cleanly and no accepted job is lost.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"

namespace apptest {
namespace {

using Clock = std::chrono::steady_clock;
using cupstest::DecodedJob;
using cupstest::DecodeJob;

// A printer on a loopback port of the test's own (socket://).  It takes
// connections and reads them as told: not at all, until the test makes it
// go away (it closes the connection and stops listening), or everything it
// is sent.  Its receive buffer is small, so that a printer that does not
// read fills up soon.
class SocketPrinter {
 public:
  enum class Mode { kStall, kReadUntilVanish, kReadAll };
  SocketPrinter() = default;
  ~SocketPrinter() { Close(); }
  SocketPrinter(const SocketPrinter&) = delete;
  SocketPrinter& operator=(const SocketPrinter&) = delete;

  // Listens (on the same port as before, if any) and serves connections in
  // the mode.  False when the port cannot be had.
  bool Listen(Mode mode) {
    Close();
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int nOn = 1, nSmall = 4096;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    setsockopt(m_listenFd, SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof nSmall);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(m_nPort));
    socklen_t nLength = sizeof address;
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &nLength) != 0 || listen(m_listenFd, 4) != 0) {
      return false;
    }
    m_nPort = ntohs(address.sin_port);
    m_bStop = m_bVanish = false;
    m_nBytes = 0;
    m_thread = std::thread([this, mode] { Serve(mode); });
    return true;
  }

  // Bytes read from the connection being served.
  size_t Bytes() const { return m_nBytes; }
  // Goes away (kReadUntilVanish) and waits until it is gone.
  void Vanish() {
    m_bVanish = true;
    if (m_thread.joinable()) m_thread.join();
  }

  // Stops listening and closes every connection.
  void Close() {
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
    for (int fd : m_connections) close(fd);
    m_connections.clear();
    if (m_listenFd >= 0) close(m_listenFd);
    m_listenFd = -1;
  }

  std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(m_nPort); }
  // What each connection that ended sent (kReadAll).
  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }

 private:
  // Waits for fd to become readable, or for the stop (or the vanishing);
  // true when readable.
  bool WaitReadable(int fd) {
    while (!m_bStop && !m_bVanish) {
      pollfd waiting = {fd, POLLIN, 0};
      if (poll(&waiting, 1, 100) == 1) return true;
    }
    return false;
  }

  void Serve(Mode mode) {
    while (WaitReadable(m_listenFd)) {
      const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      if (mode == Mode::kStall) {
        m_connections.push_back(fd);
        continue;
      }
      std::string data;
      char buffer[65536];
      ssize_t nRead = 0;
      m_nBytes = 0;
      while (!m_bVanish && WaitReadable(fd) && (nRead = read(fd, buffer, sizeof buffer)) > 0) {
        data.append(buffer, static_cast<size_t>(nRead));
        m_nBytes = data.size();
      }
      close(fd);
      if (mode == Mode::kReadUntilVanish) {
        close(m_listenFd);
        m_listenFd = -1;
        return;
      }
      std::lock_guard<std::mutex> lock(m_mutex);
      m_received.push_back(data);
    }
  }

  int m_nPort = 0;
  int m_listenFd = -1;
  std::vector<int> m_connections;  // the serving thread's, until it ends
  std::atomic<bool> m_bStop{false}, m_bVanish{false};
  std::atomic<size_t> m_nBytes{0};
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_received;
};

// The keywords of an attribute of the printer (or, with nJobId, of the job).
std::vector<std::string> Keywords(const AppSession& app, const std::string& printer, int nJobId, const char* pszName) {
  std::vector<std::string> values;
  http_t* pHttp = httpConnect2("localhost", app.Port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (pHttp == nullptr) return values;
  ipp_t* pRequest = ippNewRequest(nJobId > 0 ? IPP_OP_GET_JOB_ATTRIBUTES : IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, app.Uri(printer).c_str());
  if (nJobId > 0) ippAddInteger(pRequest, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", nJobId);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, pszName);
  ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, ("/ipp/print/" + printer).c_str());
  httpClose(pHttp);
  if (ipp_attribute_t* pAttr = ippFindAttribute(pResponse, pszName, IPP_TAG_KEYWORD)) {
    for (int k = 0; k < ippGetCount(pAttr); ++k) values.push_back(ippGetString(pAttr, k, nullptr));
  }
  ippDelete(pResponse);
  return values;
}

bool Has(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Waits until the printer's state reasons hold "offline" (bOffline) or no
// longer do.
bool WaitOffline(const AppSession& app, const std::string& printer, bool bOffline, std::chrono::seconds timeout) {
  for (const auto end = Clock::now() + timeout; Clock::now() < end;) {
    if (Has(Keywords(app, printer, 0, "printer-state-reasons"), "offline") == bOffline) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// A PDF of nPages pages made by hand: the catalog and page tree first, the
// pages after them, the cross-reference table at the end; each page has
// stripes and its number.
std::string HandMadePdf(int nPages) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int k = 0; k < nPages; ++k) kids += std::to_string(3 + 2 * k) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " >>");
  for (int k = 0; k < nPages; ++k) {
    std::string content;
    for (int y = 0; y < 100; ++y) {
      content +=
          "0." + std::to_string((k * 3 + y) % 10) + " 0.5 0.5 rg 50 " + std::to_string(50 + y * 7) + " 400 5 re f\n";
    }
    content += "BT /F1 40 Tf 100 750 Td (Page " + std::to_string(k + 1) + ") Tj ET\n";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(4 + 2 * k) +
                      " 0 R /Resources << /Font << /F1 " + std::to_string(3 + 2 * nPages) + " 0 R >> >> >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return cupstest::PdfFromObjects(objects);
}

class HostileFaultsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pDocs = new qvtest::TempDir();
    cupstest::MakePdf(cupstest::SamplePostScript(1), *s_pDocs / "one-page.pdf");
    cupstest::MakePdf(cupstest::SamplePostScript(40), *s_pDocs / "long.pdf");
  }
  static void TearDownTestSuite() { delete s_pDocs; }

  // Adds a printer of the sample model with the device URI.
  ::testing::AssertionResult AddPrinter(const std::string& name, const std::string& uri) {
    const qvtest::RunResult add = m_app.RunIppTest(
        "ipp://localhost:" + std::to_string(m_app.Port()) + "/ipp/system",
        "{\n OPERATION Create-Printer\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
        " ATTR language attributes-natural-language en\n ATTR uri system-uri $uri\n"
        " ATTR keyword printer-service-type print\n ATTR keyword smi55357-driver sample\n"
        " ATTR uri smi55357-device-uri " +
            uri + "\n GROUP printer-attributes-tag\n ATTR name printer-name " + name + "\n STATUS successful-ok\n}\n");
    if (add.nExit == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << add.out << add.err;
  }

  int Print(const std::string& printer, const std::string& document, const std::string& format, const std::string& name,
            const std::vector<std::string>& attributes = {}) {
    std::string error;
    const int nJob = m_app.Print(printer, document, format, "alice", name, attributes, error);
    EXPECT_NE(0, nJob) << error;
    return nJob;
  }

  static qvtest::TempDir* s_pDocs;
  AppSession m_app;
  qvtest::TempDir m_scratch;
};
qvtest::TempDir* HostileFaultsTest::s_pDocs = nullptr;

// A printer that accepts the job and stops reading: the printer reports
// "offline", the job waits, and Cancel-Job ends it within seconds.  The
// next job, to the printer reading again, prints whole.
TEST_F(HostileFaultsTest, AStalledPrinterIsReportedAndCancelEndsItsJob) {
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  SocketPrinter printer;
  ASSERT_TRUE(printer.Listen(SocketPrinter::Mode::kStall));
  ASSERT_TRUE(AddPrinter("stall", printer.Uri()));
  const int nJob = Print("stall", *s_pDocs / "long.pdf", "application/pdf", "stalled", {"ATTR integer copies 3"});
  ASSERT_NE(0, nJob);

  ASSERT_TRUE(WaitOffline(m_app, "stall", true, std::chrono::seconds(90))) << m_app.Log();
  EXPECT_EQ(IPP_JSTATE_PROCESSING, m_app.Job("stall", nJob).nState);

  const auto canceled = Clock::now();
  ASSERT_TRUE(m_app.Cancel("stall", nJob));
  const JobStatus status = m_app.WaitJobEnd("stall", nJob, 30000);
  EXPECT_EQ(IPP_JSTATE_CANCELED, status.nState) << status.message;
  EXPECT_LT(Clock::now() - canceled, std::chrono::seconds(15));
  EXPECT_TRUE(WaitOffline(m_app, "stall", false, std::chrono::seconds(5)));
  EXPECT_TRUE(cupstest::DriverProcesses(m_app.SpoolDir() + "/jobs").empty());

  ASSERT_TRUE(printer.Listen(SocketPrinter::Mode::kReadAll));
  const int nNext = Print("stall", *s_pDocs / "one-page.pdf", "application/pdf", "after-stall",
                          {"ATTR keyword media iso_a6_105x148mm"});
  EXPECT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("stall", nNext).nState) << m_app.Log();
  printer.Close();
  const std::vector<std::string> received = printer.Received();
  ASSERT_EQ(1u, received.size());
  const DecodedJob job = DecodeJob(received[0]);
  ASSERT_TRUE(job.ok) << job.error;
  EXPECT_EQ(1u, job.pages.size());
}

// A printer that goes away in the middle of a job: that job ends aborted;
// the job queued behind it waits (the printer is reported offline) and
// prints whole once the printer is back.
TEST_F(HostileFaultsTest, APrinterThatGoesAwayAbortsOnlyTheJobItCutOff) {
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  SocketPrinter printer;
  ASSERT_TRUE(printer.Listen(SocketPrinter::Mode::kReadUntilVanish));
  ASSERT_TRUE(AddPrinter("flaky", printer.Uri()));
  const int nCut = Print("flaky", *s_pDocs / "long.pdf", "application/pdf", "cut-off", {"ATTR integer copies 5"});
  ASSERT_NE(0, nCut);
  for (const auto end = Clock::now() + std::chrono::seconds(30); printer.Bytes() < 100000 && Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GE(printer.Bytes(), 100000u);
  const int nQueued =
      Print("flaky", *s_pDocs / "one-page.pdf", "application/pdf", "queued", {"ATTR keyword media iso_a6_105x148mm"});
  ASSERT_NE(0, nQueued);
  ASSERT_EQ(IPP_JSTATE_PROCESSING, m_app.Job("flaky", nCut).nState);
  printer.Vanish();

  const JobStatus cut = m_app.WaitJobEnd("flaky", nCut, 60000);
  EXPECT_EQ(IPP_JSTATE_ABORTED, cut.nState);
  EXPECT_NE(std::string::npos, cut.message.find("cannot write to the printer")) << cut.message;
  EXPECT_TRUE(WaitOffline(m_app, "flaky", true, std::chrono::seconds(20))) << m_app.Log();
  EXPECT_LT(m_app.Job("flaky", nQueued).nState, IPP_JSTATE_CANCELED);

  ASSERT_TRUE(printer.Listen(SocketPrinter::Mode::kReadAll));
  const JobStatus queued = m_app.WaitJobEnd("flaky", nQueued, 60000);
  EXPECT_EQ(IPP_JSTATE_COMPLETED, queued.nState) << queued.message << m_app.Log();
  EXPECT_TRUE(WaitOffline(m_app, "flaky", false, std::chrono::seconds(5)));
  printer.Close();
  const std::vector<std::string> received = printer.Received();
  ASSERT_EQ(1u, received.size());
  const DecodedJob job = DecodeJob(received[0]);
  ASSERT_TRUE(job.ok) << job.error;
  EXPECT_TRUE(cupstest::HasPjlLine(job.pjl, "@PJL SET JOBNAME=\"queued\"")) << job.pjl;
  EXPECT_EQ(1u, job.pages.size());
}

// kill -9 while a job prints and another waits: after the restart the first
// ends aborted with the reason and its document is gone from the spool, the
// waiting one prints without a new job arriving, and a new job gets an id
// above both.
TEST_F(HostileFaultsTest, AfterAKillThePrintingJobIsAbortedAndTheQueueGoesOn) {
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  ASSERT_TRUE(m_app.AddPrinter("qv", error)) << error;
  const int nPrinting = Print("qv", *s_pDocs / "long.pdf", "application/pdf", "printing", {"ATTR integer copies 20"});
  ASSERT_NE(0, nPrinting);
  bool bPrinting = false;
  for (const auto end = Clock::now() + std::chrono::seconds(30); !bPrinting && Clock::now() < end;) {
    for (const std::string& file : m_app.DeviceFiles("qv")) bPrinting |= qvtest::ReadFile(file).size() > 100000;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(bPrinting);
  const int nQueued =
      Print("qv", *s_pDocs / "one-page.pdf", "application/pdf", "queued", {"ATTR keyword media iso_a6_105x148mm"});
  ASSERT_NE(0, nQueued);
  // The server saves its jobs within a second of a change.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_EQ(IPP_JSTATE_PROCESSING, m_app.Job("qv", nPrinting).nState);
  m_app.Kill();

  ASSERT_TRUE(m_app.Start(error)) << error;
  const JobStatus printing = m_app.WaitJobEnd("qv", nPrinting, 10000);
  EXPECT_EQ(IPP_JSTATE_ABORTED, printing.nState);
  EXPECT_NE(std::string::npos, printing.message.find("stopped during this job")) << printing.message;
  EXPECT_TRUE(Has(Keywords(m_app, "qv", nPrinting, "job-state-reasons"), "aborted-by-system"));
  const JobStatus queued = m_app.WaitJobEnd("qv", nQueued, 60000);
  EXPECT_EQ(IPP_JSTATE_COMPLETED, queued.nState) << queued.message << m_app.Log();
  const std::string path = m_app.DeviceDir("qv") + "/job-" + std::to_string(nQueued) + "-queued.prn";
  ASSERT_TRUE(qvtest::FileExists(path));
  const DecodedJob job = DecodeJob(qvtest::ReadFile(path));
  ASSERT_TRUE(job.ok) << job.error;
  EXPECT_EQ(1u, job.pages.size());

  // No document of the aborted job is left in the spool.
  const std::string documents = qvtest::RunProgram("/bin/ls", {"-A", m_app.SpoolDir()}).out;
  EXPECT_FALSE(std::regex_search(documents, std::regex("p[0-9]+j0*" + std::to_string(nPrinting) + "-.*\\.pdf")))
      << documents;

  const int nNew =
      Print("qv", *s_pDocs / "one-page.pdf", "application/pdf", "new", {"ATTR keyword media iso_a6_105x148mm"});
  EXPECT_GT(nNew, std::max(nPrinting, nQueued));
  EXPECT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nNew).nState);
}

// PostScript that loops for good ends at the job's CPU time limit, aborted
// with that reason; the limit is a server option with a checked value.
TEST_F(HostileFaultsTest, RunawayPostScriptEndsAtTheCpuLimit) {
  {
    AppSession bad;
    bad.AddServerOption("job-cpu-limit=soon");
    std::string error;
    EXPECT_FALSE(bad.Start(error));
    EXPECT_NE(std::string::npos, error.find("bad job-cpu-limit value \"soon\"")) << error;
  }
  m_app.AddServerOption("job-cpu-limit=2");
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  ASSERT_TRUE(m_app.AddPrinter("qv", error)) << error;
  qvtest::WriteFile(m_scratch / "loop.ps", "%!PS\n{} loop\n");
  const auto start = Clock::now();
  const int nJob = Print("qv", m_scratch / "loop.ps", "application/postscript", "loop");
  ASSERT_NE(0, nJob);
  const JobStatus status = m_app.WaitJobEnd("qv", nJob, 60000);
  EXPECT_EQ(IPP_JSTATE_ABORTED, status.nState);
  EXPECT_NE(std::string::npos, status.message.find("CPU time limit of 2 seconds")) << status.message;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(cupstest::DriverProcesses(m_app.SpoolDir() + "/jobs").empty());
}

// A PDF cut off in the middle: Ghostscript prints what it finds and says the
// document is damaged; the job does not pass for complete, its message says
// how many pages were printed.
TEST_F(HostileFaultsTest, APdfCutShortSaysHowManyPagesPrinted) {
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  ASSERT_TRUE(m_app.AddPrinter("qv", error)) << error;
  const std::string whole = HandMadePdf(6);
  qvtest::WriteFile(m_scratch / "cut.pdf", whole.substr(0, whole.size() / 2));
  const int nJob =
      Print("qv", m_scratch / "cut.pdf", "application/pdf", "cut", {"ATTR keyword media iso_a6_105x148mm"});
  ASSERT_NE(0, nJob);
  const JobStatus status = m_app.WaitJobEnd("qv", nJob);
  const std::vector<std::string> files = m_app.DeviceFiles("qv");
  ASSERT_EQ(1u, files.size());
  const DecodedJob job = DecodeJob(qvtest::ReadFile(files[0]));
  ASSERT_TRUE(job.ok) << job.error;
  ASSERT_GT(job.pages.size(), 0u);
  ASSERT_LT(job.pages.size(), 6u);
  EXPECT_EQ(IPP_JSTATE_COMPLETED, status.nState);
  EXPECT_TRUE(Has(Keywords(m_app, "qv", nJob, "job-state-reasons"), "job-completed-with-errors"));
  EXPECT_NE(std::string::npos, status.message.find("damaged")) << status.message;
  EXPECT_NE(std::string::npos, status.message.find("; " + std::to_string(job.pages.size()) + " pages printed"))
      << status.message;
}

}  // namespace
}  // namespace apptest
