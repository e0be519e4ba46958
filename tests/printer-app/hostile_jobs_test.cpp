// Accepted jobs under load and after a stalled printer: clients of every
// format that retry on server-error-busy at once, one client that sends
// jobs in a row, and the jobs queued behind a job cancelled on a printer
// that had stopped reading.  Every accepted job prints once, whole, and
// ends completed; a busy answer leaves no job behind.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <cups/raster.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"
#include "hostile_support.h"

namespace apptest {
namespace {

using Clock = std::chrono::steady_clock;
using cupstest::DecodedJob;
using cupstest::DecodeJob;

constexpr const char* kRawFormat = "application/vnd.qvdriver-pjl";
constexpr const char* kSmallMedia = "iso_a6_105x148mm";

ssize_t AppendRaster(void* pData, unsigned char* pBuffer, size_t nLength) {
  static_cast<std::string*>(pData)->append(reinterpret_cast<const char*>(pBuffer), nLength);
  return static_cast<ssize_t>(nLength);
}

// A PWG raster page of the media, nLines lines of one gray.
std::string GrayPwgRaster(const char* pszMedia, unsigned nLines) {
  std::string data;
  cups_raster_t* pRaster = cupsRasterOpenIO(AppendRaster, &data, CUPS_RASTER_WRITE_PWG);
  cups_page_header2_t header;
  cupsRasterInitPWGHeader(&header, pwgMediaForPWG(pszMedia), "srgb_8", 300, 300, "one-sided", nullptr);
  header.cupsHeight = nLines;
  cupsRasterWriteHeader2(pRaster, &header);
  std::vector<unsigned char> line(header.cupsBytesPerLine, 0x80);
  for (unsigned y = 0; y < header.cupsHeight; ++y) cupsRasterWritePixels(pRaster, line.data(), header.cupsBytesPerLine);
  cupsRasterClose(pRaster);
  return data;
}

// A printer job in the driver's own format, told apart by its name.
std::string RawJob(const std::string& name) {
  return "\x1b%-12345X@PJL COMMENT " + name + "\r\n" + std::string(3000, 'r') + "\x1b%-12345X";
}

// The printer jobs in what a connection brought, one after the other.
std::vector<std::string> SplitPrinterJobs(const std::string& data) {
  std::vector<std::string> jobs;
  const std::regex end("@PJL EOJ NAME=\"[^\"]*\"\r\n\x1b%-12345X");
  size_t nStart = 0;
  for (std::sregex_iterator it(data.begin(), data.end(), end), last; it != last; ++it) {
    const size_t nEnd = static_cast<size_t>(it->position() + it->length());
    jobs.push_back(data.substr(nStart, nEnd - nStart));
    nStart = nEnd;
  }
  if (nStart < data.size()) jobs.push_back(data.substr(nStart));  // an unfinished job
  return jobs;
}

// The jobs the printer lists (Get-Jobs, which-jobs all): id and state.
std::map<int, int> ListedJobs(int nPort, const std::string& printer) {
  std::map<int, int> jobs;
  http_t* pHttp = httpConnect2("localhost", nPort, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
  if (pHttp == nullptr) return jobs;
  ipp_t* pRequest = ippNewRequest(IPP_OP_GET_JOBS);
  const std::string uri = "ipp://localhost:" + std::to_string(nPort) + "/ipp/print/" + printer;
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  const char* const apszWanted[] = {"job-id", "job-state"};
  ippAddStrings(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, apszWanted);
  ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, ("/ipp/print/" + printer).c_str());
  httpClose(pHttp);
  int nId = 0;
  for (ipp_attribute_t* pAttr = ippFirstAttribute(pResponse); pAttr != nullptr; pAttr = ippNextAttribute(pResponse)) {
    const char* pszName = ippGetName(pAttr);
    if (pszName == nullptr) {
      nId = 0;
    } else if (std::string(pszName) == "job-id") {
      nId = ippGetInteger(pAttr, 0);
    } else if (std::string(pszName) == "job-state" && nId != 0) {
      jobs[nId] = ippGetInteger(pAttr, 0);
    }
  }
  ippDelete(pResponse);
  return jobs;
}

// A network printer on a loopback port of the test's own that reads every
// connection in a thread of its own (or, bOneAtATime, takes the next
// connection only when the one before has ended, as many printers do), and
// that can stop reading (all its connections) and read again.  Its receive
// buffer is small, so that a printer that does not read fills up soon.
class StallingPrinter {
 public:
  explicit StallingPrinter(bool bOneAtATime = false) : m_bOneAtATime(bOneAtATime) {
    m_nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int nOn = 1, nSmall = 4096;
    setsockopt(m_nListen, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    setsockopt(m_nListen, SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof nSmall);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof address;
    if (bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &nLength) == 0 && listen(m_nListen, 8) == 0) {
      m_nPort = ntohs(address.sin_port);
      m_accepter = std::thread([this] { Accept(); });
    }
  }
  ~StallingPrinter() {
    m_bStop = true;
    if (m_accepter.joinable()) m_accepter.join();
    for (std::thread& reader : m_readers) reader.join();
    if (m_nListen >= 0) close(m_nListen);
  }
  StallingPrinter(const StallingPrinter&) = delete;
  StallingPrinter& operator=(const StallingPrinter&) = delete;

  bool Listening() const { return m_nPort != 0; }
  std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(m_nPort); }
  void SetStalled(bool bStalled) { m_bStalled = bStalled; }
  // What each connection brought so far, in the order they were accepted.
  std::vector<std::string> Connections() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
  }
  // Whether every connection has ended (the peer closed it).
  bool AllClosed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nOpen == 0;
  }

 private:
  void Accept() {
    while (!m_bStop) {
      if (m_bOneAtATime && !AllClosed()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      pollfd waiting = {m_nListen, POLLIN, 0};
      if (poll(&waiting, 1, 100) != 1) continue;
      const int nFd = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (nFd < 0) continue;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_data.emplace_back();
      ++m_nOpen;
      m_readers.emplace_back([this, nFd, nIndex = m_data.size() - 1] { Read(nFd, nIndex); });
    }
  }

  void Read(int nFd, size_t nIndex) {
    char buffer[65536];
    while (!m_bStop) {
      if (m_bStalled) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      pollfd waiting = {nFd, POLLIN, 0};
      if (poll(&waiting, 1, 100) != 1) continue;
      const ssize_t nRead = read(nFd, buffer, sizeof buffer);
      if (nRead <= 0) break;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_data[nIndex].append(buffer, static_cast<size_t>(nRead));
    }
    close(nFd);
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_nOpen;
  }

  const bool m_bOneAtATime;
  int m_nListen = -1;
  int m_nPort = 0;
  std::atomic<bool> m_bStop{false}, m_bStalled{false};
  std::thread m_accepter;
  std::vector<std::thread> m_readers;  // the accepter's until it ends
  std::mutex m_mutex;                  // guards the two below
  std::vector<std::string> m_data;
  int m_nOpen = 0;
};

class HostileJobsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pDocs = new qvtest::TempDir();
    cupstest::MakePdf(cupstest::SamplePostScript(1), *s_pDocs / "one-page.pdf");
    cupstest::MakePdf(cupstest::SamplePostScript(40), *s_pDocs / "long.pdf");
  }
  static void TearDownTestSuite() { delete s_pDocs; }

  static qvtest::TempDir* s_pDocs;
  AppSession m_app;
};
qvtest::TempDir* HostileJobsTest::s_pDocs = nullptr;

// What one client of a load sends: a format and how each job is made.
struct LoadClient {
  const char* pszFormat;
  int nJobs;
  std::function<std::string(const std::string& name)> document;
  int nPauseMs;  // between a busy answer and the next try
};

// Runs the clients at once, each sending its jobs one after the other and
// trying a job again while the server answers server-error-busy.  The
// accepted jobs by name, and how often the server answered busy; a client
// whose job is refused otherwise adds a failure.
std::map<std::string, int> RunLoad(int nPort, const std::string& printer, const std::vector<LoadClient>& clients,
                                   int& nBusy) {
  const auto deadline = Clock::now() + std::chrono::minutes(10);
  std::vector<std::map<std::string, int>> accepted(clients.size());
  std::vector<std::string> errors(clients.size());
  std::atomic<int> nBusyAnswers{0};
  std::vector<std::thread> threads;
  for (size_t c = 0; c < clients.size(); ++c) {
    threads.emplace_back([&, c] {
      const LoadClient& client = clients[c];
      for (int k = 0; k < client.nJobs && errors[c].empty(); ++k) {
        const std::string name = "load-" + std::to_string(c) + "-" + std::to_string(k);
        const std::string document = client.document(name);
        for (;;) {
          if (Clock::now() > deadline) {
            errors[c] = "deadline passed at " + name;
            break;
          }
          const IppAnswer answer = SendDocument(nPort, printer, document, client.pszFormat, name, [](ipp_t* p) {
            ippAddString(p, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, kSmallMedia);
          });
          if (answer.status == IPP_STATUS_ERROR_BUSY) {
            ++nBusyAnswers;
            std::this_thread::sleep_for(std::chrono::milliseconds(client.nPauseMs));
            continue;
          }
          if (answer.status > IPP_STATUS_OK_CONFLICTING || answer.nJob == 0) {
            errors[c] = name + ": " + ippErrorString(answer.status) + " " + answer.message;
          } else {
            accepted[c][name] = answer.nJob;
          }
          break;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::map<std::string, int> all;
  for (size_t c = 0; c < clients.size(); ++c) {
    EXPECT_EQ("", errors[c]);
    all.insert(accepted[c].begin(), accepted[c].end());
  }
  nBusy = nBusyAnswers;
  return all;
}

// How often each job reached the printer, by name: the raw jobs found byte
// for byte, the others as whole printer jobs of one page (anything else
// adds a failure).
std::map<std::string, int> PrintedJobs(const std::vector<std::string>& connections,
                                       const std::vector<std::string>& rawNames) {
  std::map<std::string, int> printed;
  for (std::string data : connections) {
    for (const std::string& name : rawNames) {
      const std::string raw = RawJob(name);
      for (size_t nAt; (nAt = data.find(raw)) != std::string::npos;) {
        ++printed[name];
        data.erase(nAt, raw.size());
      }
    }
    for (const std::string& part : SplitPrinterJobs(data)) {
      const DecodedJob job = DecodeJob(part);
      std::smatch name;
      if (!job.ok || job.pages.size() != 1 || !std::regex_search(job.pjl, name, std::regex("JOBNAME=\"([^\"]*)\""))) {
        ADD_FAILURE() << "a printer job that is not whole: " << job.error << " (" << part.size() << " bytes)";
        continue;
      }
      ++printed[name[1].str()];
    }
  }
  return printed;
}

// PDF, raw and raster clients at once to a network printer, each trying
// again on busy: every accepted job ends completed and reaches the printer
// once, whole (the raw ones byte for byte), and the busy answers left no
// job behind.  (PAPPL 1.3.1 started a job twice now and then, and aborted
// PDF and raw jobs that printed whole, job_second_start.h; each busy answer
// added an aborted job, busy_refusal.h.)
TEST_F(HostileJobsTest, MixedLoadWithBusyRetriesLosesNoAcceptedJob) {
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  StallingPrinter printer;
  ASSERT_TRUE(printer.Listening());
  ASSERT_TRUE(m_app.AddPrinter("qv", error, printer.Uri())) << error;
  const std::string pdf = qvtest::ReadFile(*s_pDocs / "one-page.pdf");
  const std::string raster = GrayPwgRaster(kSmallMedia, 300);
  const auto samePdf = [&](const std::string&) { return pdf; };
  const auto sameRaster = [&](const std::string&) { return raster; };
  const std::vector<LoadClient> clients = {
      {"application/pdf", 6, samePdf, 30},
      {"application/pdf", 6, samePdf, 40},
      {kRawFormat, 20, RawJob, 20},
      {kRawFormat, 20, RawJob, 30},
      {"image/pwg-raster", 12, sameRaster, 20},
      {"image/pwg-raster", 12, sameRaster, 30},
      {"application/octet-stream", 8, sameRaster, 25},
  };
  int nBusy = 0;
  const std::map<std::string, int> accepted = RunLoad(m_app.Port(), "qv", clients, nBusy);
  ASSERT_TRUE(ServerAnswers(m_app.Port(), "qv"));
  size_t nSent = 0;
  for (const LoadClient& client : clients) nSent += static_cast<size_t>(client.nJobs);
  EXPECT_EQ(nSent, accepted.size());
  EXPECT_GT(nBusy, 0) << "the load never met a busy printer";

  std::set<int> ids;
  std::vector<std::string> rawNames;
  for (const auto& [name, nJob] : accepted) {
    ids.insert(nJob);
    if (name.rfind("load-2-", 0) == 0 || name.rfind("load-3-", 0) == 0) rawNames.push_back(name);
    const JobStatus status = m_app.WaitJobEnd("qv", nJob, 180000);
    EXPECT_EQ(IPP_JSTATE_COMPLETED, status.nState) << name << " (job " << nJob << "): " << status.message;
  }
  // Every accepted job reached the printer once; none that was not accepted.
  const std::map<std::string, int> printed = PrintedJobs(printer.Connections(), rawNames);
  for (const auto& [name, nJob] : accepted) {
    const auto it = printed.find(name);
    EXPECT_EQ(1, it != printed.end() ? it->second : 0) << name << " (job " << nJob << ")";
  }
  for (const auto& [name, nCount] : printed) EXPECT_EQ(1u, accepted.count(name)) << name << " was not accepted";
  // The printer lists the accepted jobs and nothing else.
  for (const auto& [nJob, nState] : ListedJobs(m_app.Port(), "qv")) {
    EXPECT_EQ(1u, ids.count(nJob)) << "job " << nJob << " (state " << nState << ") was never accepted";
  }
  EXPECT_TRUE(ServerAnswers(m_app.Port(), "qv"));
}

// One client sends raw jobs to a network printer one after the other, as
// fast as they are accepted: each one ends completed and reaches the
// printer once, byte for byte.
TEST_F(HostileJobsTest, RawJobsInARowAllPrint) {
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  StallingPrinter printer;
  ASSERT_TRUE(printer.Listening());
  ASSERT_TRUE(m_app.AddPrinter("qv", error, printer.Uri())) << error;
  int nBusy = 0;
  const std::map<std::string, int> accepted = RunLoad(m_app.Port(), "qv", {{kRawFormat, 60, RawJob, 20}}, nBusy);
  EXPECT_EQ(60u, accepted.size());
  std::vector<std::string> names;
  for (const auto& [name, nJob] : accepted) {
    names.push_back(name);
    const JobStatus status = m_app.WaitJobEnd("qv", nJob, 120000);
    EXPECT_EQ(IPP_JSTATE_COMPLETED, status.nState) << name << " (job " << nJob << "): " << status.message;
  }
  const std::map<std::string, int> printed = PrintedJobs(printer.Connections(), names);
  for (const std::string& name : names) {
    const auto it = printed.find(name);
    EXPECT_EQ(1, it != printed.end() ? it->second : 0) << name;
  }
  EXPECT_EQ(names.size(), printed.size());
}

// A network printer stops reading in the middle of a job; two PDF jobs wait
// behind it.  The printing job is cancelled, the printer reads again (before
// the cancelled job has ended, or after; reading its connections at once or
// one after the other): the waiting jobs print whole and end completed.
// (A job that PAPPL 1.3.1 started twice was aborted under its own print,
// and its connection cut once the printer had taken no data for a few
// seconds: job_second_start.h.)
TEST_F(HostileJobsTest, JobsBehindACanceledStalledJobPrint) {
  struct Case {
    const char* pszName;
    bool bReadsBeforeTheEnd;
    bool bOneAtATime;
  };
  const Case cases[] = {
      {"the printer reads again after the cancelled job ended", false, false},
      {"the printer reads again before the cancelled job ends", true, false},
      {"a printer of one connection at a time reads again after the cancelled job ended", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const bool bReadsBeforeTheEnd = c.bReadsBeforeTheEnd;
    AppSession app;
    std::string error;
    ASSERT_TRUE(app.Start(error)) << error;
    StallingPrinter printer(c.bOneAtATime);
    ASSERT_TRUE(printer.Listening());
    printer.SetStalled(true);
    ASSERT_TRUE(app.AddPrinter("stall", error, printer.Uri())) << error;
    const int nStalled = app.Print("stall", *s_pDocs / "long.pdf", "application/pdf", "alice", "stalled",
                                   {"ATTR integer copies 3"}, error);
    ASSERT_NE(0, nStalled) << error;
    // Waits until the job has filled what the connection holds.
    for (const auto end = Clock::now() + std::chrono::seconds(60);
         Clock::now() < end &&
         (printer.Connections().empty() || app.Job("stall", nStalled).nState != IPP_JSTATE_PROCESSING);) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::vector<int> waiting;
    for (const char* pszName : {"behind-1", "behind-2"}) {
      waiting.push_back(app.Print("stall", *s_pDocs / "one-page.pdf", "application/pdf", "alice", pszName,
                                  {std::string("ATTR keyword media ") + kSmallMedia}, error));
      ASSERT_NE(0, waiting.back()) << error;
    }
    ASSERT_EQ(IPP_JSTATE_PROCESSING, app.Job("stall", nStalled).nState);
    ASSERT_TRUE(app.Cancel("stall", nStalled));
    if (bReadsBeforeTheEnd) printer.SetStalled(false);
    const JobStatus stalled = app.WaitJobEnd("stall", nStalled, 60000);
    EXPECT_EQ(IPP_JSTATE_CANCELED, stalled.nState) << stalled.message;
    printer.SetStalled(false);
    for (size_t k = 0; k < waiting.size(); ++k) {
      const JobStatus status = app.WaitJobEnd("stall", waiting[k], 120000);
      EXPECT_EQ(IPP_JSTATE_COMPLETED, status.nState) << "behind-" << k + 1 << ": " << status.message << app.Log();
    }
    // The printer got each waiting job whole, once.
    std::map<std::string, int> printed;
    for (const std::string& connection : printer.Connections()) {
      for (const std::string& data : SplitPrinterJobs(connection)) {
        const DecodedJob job = DecodeJob(data);
        std::smatch name;
        if (job.ok && std::regex_search(job.pjl, name, std::regex("JOBNAME=\"([^\"]*)\""))) {
          if (name[1].str() == "stalled") continue;  // as far as the cancel let it go
          ++printed[name[1].str()];
          EXPECT_EQ(1u, job.pages.size()) << name[1].str();
        }
      }
    }
    EXPECT_EQ(1, printed["behind-1"]);
    EXPECT_EQ(1, printed["behind-2"]);
    app.Stop();
  }
}

}  // namespace
}  // namespace apptest
