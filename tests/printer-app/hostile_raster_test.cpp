// Raster documents that lie or stop, and file-device folders others may
// write into: a raster page claiming more lines than it sends, a client that
// stops sending in the middle of its document (left alone, canceled, or
// the server stopped meanwhile), and a group-writable file-device folder
// where a link could lead a job's file elsewhere.  No such job holds the
// printer; the printer takes the next job.
#include <cups/cups.h>
#include <cups/raster.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app_session.h"
#include "hostile_support.h"
#include "run_program.h"

namespace apptest {
namespace {

using Clock = std::chrono::steady_clock;

ssize_t AppendBytes(void* pData, unsigned char* pBuffer, size_t nLength) {
  static_cast<std::string*>(pData)->append(reinterpret_cast<const char*>(pBuffer), nLength);
  return static_cast<ssize_t>(nLength);
}

// A PWG raster document of one A4 sRGB page at 300 dpi whose header
// claims nClaimed lines (0: the page's own) and that holds nLines of them.
std::string A4Raster(unsigned nClaimed, unsigned nLines) {
  std::string data;
  cups_raster_t* pRaster = cupsRasterOpenIO(AppendBytes, &data, CUPS_RASTER_WRITE_PWG);
  cups_page_header2_t header;
  cupsRasterInitPWGHeader(&header, pwgMediaForPWG("iso_a4_210x297mm"), "srgb_8", 300, 300, "one-sided", nullptr);
  if (nClaimed > 0) header.cupsHeight = nClaimed;
  header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = 1;
  cupsRasterWriteHeader2(pRaster, &header);
  std::vector<unsigned char> line(header.cupsBytesPerLine);
  for (unsigned y = 0; y < nLines; ++y) {
    std::fill(line.begin(), line.end(), static_cast<unsigned char>(y * 20));
    cupsRasterWritePixels(pRaster, line.data(), header.cupsBytesPerLine);
  }
  cupsRasterClose(pRaster);
  return data;
}

http_t* Connect(int nPort) {
  return httpConnect2("localhost", nPort, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
}

ipp_t* PrintJobRequest(int nPort, const std::string& printer, const std::string& jobName) {
  ipp_t* pRequest = ippNewRequest(IPP_OP_PRINT_JOB);
  const std::string uri = "ipp://localhost:" + std::to_string(nPort) + "/ipp/print/" + printer;
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "image/pwg-raster");
  return pRequest;
}

// Sends data as a raster document in chunks (no length given) and waits
// for the answer; the answer's status.
ipp_status_t SendChunked(int nPort, const std::string& printer, const std::string& data, const std::string& jobName) {
  http_t* pHttp = Connect(nPort);
  if (pHttp == nullptr) return IPP_STATUS_ERROR_INTERNAL;
  ipp_t* pRequest = PrintJobRequest(nPort, printer, jobName);
  const std::string resource = "/ipp/print/" + printer;
  ipp_status_t status = IPP_STATUS_ERROR_INTERNAL;
  if (cupsSendRequest(pHttp, pRequest, resource.c_str(), CUPS_LENGTH_VARIABLE) == HTTP_STATUS_CONTINUE &&
      cupsWriteRequestData(pHttp, data.data(), data.size()) == HTTP_STATUS_CONTINUE) {
    ipp_t* pResponse = cupsGetResponse(pHttp, resource.c_str());
    status = pResponse != nullptr ? ippGetStatusCode(pResponse) : cupsLastError();
    ippDelete(pResponse);
  }
  ippDelete(pRequest);
  httpClose(pHttp);
  return status;
}

// A client that sends the start of a raster document in chunks and then
// nothing more, with its connection left open until it is destroyed.
class StalledSender {
 public:
  StalledSender(int nPort, const std::string& printer, const std::string& part, const std::string& jobName)
      : m_pHttp(Connect(nPort)) {
    if (m_pHttp == nullptr) return;
    ipp_t* pRequest = PrintJobRequest(nPort, printer, jobName);
    const std::string resource = "/ipp/print/" + printer;
    m_bSent = cupsSendRequest(m_pHttp, pRequest, resource.c_str(), CUPS_LENGTH_VARIABLE) == HTTP_STATUS_CONTINUE &&
              cupsWriteRequestData(m_pHttp, part.data(), part.size()) == HTTP_STATUS_CONTINUE &&
              httpFlushWrite(m_pHttp) >= 0;
    ippDelete(pRequest);
  }
  ~StalledSender() {
    if (m_pHttp != nullptr) httpClose(m_pHttp);
  }
  StalledSender(const StalledSender&) = delete;
  StalledSender& operator=(const StalledSender&) = delete;
  bool Sent() const { return m_bSent; }

 private:
  http_t* m_pHttp;
  bool m_bSent = false;
};

// The id of the printer's job of this name, once Get-Jobs lists it; 0
// when none appears within a minute.
int FindJob(int nPort, const std::string& printer, const std::string& jobName) {
  const std::string uri = "ipp://localhost:" + std::to_string(nPort) + "/ipp/print/" + printer;
  for (const Clock::time_point end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
    http_t* pHttp = Connect(nPort);
    if (pHttp != nullptr) {
      ipp_t* pRequest = ippNewRequest(IPP_OP_GET_JOBS);
      ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
      ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
      ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
      static const char* const kAttributes[] = {"job-id", "job-name"};
      ippAddStrings(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kAttributes);
      ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, ("/ipp/print/" + printer).c_str());
      httpClose(pHttp);
      // One group of attributes a job, job-id and job-name in any order.
      int nJob = 0, nFound = 0;
      bool bNamed = false;
      for (ipp_attribute_t* pAttr = ippFirstAttribute(pResponse); nFound == 0; pAttr = ippNextAttribute(pResponse)) {
        const char* pszName = pAttr != nullptr ? ippGetName(pAttr) : nullptr;
        if (pszName == nullptr) {
          if (bNamed && nJob > 0) nFound = nJob;
          if (pAttr == nullptr) break;
          nJob = 0;
          bNamed = false;
        } else if (std::string(pszName) == "job-id") {
          nJob = ippGetInteger(pAttr, 0);
        } else if (std::string(pszName) == "job-name") {
          const char* pszJob = ippGetString(pAttr, 0, nullptr);
          bNamed = pszJob != nullptr && jobName == pszJob;
        }
      }
      ippDelete(pResponse);
      if (nFound > 0) return nFound;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

// Whether the log holds text, within a minute.
bool LogShows(const AppSession& app, const std::string& text) {
  for (const Clock::time_point end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
    if (app.Log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class HostileRasterTest : public AppWithPrinterTest {
 protected:
  // A small good raster job prints whole on the printer afterwards.
  void ExpectPrinterTakesNextJob(const std::string& jobName) {
    ASSERT_EQ(IPP_STATUS_OK, SendChunked(m_app.Port(), "qv", A4Raster(0, 3508), jobName));
    const int nJob = FindJob(m_app.Port(), "qv", jobName);
    ASSERT_GT(nJob, 0);
    const JobStatus status = m_app.WaitJobEnd("qv", nJob, 120000);
    EXPECT_EQ(IPP_JSTATE_COMPLETED, status.nState) << status.message;
  }
};

// Documents sent whole in chunks that end before their page does: a page
// that claims 4294967295 lines and sends 10 (1.8 KB) is refused before
// PAPPL would read its missing lines one by one, with the claimed size in
// the job's message; a page cut after 1000 of its 3507 lines fails with
// where it ends.  Neither job leaves an empty file, and the printer prints
// the next job.
TEST_F(HostileRasterTest, PageThatEndsBeforeItsHeightEndsItsJob) {
  struct Case {
    unsigned nClaimed, nLines;
    const char* pszMessage;
  };
  for (const Case& test : {Case{0xFFFFFFFFu, 10, "4294967295 pixels, more than the printer's media could hold"},
                           Case{0, 1000, "ends inside page 1"}}) {
    const std::string jobName = "cut-" + std::to_string(test.nLines);
    SCOPED_TRACE(jobName);
    const std::string document = A4Raster(test.nClaimed, test.nLines);
    if (test.nLines == 10) {
      ASSERT_LT(document.size(), 4096u);
    }
    SendChunked(m_app.Port(), "qv", document, jobName);
    const int nJob = FindJob(m_app.Port(), "qv", jobName);
    ASSERT_GT(nJob, 0);
    const JobStatus status = m_app.WaitJobEnd("qv", nJob, 30000);
    EXPECT_EQ(IPP_JSTATE_ABORTED, status.nState) << status.message;
    EXPECT_NE(std::string::npos, status.message.find(test.pszMessage)) << status.message;
    ExpectPrinterTakesNextJob("after-" + jobName);
  }
}

// A client that stops in the middle of a page: the job ends on its own
// (the client's silence named in the log), the printer takes the next
// job.  libcups's own wait for such a client is 60 seconds; the job must
// end well before that.
TEST_F(HostileRasterTest, ClientThatStopsSendingEndsItsJob) {
  const std::string whole = A4Raster(0, 3508);
  StalledSender sender(m_app.Port(), "qv", whole.substr(0, whole.size() / 3), "stalled");
  ASSERT_TRUE(sender.Sent());
  const int nJob = FindJob(m_app.Port(), "qv", "stalled");
  ASSERT_GT(nJob, 0);
  const JobStatus status = m_app.WaitJobEnd("qv", nJob, 40000);
  EXPECT_EQ(IPP_JSTATE_ABORTED, status.nState) << status.message;
  EXPECT_TRUE(LogShows(m_app, "The client sent nothing for")) << m_app.Log();
  ExpectPrinterTakesNextJob("after-stalled");
}

// Cancel-Job ends the job of a silent client at once: canceled, by the
// cancel and not by the client's silence.
TEST_F(HostileRasterTest, CancelEndsJobOfSilentClient) {
  const std::string whole = A4Raster(0, 3508);
  StalledSender sender(m_app.Port(), "qv", whole.substr(0, whole.size() / 3), "silent");
  ASSERT_TRUE(sender.Sent());
  const int nJob = FindJob(m_app.Port(), "qv", "silent");
  ASSERT_GT(nJob, 0);
  ASSERT_TRUE(m_app.Cancel("qv", nJob));
  const JobStatus status = m_app.WaitJobEnd("qv", nJob);
  EXPECT_EQ(IPP_JSTATE_CANCELED, status.nState) << status.message;
  EXPECT_TRUE(LogShows(m_app, "The job was canceled while its document came")) << m_app.Log();
  EXPECT_EQ(std::string::npos, m_app.Log().find("The client sent nothing for")) << m_app.Log();
  ExpectPrinterTakesNextJob("after-silent");
}

// SIGTERM stops a server whose raster job waits for a silent client:
// PAPPL waits for active jobs up to 60 seconds, so the job must end first.
TEST_F(HostileRasterTest, ServerStopsWhileClientIsSilent) {
  const std::string whole = A4Raster(0, 3508);
  StalledSender sender(m_app.Port(), "qv", whole.substr(0, whole.size() / 3), "held");
  ASSERT_TRUE(sender.Sent());
  ASSERT_GT(FindJob(m_app.Port(), "qv", "held"), 0);
  ASSERT_FALSE(m_app.HasEnded());
  m_app.Stop();  // SIGTERM; SIGKILL after 20 seconds, which leaves no last line in the log
  EXPECT_TRUE(LogShows(m_app, "Shutting down system.")) << m_app.Log();
}

// The printer's printer-state, 0 when it cannot be asked.
int PrinterState(int nPort, const std::string& printer) {
  http_t* pHttp = Connect(nPort);
  if (pHttp == nullptr) return 0;
  ipp_t* pRequest = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  const std::string uri = "ipp://localhost:" + std::to_string(nPort) + "/ipp/print/" + printer;
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
  ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, ("/ipp/print/" + printer).c_str());
  httpClose(pHttp);
  const int nState = ippGetInteger(ippFindAttribute(pResponse, "printer-state", IPP_TAG_ENUM), 0);
  ippDelete(pResponse);
  return nState;
}

// Folders that users other than the server's may write into are refused
// when the server starts: a file-device folder (a group member could link
// a job's file name there to a file outside, and PAPPL's open of it
// follows the link), and the folder of a local socket given as
// listen-hostname (every client of it administers the server, as with
// admin-socket).
TEST(HostileFileFolderTest, ServerRefusesFolderOthersMayWrite) {
  struct Case {
    const char* pszOption;  // the option, DIR standing for the folder
    mode_t nMode;
    uid_t nOwner;
    const char* pszWords;
  };
  for (const Case& test : {Case{"file-device-directory=DIR", 02770, 0, "may be written by its group"},
                           Case{"file-device-directory=DIR", 01777, 0, "may be written by every user"},
                           Case{"file-device-directory=DIR", 0755, 65534, "may be written by its owner, another user"},
                           Case{"listen-hostname=DIR/app.sock", 0777, 0, "lets every user in"}}) {
    SCOPED_TRACE(test.pszOption);
    AppSession app;
    const std::string dir = app.Root() + "/shared";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    ASSERT_EQ(0, chmod(dir.c_str(), test.nMode));
    ASSERT_EQ(0, chown(dir.c_str(), test.nOwner, 0));
    std::string option = test.pszOption;
    option.replace(option.find("DIR"), 3, dir);
    app.AddServerOption(option);
    std::string error;
    EXPECT_FALSE(app.Start(error)) << std::oct << test.nMode;
    EXPECT_NE(std::string::npos, error.find(test.pszWords)) << error;
  }
}

// Inside an allowed folder, a printer's own device folder that its group
// may write into is refused when the printer is added, and a printer whose
// folder became so (with a link planted there to a file outside) is paused
// at the next start; the file outside keeps its bytes.
TEST(HostileFileFolderTest, DeviceFolderOthersMayWriteIsRefusedAndPaused) {
  AppSession app;
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  const std::string shared = app.DeviceDir("grp");
  ASSERT_EQ(0, mkdir(shared.c_str(), 0700));
  ASSERT_EQ(0, chmod(shared.c_str(), 02770));
  EXPECT_FALSE(app.AddPrinter("grp", error));
  EXPECT_NE(std::string::npos, error.find("may be written by its group")) << error;

  ASSERT_TRUE(app.AddPrinter("qv", error)) << error;
  ASSERT_EQ(IPP_PSTATE_IDLE, PrinterState(app.Port(), "qv"));
  app.Stop();
  const std::string victim = app.Root() + "/victim";
  qvtest::WriteFile(victim, "kept");
  ASSERT_EQ(0, chmod(app.DeviceDir("qv").c_str(), 02770));
  ASSERT_EQ(0, symlink(victim.c_str(), (app.DeviceDir("qv") + "/victim.prn").c_str()));
  ASSERT_TRUE(app.Start(error)) << error;
  EXPECT_EQ(IPP_PSTATE_STOPPED, PrinterState(app.Port(), "qv"));
  EXPECT_TRUE(LogShows(app, "may be written by its group")) << app.Log();
  SendChunked(app.Port(), "qv", A4Raster(0, 100), "victim");
  EXPECT_EQ("kept", qvtest::ReadFile(victim));
}

}  // namespace
}  // namespace apptest
