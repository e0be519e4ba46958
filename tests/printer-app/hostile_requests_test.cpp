// Requests no server may die or hang on, sent to a private server: jobs
// in the driver's own format (also one queued before a crash), damaged,
// disguised and oversized images, every web page where no avahi daemon
// runs, clients that retry on server-error-busy under load, and raster
// documents that end early.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <cups/raster.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"
#include "hostile_support.h"

namespace apptest {
namespace {

using cupstest::DecodedJob;
using cupstest::DecodeJob;
using Clock = std::chrono::steady_clock;

constexpr const char* kDriverFormat = "application/vnd.qvdriver-pjl";

ssize_t AppendRaster(void* pData, unsigned char* pBuffer, size_t nLength) {
  static_cast<std::string*>(pData)->append(reinterpret_cast<const char*>(pBuffer), nLength);
  return static_cast<ssize_t>(nLength);
}

// A PWG raster document of nPages sRGB pages of the media at 300 dpi, each
// with a pattern of its own; nLines lines a page (0: the media's length),
// and nAnnounced in the first header's TotalPageCount (0: nPages).
std::string PwgRaster(const char* pszMedia, unsigned nPages, unsigned nLines = 0, unsigned nAnnounced = 0) {
  std::string data;
  cups_raster_t* pRaster = cupsRasterOpenIO(AppendRaster, &data, CUPS_RASTER_WRITE_PWG);
  for (unsigned nPage = 0; nPage < nPages; ++nPage) {
    cups_page_header2_t header;
    cupsRasterInitPWGHeader(&header, pwgMediaForPWG(pszMedia), "srgb_8", 300, 300, "one-sided", nullptr);
    if (nLines > 0) header.cupsHeight = nLines;
    header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = nAnnounced > 0 ? nAnnounced : nPages;
    cupsRasterWriteHeader2(pRaster, &header);
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      for (size_t x = 0; x < line.size(); ++x)
        line[x] = static_cast<unsigned char>((x * 7 + y * 3 + nPage * 50) & 0xff);
      cupsRasterWritePixels(pRaster, line.data(), header.cupsBytesPerLine);
    }
  }
  cupsRasterClose(pRaster);
  return data;
}

// A PWG raster page of the media, nLines lines of one gray (a small file).
std::string PlainPwgRaster(const char* pszMedia, unsigned nLines) {
  std::string data;
  cups_raster_t* pRaster = cupsRasterOpenIO(AppendRaster, &data, CUPS_RASTER_WRITE_PWG);
  cups_page_header2_t header;
  cupsRasterInitPWGHeader(&header, pwgMediaForPWG(pszMedia), "srgb_8", 300, 300, "one-sided", nullptr);
  header.cupsHeight = nLines;
  cupsRasterWriteHeader2(pRaster, &header);
  const std::vector<unsigned char> line(header.cupsBytesPerLine, 0x80);
  for (unsigned y = 0; y < header.cupsHeight; ++y) {
    cupsRasterWritePixels(pRaster, const_cast<unsigned char*>(line.data()), header.cupsBytesPerLine);
  }
  cupsRasterClose(pRaster);
  return data;
}

// A JPEG of the PPM image (netpbm's pnmtojpeg).
std::string Jpeg(const std::string& ppm) {
  qvtest::RunOptions run;
  run.stdinData = ppm;
  const qvtest::RunResult result = qvtest::RunProgram(cupstest::FindProgram("pnmtojpeg"), {}, run);
  EXPECT_EQ(0, result.nExit) << result.err;
  return result.out;
}

// A 200 x 300 PPM, red in its upper half and blue in its lower half.
std::string RedOverBluePpm() {
  std::string ppm = "P6\n200 300\n255\n";
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 200; ++x) ppm += y < 150 ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
  }
  return ppm;
}

// The pixel (one byte gray, three RGB) of a decoded page at a point of the
// upright page, which is nUprightWidth wide.
std::string PixelAt(const cupstest::DecodedPage& page, int nUprightWidth, int x, int y) {
  const cups_page_header2_t& header = page.header;
  const size_t nBytes = header.cupsBitsPerPixel / 8;
  size_t nX = static_cast<size_t>(x), nY = static_cast<size_t>(y);
  if (static_cast<int>(header.cupsWidth) != nUprightWidth) {  // sent a quarter turn clockwise
    nX = header.cupsWidth - 1 - static_cast<size_t>(y);
    nY = static_cast<size_t>(x);
  }
  return page.pixels.substr(nY * header.cupsBytesPerLine + nX * nBytes, nBytes);
}

bool Near(const std::string& pixel, std::vector<int> want, int nTolerance) {
  if (pixel.size() != want.size()) return false;
  for (size_t k = 0; k < want.size(); ++k) {
    if (std::abs(static_cast<unsigned char>(pixel[k]) - want[k]) > nTolerance) return false;
  }
  return true;
}

class HostileRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_app.Start(error)) << error;
    ASSERT_TRUE(m_app.AddPrinter("qv", error)) << error;
  }

  // A document sent and its job waited for: the answer, how the job ended
  // and what its device received.
  struct Printed {
    IppAnswer answer;
    JobStatus status;
    std::string output;
  };
  Printed SendAndWait(const std::string& data, const std::string& format, const std::string& jobName,
                      const std::function<void(ipp_t*)>& addAttributes = {}, int nTimeoutMs = 60000) {
    Printed printed;
    const std::vector<std::string> before = m_app.DeviceFiles("qv");
    printed.answer = SendDocument(m_app.Port(), "qv", data, format, jobName, addAttributes);
    if (printed.answer.nJob == 0) return printed;
    printed.status = m_app.WaitJobEnd("qv", printed.answer.nJob, nTimeoutMs);
    for (const std::string& file : m_app.DeviceFiles("qv")) {
      if (std::find(before.begin(), before.end(), file) == before.end()) printed.output += qvtest::ReadFile(file);
    }
    return printed;
  }

  // A printer job as the driver writes it: a one-page A6 raster document
  // printed through the server.
  std::string PrinterJob() {
    const Printed printed = SendAndWait(PwgRaster("iso_a6_105x148mm", 1), "image/pwg-raster", "source");
    EXPECT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message;
    EXPECT_TRUE(DecodeJob(printed.output).ok);
    return printed.output;
  }

  AppSession m_app;
};

void Copies(ipp_t* pRequest, int nCopies) { ippAddInteger(pRequest, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", nCopies); }

// A job in the driver's own format goes to the printer byte for byte, once
// per copy.  (PAPPL 1.3.1 called a print-file callback the driver never
// set, and the server died.)
TEST_F(HostileRequestsTest, RawJobsGoToThePrinterAsSent) {
  const std::string job = PrinterJob();
  ASSERT_FALSE(job.empty());
  const Printed printed = SendAndWait(job, kDriverFormat, "raw", [](ipp_t* p) { Copies(p, 2); });
  ASSERT_EQ(IPP_STATUS_OK, printed.answer.status) << printed.answer.message;
  EXPECT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message;
  EXPECT_TRUE(printed.output == job + job) << printed.output.size() << " bytes, expected " << 2 * job.size();
  EXPECT_TRUE(ServerAnswers(m_app.Port(), "qv"));
}

// A job in the driver's format that waits when the server is killed is
// still there at the next start, and prints once it is released.
TEST_F(HostileRequestsTest, QueuedRawJobPrintsAfterACrash) {
  const std::string job = PrinterJob();
  ASSERT_FALSE(job.empty());
  const IppAnswer answer = SendDocument(m_app.Port(), "qv", job, kDriverFormat, "queued", [](ipp_t* p) {
    ippAddString(p, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
  });
  ASSERT_EQ(IPP_STATUS_OK, answer.status) << answer.message;
  // The state file names the job with its document once the server has
  // saved it (a save between the job's creation and its document's
  // arrival names it without one).
  const std::string stateFile = m_app.StateFile();
  const auto jobLine = [&stateFile] {
    const std::string text = qvtest::ReadFile(stateFile);
    const size_t nName = text.find("name=\"queued\"");
    if (nName == std::string::npos) return std::string();
    const size_t nStart = text.rfind('\n', nName) + 1;
    return text.substr(nStart, text.find('\n', nName) - nStart);
  };
  bool bSaved = false;
  for (int nWaited = 0; nWaited < 10000 && !bSaved; nWaited += 100) {
    // PAPPL saves when its main loop wakes, which a new connection does.
    ServerAnswers(m_app.Port(), "qv");
    bSaved = jobLine().find(" filename=\"") != std::string::npos;
    if (!bSaved) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(bSaved) << qvtest::ReadFile(stateFile);
  m_app.Kill();
  const size_t nBefore = m_app.DeviceFiles("qv").size();

  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  EXPECT_EQ(IPP_JSTATE_HELD, m_app.Job("qv", answer.nJob).nState);
  ASSERT_EQ(IPP_STATUS_OK, JobOperation(m_app.Port(), "qv", IPP_OP_RELEASE_JOB, answer.nJob));
  const JobStatus status = m_app.WaitJobEnd("qv", answer.nJob);
  EXPECT_EQ(IPP_JSTATE_COMPLETED, status.nState) << status.message;
  const std::vector<std::string> files = m_app.DeviceFiles("qv");
  ASSERT_EQ(nBefore + 1, files.size());
  EXPECT_TRUE(qvtest::ReadFile(m_app.DeviceDir("qv") + "/job-" + std::to_string(answer.nJob) + "-queued.prn") == job);
  EXPECT_TRUE(ServerAnswers(m_app.Port(), "qv"));
}

// A printer on a loopback port: it takes every connection the server
// opens and keeps what each one brought; with a pace, it reads 16 KiB at
// most every that many milliseconds.
class SocketPrinter {
 public:
  explicit SocketPrinter(int nPaceMs = 0) : m_nPaceMs(nPaceMs) {
    m_nListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof address;
    bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &nLength);
    listen(m_nListen, 16);
    m_nPort = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~SocketPrinter() {
    m_bStop = true;
    m_thread.join();
    close(m_nListen);
  }
  std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(m_nPort); }
  size_t Received() const { return m_nReceived; }
  // What each connection brought, in the order they came.
  std::vector<std::string> Connections() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
  }

 private:
  // One thread for all connections: poll, read what is there.
  void Serve() {
    std::vector<int> connections;
    char buffer[16384];
    while (!m_bStop) {
      std::vector<pollfd> fds = {{m_nListen, POLLIN, 0}};
      for (int nFd : connections) fds.push_back({nFd, static_cast<short>(nFd >= 0 ? POLLIN : 0), 0});
      if (poll(fds.data(), fds.size(), 100) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        connections.push_back(accept(m_nListen, nullptr, nullptr));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_data.emplace_back();
      }
      for (size_t k = 1; k < fds.size(); ++k) {
        if (fds[k].revents == 0) continue;
        const ssize_t nRead = read(fds[k].fd, buffer, sizeof buffer);
        if (nRead <= 0) {
          close(fds[k].fd);
          connections[k - 1] = -1;
          continue;
        }
        m_nReceived += static_cast<size_t>(nRead);
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_data[k - 1].append(buffer, static_cast<size_t>(nRead));
        }
        if (m_nPaceMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_nPaceMs));
      }
    }
    for (int nFd : connections) {
      if (nFd >= 0) close(nFd);
    }
  }

  const int m_nPaceMs;
  int m_nListen = -1;
  int m_nPort = 0;
  std::atomic<bool> m_bStop{false};
  std::atomic<size_t> m_nReceived{0};
  std::mutex m_mutex;
  std::vector<std::string> m_data;
  std::thread m_thread;
};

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

// Adds a printer of the sample model with the device URI over IPP.
qvtest::RunResult CreatePrinter(const AppSession& app, const std::string& name, const std::string& deviceUri) {
  return app.RunIppTest(
      "ipp://localhost:" + std::to_string(app.Port()) + "/ipp/system",
      "{\n OPERATION Create-Printer\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
      " ATTR language attributes-natural-language en\n ATTR uri system-uri $uri\n"
      " ATTR keyword printer-service-type print\n ATTR keyword smi55357-driver sample\n"
      " ATTR uri smi55357-device-uri " +
          deviceUri + "\n GROUP printer-attributes-tag\n ATTR name printer-name " + name +
          "\n STATUS successful-ok\n}\n");
}

// Cancel-Job stops a job in the driver's format while it goes out.
TEST_F(HostileRequestsTest, CancelStopsARawJob) {
  SocketPrinter printer(20);
  const qvtest::RunResult add = CreatePrinter(m_app, "slow", printer.Uri());
  ASSERT_EQ(0, add.nExit) << add.out;
  const std::string job(8 * 1024 * 1024, 'x');  // 8 MiB: minutes at the printer's pace
  const IppAnswer answer = SendDocument(m_app.Port(), "slow", job, kDriverFormat, "long-raw");
  ASSERT_EQ(IPP_STATUS_OK, answer.status) << answer.message;
  for (int nWaited = 0; nWaited < 20000 && printer.Received() == 0; nWaited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(printer.Received(), 0u);
  const auto start = Clock::now();
  ASSERT_EQ(IPP_STATUS_OK, JobOperation(m_app.Port(), "slow", IPP_OP_CANCEL_JOB, answer.nJob));
  const JobStatus status = m_app.WaitJobEnd("slow", answer.nJob, 20000);
  EXPECT_EQ(IPP_JSTATE_CANCELED, status.nState) << status.message;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_LT(printer.Received(), job.size());
}

// Damaged and disguised images end the job at once with the reason, the
// printer gets nothing and the log stays small.  (PAPPL 1.3.1's own PNG
// reader looped for ever on such PNGs and on large ones.)  Images over the
// size limit are refused when they are submitted, with the reason; the
// printer advertises the limit.
TEST_F(HostileRequestsTest, DamagedAndOversizedImagesEndAtOnce) {
  const std::string png = MakePng(400, 300, false, [](int x, int y) { return (x * 0x10000u + y * 0x100u) << 8; });
  const std::string jpeg = Jpeg(RedOverBluePpm());
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(jpeg.empty());
  std::string noise(5000, '\0');
  for (size_t k = 0; k < noise.size(); ++k) noise[k] = static_cast<char>((k * 7919) >> 3);
  // A JPEG's start with a frame of 30000 x 20000 pixels after an
  // application segment, then noise.
  const std::string bigJpeg = std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
                              std::string("\xff\xc0\x00\x11\x08\x4e\x20\x75\x30\x03", 10) + noise;
  struct Case {
    const char* pszName;
    const char* pszFormat;
    std::string data;
    bool bRefused;       // refused when submitted (else accepted and aborted)
    std::string reason;  // the refusal's or the job's message holds it
  };
  const std::vector<Case> cases = {
      {"png-cut", "image/png", png.substr(0, png.size() / 2), false, "the PNG image is damaged"},
      {"jpeg-as-png", "image/png", jpeg, false, "not a PNG image"},
      {"noise-as-png", "image/png", noise, false, "not a PNG image"},
      {"jpeg-cut", "image/jpeg", jpeg.substr(0, jpeg.size() / 2), false, "the JPEG image is damaged"},
      {"png-as-jpeg", "image/jpeg", png, false, "not a JPEG image"},
      {"png-30000", "image/png", MakePng(30000, 30000, false), true, "the image is 30000 x 30000 pixels"},
      {"png-wide", "image/png", MakePng(20000, 10, false), true, "20000 x 10 pixels"},
      {"png-72-megapixels", "image/png", MakePng(9000, 8000, false), true, "9000 x 8000 pixels"},
      {"png-auto-detected", "application/octet-stream", MakePng(30000, 30000, false), true, "30000 x 30000 pixels"},
      {"jpeg-30000", "image/jpeg", bigJpeg, true, "the image is 30000 x 20000 pixels"},
  };
  const size_t nLogBefore = m_app.Log().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    ASSERT_FALSE(c.data.empty());
    const auto start = Clock::now();
    const Printed printed = SendAndWait(c.data, c.pszFormat, c.pszName, {}, 30000);
    if (c.bRefused) {
      EXPECT_EQ(IPP_STATUS_ERROR_DOCUMENT_UNPRINTABLE, printed.answer.status) << printed.answer.message;
      EXPECT_EQ(0, printed.answer.nJob);
      EXPECT_NE(std::string::npos, printed.answer.message.find(c.reason)) << printed.answer.message;
      EXPECT_NE(std::string::npos, printed.answer.message.find("16384 pixels a side and 64 million pixels"));
      continue;
    }
    ASSERT_EQ(IPP_STATUS_OK, printed.answer.status) << printed.answer.message;
    EXPECT_EQ(IPP_JSTATE_ABORTED, printed.status.nState) << printed.status.message;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(std::string::npos, printed.status.message.find(c.reason)) << printed.status.message;
    EXPECT_EQ(std::string::npos, printed.output.find("RaS2"));
  }
  EXPECT_LT(m_app.Log().size() - nLogBefore, 1024u * 1024u);
  EXPECT_TRUE(ServerAnswers(m_app.Port(), "qv"));

  const qvtest::RunResult attributes = m_app.RunIppTest(
      m_app.Uri("qv"),
      "{\n OPERATION Get-Printer-Attributes\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
      " ATTR language attributes-natural-language en\n ATTR uri printer-uri $uri\n"
      " ATTR keyword requested-attributes jpeg-x-dimension-supported,jpeg-y-dimension-supported\n"
      " STATUS successful-ok\n}\n");
  EXPECT_NE(std::string::npos, attributes.out.find("jpeg-x-dimension-supported (rangeOfInteger) = 0-16384"))
      << attributes.out;
  EXPECT_NE(std::string::npos, attributes.out.find("jpeg-y-dimension-supported (rangeOfInteger) = 1-16384"))
      << attributes.out;
}

// Images print as they did through PAPPL's reader: placed in the middle of
// the page, transparent parts white; in monochrome each colour takes its
// gray (PAPPL 1.3.1 took the red channel: red printed white, blue black).
TEST_F(HostileRequestsTest, ImagesKeepTheirPlaceAndTheirGray) {
  const std::string half = MakePng(200, 300, true, [](int x, int) { return x < 100 ? 0x0000ffffu : 0xff000000u; });
  const std::string redOverBlue =
      MakePng(200, 300, false, [](int, int y) { return y < 150 ? 0xff000000u : 0x0000ff00u; });
  struct Case {
    const char* pszName;
    std::string data;
    const char* pszFormat;
    const char* pszColorMode;
    // The page's pixel at two points of the upright A5 page.
    int x1, y1;
    std::vector<int> first;
    int x2, y2;
    std::vector<int> second;
  };
  const std::vector<Case> cases = {
      {"transparent-half", half, "image/png", "color", 400, 1240, {0, 0, 255}, 1300, 1240, {255, 255, 255}},
      {"png-in-gray", redOverBlue, "image/png", "monochrome", 874, 620, {76}, 874, 1860, {29}},
      {"jpeg-in-gray", Jpeg(RedOverBluePpm()), "image/jpeg", "monochrome", 874, 620, {76}, 874, 1860, {29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const Printed printed = SendAndWait(c.data, c.pszFormat, c.pszName, [&](ipp_t* p) {
      ippAddString(p, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, "iso_a5_148x210mm");
      ippAddString(p, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-color-mode", nullptr, c.pszColorMode);
    });
    ASSERT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message;
    const DecodedJob job = DecodeJob(printed.output);
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(1u, job.pages.size());
    const cupstest::DecodedPage& page = job.pages[0];
    EXPECT_EQ(1748u * 2480u, page.header.cupsWidth * page.header.cupsHeight);
    EXPECT_TRUE(Near(PixelAt(page, 1748, c.x1, c.y1), c.first, 8));
    EXPECT_TRUE(Near(PixelAt(page, 1748, c.x2, c.y2), c.second, 8));
    EXPECT_TRUE(Near(PixelAt(page, 1748, 5, 5), std::vector<int>(c.first.size(), 255), 0));
  }
}

// Cancel-Job ends an image job at once, whether the image is still read or
// its copies print.
TEST_F(HostileRequestsTest, CancelEndsAnImageJob) {
  const std::string image =
      MakePng(4000, 4000, false, [](int x, int y) { return ((x & 0xff) << 24) | ((y & 0xff) << 16) | 0x8000u; });
  ASSERT_FALSE(image.empty());
  const IppAnswer answer = SendDocument(m_app.Port(), "qv", image, "image/png", "big-image", [](ipp_t* p) {
    Copies(p, 50);
    ippAddString(p, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, "iso_a6_105x148mm");
  });
  ASSERT_EQ(IPP_STATUS_OK, answer.status) << answer.message;
  for (int nWaited = 0; nWaited < 20000 && m_app.Job("qv", answer.nJob).nState != IPP_JSTATE_PROCESSING;
       nWaited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto start = Clock::now();
  ASSERT_EQ(IPP_STATUS_OK, JobOperation(m_app.Port(), "qv", IPP_OP_CANCEL_JOB, answer.nJob));
  const JobStatus status = m_app.WaitJobEnd("qv", answer.nJob, 20000);
  EXPECT_EQ(IPP_JSTATE_CANCELED, status.nState) << status.message;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  std::string output;
  for (const std::string& file : m_app.DeviceFiles("qv")) output += qvtest::ReadFile(file);
  size_t nPages = 0;
  for (size_t n = output.find("RaS2"); n != std::string::npos; n = output.find("RaS2", n + 4)) ++nPages;
  EXPECT_LT(nPages, 50u);
  EXPECT_TRUE(ServerAnswers(m_app.Port(), "qv"));
}

// A raster document that ends inside a page, or before the pages its first
// page announced, ends aborted and says how many pages printed; never
// "completed" for half a document.
TEST_F(HostileRequestsTest, RasterCutShortEndsAborted) {
  const std::string twoPages = PwgRaster("iso_a6_105x148mm", 2);
  struct Case {
    const char* pszName;
    std::string data;
    int nCopies;
    std::vector<std::string> reasons;  // all in the job's message
  };
  const std::vector<Case> cases = {
      {"cut-in-page-2",
       twoPages.substr(0, twoPages.size() * 3 / 4),
       1,
       {"the document ends inside page 2 (after ", "; 1 page printed"}},
      {"cut-in-page-1",
       twoPages.substr(0, twoPages.size() / 4),
       1,
       {"the document ends inside page 1 (after ", "; no page printed"}},
      {"cut-with-copies", twoPages.substr(0, twoPages.size() * 3 / 4), 2, {"the document ends inside page 2"}},
      {"fewer-pages-than-announced",
       PwgRaster("iso_a6_105x148mm", 2, 0, 3),
       1,
       {"the document ends after 2 of its 3 pages; 2 pages printed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const Printed printed = SendAndWait(c.data, "image/pwg-raster", c.pszName, [&](ipp_t* p) { Copies(p, c.nCopies); });
    ASSERT_NE(0, printed.answer.nJob) << printed.answer.message;
    EXPECT_EQ(IPP_JSTATE_ABORTED, printed.status.nState) << printed.status.message;
    for (const std::string& reason : c.reasons) {
      EXPECT_NE(std::string::npos, printed.status.message.find(reason)) << printed.status.message;
    }
  }
  EXPECT_TRUE(ServerAnswers(m_app.Port(), "qv"));
}

// Ten clients send a few hundred quarter-page raster jobs at once and, as
// CUPS does, send a job again when the server answers server-error-busy.
// (PAPPL 1.3.1's busy answer locks printer then system, and the whole
// server deadlocked within a few dozen jobs; see busy_deadlock.h.  A job
// PAPPL started twice ended aborted though it printed; see
// raster_second_start.h.)  The server keeps answering, every accepted job
// ends completed, and what the printer gets are whole jobs, none twice,
// all but two at most of the accepted ones.  (PAPPL 1.3.1 closes a
// printer's device when a job ends and no other is active, looking only
// before it closes; a raster job that started in between lost its output,
// about once in a thousand jobs of this load.  The raster job now waits
// that moment out (raster_job.cpp); a thread held up longer than the wait
// can still lose one.)
TEST_F(HostileRequestsTest, BusyRetryLoadLeavesNoJobBehind) {
  constexpr int kClients = 10;
  constexpr int kJobsEach = 40;
  SocketPrinter printer;
  ASSERT_EQ(0, CreatePrinter(m_app, "load", printer.Uri()).nExit);
  const std::string raster = PlainPwgRaster("iso_a6_105x148mm", 437);  // a quarter of the page
  const auto deadline = Clock::now() + std::chrono::minutes(10);
  struct Client {
    std::map<std::string, int> accepted;  // job name, job id
    int nBusy = 0;
    std::string error;
  };
  std::vector<Client> clients(kClients);
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      Client& client = clients[static_cast<size_t>(c)];
      for (int k = 0; k < kJobsEach && client.error.empty(); ++k) {
        const std::string name = "load-" + std::to_string(c) + "-" + std::to_string(k);
        for (;;) {
          if (Clock::now() > deadline) {
            client.error = "deadline passed at " + name;
            break;
          }
          const IppAnswer answer = SendDocument(m_app.Port(), "load", raster, "image/pwg-raster", name, [](ipp_t* p) {
            ippAddString(p, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, "iso_a6_105x148mm");
          });
          if (answer.status == IPP_STATUS_ERROR_BUSY) {
            ++client.nBusy;
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + 10 * c));
            continue;
          }
          if (answer.status > IPP_STATUS_OK_CONFLICTING || answer.nJob == 0) {
            client.error = name + ": " + ippErrorString(answer.status) + " " + answer.message;
          } else {
            client.accepted[name] = answer.nJob;
          }
          break;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int nBusy = 0;
  std::map<std::string, int> accepted;
  for (const Client& client : clients) {
    EXPECT_EQ("", client.error);
    nBusy += client.nBusy;
    accepted.insert(client.accepted.begin(), client.accepted.end());
  }
  const std::string log = m_app.Log();
  ASSERT_TRUE(ServerAnswers(m_app.Port(), "load"))
      << "the server no longer answers; its log ends:\n"
      << log.substr(log.size() > 3000 ? log.size() - 3000 : 0)
      << "\nstderr: " << qvtest::ReadFile(m_app.SpoolDir() + "/../server.out");
  EXPECT_EQ(static_cast<size_t>(kClients * kJobsEach), accepted.size());
  EXPECT_GT(nBusy, 0) << "the load never met a busy printer";

  // Every accepted job has ended completed (or is gone from the list of
  // old jobs), and the printer got each one whole, once.
  for (const auto& [name, nJob] : accepted) {
    const JobStatus status = m_app.WaitJobEnd("load", nJob, 120000);
    if (status.nState != 0) {
      EXPECT_EQ(IPP_JSTATE_COMPLETED, status.nState) << name << ": " << status.message;
    }
  }
  std::map<std::string, int> printed;
  for (const std::string& connection : printer.Connections()) {
    for (const std::string& data : SplitPrinterJobs(connection)) {
      const DecodedJob job = DecodeJob(data);
      std::smatch name;
      if (!job.ok || job.pages.size() != 1 || !std::regex_search(job.pjl, name, std::regex("JOBNAME=\"([^\"]*)\""))) {
        ADD_FAILURE() << "a printer job that is not whole: " << job.error << " (" << data.size() << " bytes)";
        continue;
      }
      ++printed[name[1].str()];
    }
  }
  for (const auto& [name, count] : printed) {
    EXPECT_EQ(1u, accepted.count(name)) << name << " was printed but not accepted";
    EXPECT_EQ(1, count) << name << " was printed " << count << " times";
  }
  EXPECT_GE(printed.size() + 2, accepted.size()) << "printed " << printed.size() << " of " << accepted.size();
  EXPECT_TRUE(ServerAnswers(m_app.Port(), "load"));
}

// The web pages of a server, found from its home page and the printer's
// page by their links: each one's path and HTTP status.
std::map<std::string, http_status_t> CrawlPages(int nPort, const std::vector<std::string>& start) {
  std::map<std::string, http_status_t> pages;
  std::deque<std::string> queue(start.begin(), start.end());
  const std::regex link("href=\"(/[^\"#?]*)");
  while (!queue.empty() && pages.size() < 80) {
    const std::string path = queue.front();
    queue.pop_front();
    if (pages.count(path) != 0) continue;
    const WebPage page = HttpGet(nPort, path);
    pages[path] = page.status;
    for (std::sregex_iterator it(page.body.begin(), page.body.end(), link), end; it != end; ++it) {
      queue.push_back((*it)[1]);
    }
  }
  return pages;
}

// The web interface with or without avahi: every page a browser reaches
// from the home page answers, and the server goes on.
class HostileWebTest : public ::testing::Test {
 protected:
  // Starts a server; without bAvahi its D-Bus system bus is a socket that
  // does not exist, so no avahi client can be made, as on a machine
  // without avahi.
  void StartServer(bool bAvahi) {
    if (!bAvahi) m_app.SetServerEnv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + m_scratch / "no-bus");
    std::string error;
    ASSERT_TRUE(m_app.Start(error)) << error;
    ASSERT_TRUE(m_app.AddPrinter("qv", error)) << error;
  }

  // Every page linked from the home page and the printer's page, and those
  // that PAPPL links only over TLS or from a button.
  void ExpectEveryPageAnswers() {
    const std::map<std::string, http_status_t> pages =
        CrawlPages(m_app.Port(), {"/", "/qv", "/addprinter", "/config", "/qv/delete"});
    for (const char* pszPath : {"/qv/printing", "/qv/media", "/qv/jobs", "/qv/supplies"}) {
      EXPECT_EQ(1u, pages.count(pszPath)) << pszPath << " is not linked";
    }
    for (const auto& [path, status] : pages) {
      EXPECT_TRUE(status == HTTP_STATUS_OK || status == HTTP_STATUS_FOUND || status == HTTP_STATUS_SEE_OTHER)
          << path << ": HTTP " << status;
    }
    EXPECT_TRUE(ServerAnswers(m_app.Port(), "qv"));
  }

  AppSession m_app;
  qvtest::TempDir m_scratch;
};

// Without avahi: every page answers; the Add Printer page says that network
// discovery is off, still offers a network printer by address, and adds
// one; PAPPL's Find-Devices request answers too, and a printer whose
// dnssd:// device cannot be found waits for it instead of ending the
// server.  (PAPPL 1.3.1 aborted on the first two and the last.)
TEST_F(HostileWebTest, EveryPageWorksWithoutAvahi) {
  StartServer(false);
  ExpectEveryPageAnswers();

  const WebPage form = HttpGet(m_app.Port(), "/addprinter");
  ASSERT_EQ(HTTP_STATUS_OK, form.status);
  EXPECT_NE(std::string::npos, form.body.find("id=\"discovery-off\"")) << form.body;
  EXPECT_NE(std::string::npos, form.body.find("<option value=\"socket\">")) << form.body;
  EXPECT_NE(std::string::npos, form.body.find("<option value=\"sample\">")) << form.body;
  std::smatch session;
  ASSERT_TRUE(std::regex_search(form.body, session, std::regex("name=\"session\" value=\"([^\"]+)\""))) << form.body;
  const WebPage added = HttpPostForm(m_app.Port(), "/addprinter",
                                     "session=" + session[1].str() +
                                         "&printer_name=byaddress&device_uri=socket&hostname=127.0.0.1%3A9&"
                                         "driver_name=sample");
  EXPECT_EQ(HTTP_STATUS_FOUND, added.status) << added.body;
  EXPECT_NE(std::string::npos, added.location.find("/byaddress")) << added.location;
  EXPECT_EQ(HTTP_STATUS_OK, HttpGet(m_app.Port(), "/byaddress").status);

  const qvtest::RunResult find =
      m_app.RunIppTest("ipp://localhost:" + std::to_string(m_app.Port()) + "/ipp/system",
                       "{\n OPERATION 0x402b\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
                       " ATTR language attributes-natural-language en\n ATTR uri system-uri $uri\n"
                       " ATTR keyword smi55357-device-type all\n}\n");
  EXPECT_NE(std::string::npos, find.out.find("status-code = ")) << find.out;  // an answer, whichever

  ASSERT_EQ(0, CreatePrinter(m_app, "bonjour", "dnssd://Missing%20Printer._pdl-datastream._tcp.local./").nExit);
  const IppAnswer answer = SendDocument(m_app.Port(), "bonjour", MakePng(20, 20, false), "image/png", "to-nowhere");
  ASSERT_EQ(IPP_STATUS_OK, answer.status) << answer.message;
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the job tries to open the device
  EXPECT_TRUE(ServerAnswers(m_app.Port(), "qv"));
  EXPECT_EQ(IPP_STATUS_OK, JobOperation(m_app.Port(), "bonjour", IPP_OP_CANCEL_JOB, answer.nJob));
  EXPECT_EQ(IPP_JSTATE_CANCELED, m_app.WaitJobEnd("bonjour", answer.nJob, 20000).nState);
  ExpectEveryPageAnswers();
}

// With avahi (where a daemon runs): every page answers and the Add Printer
// page does not call network discovery off.
TEST_F(HostileWebTest, EveryPageWorksWithAvahi) {
  if (!qvtest::FileExists("/run/avahi-daemon/socket") || !qvtest::FileExists("/run/dbus/system_bus_socket")) {
    GTEST_SKIP() << "no avahi daemon runs on this machine";
  }
  StartServer(true);
  ExpectEveryPageAnswers();
  const WebPage form = HttpGet(m_app.Port(), "/addprinter");
  ASSERT_EQ(HTTP_STATUS_OK, form.status);
  EXPECT_EQ(std::string::npos, form.body.find("id=\"discovery-off\""));
}

}  // namespace
}  // namespace apptest
