// The printer application as IPP clients meet it: a server on a loopback
// port, a printer with a file:// device, jobs sent with ipptool, and every
// printer job decoded with libcups and compared with Ghostscript's own
// rendering.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cups/raster.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"
#include "cupsd_session.h"
#include "page_match.h"

namespace apptest {
namespace {

using cupstest::DecodedJob;
using cupstest::DecodeJob;
using cupstest::HasPjlLine;
using cupstest::Image;

// The page image of the printed page: turned a quarter when the printer
// got the page on its side.
::testing::AssertionResult SamePage(const cupstest::DecodedPage& page, const Image& reference, bool bGray) {
  const bool bTurned = static_cast<int>(page.header.cupsWidth) != reference.nWidth;
  return cupstest::SamePixels(page, cupstest::ExpectedPixels(reference, bTurned, false, bGray));
}

class PrinterAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pDocs = new qvtest::TempDir();
    cupstest::MakePdf(cupstest::SamplePostScript(1), *s_pDocs / "one-page.pdf");
    cupstest::MakePdf(cupstest::SamplePostScript(2), *s_pDocs / "two-pages.pdf");
    cupstest::MakePdf(cupstest::SamplePostScript(1) + "showpage\n" + cupstest::SamplePostScript(1).substr(5),
                      *s_pDocs / "blank-between.pdf");
    cupstest::MakePdf(cupstest::SamplePostScript(40), *s_pDocs / "long.pdf");
  }
  static void TearDownTestSuite() { delete s_pDocs; }

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_app.Start(error)) << error;
    ASSERT_TRUE(m_app.AddPrinter("qv", error)) << error;
  }

  // A job sent and waited for: its id (0 when the server refused it), how
  // it ended, and the printer job its device received.
  struct Printed {
    int nJob = 0;
    std::string refusal;
    JobStatus status;
    std::string output;
  };
  Printed PrintAndWait(const std::string& document, const std::string& format, const std::string& jobName,
                       const std::vector<std::string>& attributes, const std::string& printer = "qv") {
    Printed printed;
    const std::vector<std::string> before = m_app.DeviceFiles(printer);
    printed.nJob = m_app.Print(printer, document, format, "alice", jobName, attributes, printed.refusal);
    if (printed.nJob == 0) return printed;
    printed.status = m_app.WaitJobEnd(printer, printed.nJob);
    for (const std::string& file : m_app.DeviceFiles(printer)) {
      if (std::find(before.begin(), before.end(), file) == before.end()) printed.output += qvtest::ReadFile(file);
    }
    return printed;
  }

  // A job canceled while it printed: it ends canceled within seconds with
  // fewer than nAllPages pages; the printer job ends with the trailer,
  // after the printer's cancel sequence when a page was cut off; no job
  // files and no programs of the job are left.
  void ExpectCanceledPromptly(int nJob, size_t nAllPages) const {
    const auto start = std::chrono::steady_clock::now();
    const JobStatus status = m_app.WaitJobEnd("qv", nJob, 20000);
    EXPECT_EQ(IPP_JSTATE_CANCELED, status.nState) << status.message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    const std::vector<std::string> files = m_app.DeviceFiles("qv");
    ASSERT_EQ(1u, files.size());
    const std::string data = qvtest::ReadFile(files[0]);
    const DecodedJob job = DecodeJob(data);
    if (!job.ok) {
      // Cancelled while a page went out: the page is cut off by the
      // printer's cancel sequence, 5768 zero bytes in front of the trailer.
      EXPECT_NE(std::string::npos, job.error.find("cut short")) << job.error;
      const std::string uel = "\033%-12345X";
      const size_t nTrailer = data.size() > 2 * uel.size() ? data.rfind(uel, data.size() - uel.size() - 1) : 0;
      ASSERT_TRUE(nTrailer != std::string::npos && nTrailer >= 5768);
      EXPECT_EQ(std::string(5768, '\0'), data.substr(nTrailer - 5768, 5768));
    }
    EXPECT_LT(job.pages.size(), nAllPages);
    EXPECT_EQ("", JobDirectories());
    EXPECT_TRUE(cupstest::DriverProcesses(m_app.SpoolDir() + "/jobs").empty());
  }

  // What the server's per-job folder holds.
  std::string JobDirectories() const { return qvtest::RunProgram("/bin/ls", {"-A", m_app.SpoolDir() + "/jobs"}).out; }

  static qvtest::TempDir* s_pDocs;
  AppSession m_app;
  qvtest::TempDir m_scratch;
};
qvtest::TempDir* PrinterAppTest::s_pDocs = nullptr;

// PDF jobs with the standard attributes and two vendor attributes: the
// settings reach the printer job, the pages are Ghostscript's rendering at
// the page image size of the chosen paper, copies come out as sets (page
// by page with multiple-document-handling
// separate-documents-uncollated-copies).
TEST_F(PrinterAppTest, PdfJobsPrintAsAsked) {
  struct Case {
    const char* pszName;
    const char* pszDocument;
    std::vector<std::string> attributes;
    std::vector<std::string> pjl;
    int nWidth, nHeight;           // page image size of the paper
    int nMargin;                   // of the printable area in pixels; -1 borderless
    std::vector<int> pageSources;  // reference page of each printed page, -1 a white page
    bool bGray;
  };
  const std::vector<Case> cases = {
      {"a5",
       "one-page.pdf",
       {"ATTR keyword media iso_a5_148x210mm"},
       {"@PJL SET PAPER=A5", "@PJL SET BORDERLESS=OFF", "@PJL SET RENDERMODE=COLOR", "@PJL SET DUPLEX=OFF",
        "@PJL SET PRINTQUALITY=NORMAL", "@PJL SET USERNAME=\"alice\"", "@PJL SET JOBNAME=\"a5\""},
       1748,
       2480,
       38,
       {0},
       false},
      {"borderless",
       "one-page.pdf",
       {"ATTR collection media-col { MEMBER collection media-size { MEMBER integer x-dimension 10500 "
        "MEMBER integer y-dimension 14800 } MEMBER integer media-left-margin 0 MEMBER integer "
        "media-right-margin 0 MEMBER integer media-top-margin 0 MEMBER integer media-bottom-margin 0 }"},
       {"@PJL SET BORDERLESS=ON", "@PJL SET JTTOPMARGIN=0"},
       1312,
       1820,
       -1,
       {0},
       false},
      {"bordered-a6",
       "one-page.pdf",
       {"ATTR collection media-col { MEMBER collection media-size { MEMBER integer x-dimension 10500 "
        "MEMBER integer y-dimension 14800 } MEMBER integer media-left-margin 318 MEMBER integer "
        "media-right-margin 318 MEMBER integer media-top-margin 318 MEMBER integer media-bottom-margin 318 }"},
       {"@PJL SET PAPER=A6", "@PJL SET BORDERLESS=OFF"},
       1240,
       1748,
       38,
       {0},
       false},
      {"mono-duplex",
       "two-pages.pdf",
       {"ATTR keyword print-color-mode monochrome", "ATTR enum print-quality 3",
        "ATTR keyword sides two-sided-long-edge",
        "ATTR collection media-col { MEMBER keyword media-source tray-2 MEMBER keyword media-type "
        "photographic-glossy MEMBER collection media-size { MEMBER integer x-dimension 14800 MEMBER integer "
        "y-dimension 21000 } }"},
       {"@PJL SET RENDERMODE=GRAYSCALE", "@PJL SET PRINTQUALITY=DRAFT", "@PJL SET DUPLEX=ON",
        "@PJL SET SOURCETRAY=TRAY2", "@PJL SET MEDIATYPE=GLOSSY"},
       1748,
       2480,
       38,
       {0, 1},
       true},
      {"sets",
       "two-pages.pdf",
       {"ATTR keyword media iso_a5_148x210mm", "ATTR integer copies 2", "ATTR enum print-quality 5"},
       {"@PJL SET PRINTQUALITY=HIGH"},
       1748,
       2480,
       38,
       {0, 1, 0, 1},
       false},
      {"uncollated",
       "two-pages.pdf",
       {"ATTR keyword media iso_a5_148x210mm", "ATTR integer copies 2",
        "ATTR keyword multiple-document-handling separate-documents-uncollated-copies"},
       {"@PJL SET PAPER=A5"},
       1748,
       2480,
       38,
       {0, 0, 1, 1},
       false},
      // On two-sided paper every set starts on a sheet of its own.
      {"duplex-sets",
       "one-page.pdf",
       {"ATTR keyword media iso_a5_148x210mm", "ATTR integer copies 3", "ATTR keyword sides two-sided-long-edge"},
       {"@PJL SET DUPLEX=ON"},
       1748,
       2480,
       38,
       {0, -1, 0, -1, 0},
       false},
      // Uncollated on two-sided paper: each sheet twice in a row, the last
      // page's sheet with a white back.
      {"duplex-uncollated",
       "blank-between.pdf",
       {"ATTR keyword media iso_a5_148x210mm", "ATTR integer copies 2", "ATTR keyword sides two-sided-long-edge",
        "ATTR keyword multiple-document-handling separate-documents-uncollated-copies"},
       {"@PJL SET DUPLEX=ON"},
       1748,
       2480,
       38,
       {0, 1, 0, 1, 2, -1, 2, -1},
       false},
      // A neutral image setting leaves the pages as they are.
      {"vendor",
       "blank-between.pdf",
       {"ATTR keyword media iso_a5_148x210mm", "ATTR boolean skip-blank-pages true", "ATTR integer brightness 0"},
       {"@PJL SET PAPER=A5"},
       1748,
       2480,
       38,
       {0, 2},
       false},
      {"no-vendor",
       "blank-between.pdf",
       {"ATTR keyword media iso_a5_148x210mm"},
       {"@PJL SET PAPER=A5"},
       1748,
       2480,
       38,
       {0, 1, 2},
       false},
      {"page-range",
       "two-pages.pdf",
       {"ATTR keyword media iso_a5_148x210mm", "ATTR rangeOfInteger page-ranges 2-2", "ATTR integer copies 2"},
       {"@PJL SET PAPER=A5"},
       1748,
       2480,
       38,
       {1, 1},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const Printed printed = PrintAndWait(*s_pDocs / c.pszDocument, "application/pdf", c.pszName, c.attributes);
    ASSERT_NE(0, printed.nJob) << printed.refusal;
    ASSERT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message << m_app.Log();
    const DecodedJob job = DecodeJob(printed.output);
    ASSERT_TRUE(job.ok) << job.error;
    for (const std::string& line : c.pjl) EXPECT_TRUE(HasPjlLine(job.pjl, line)) << line << "\n" << job.pjl;
    ASSERT_EQ(c.pageSources.size(), job.pages.size());
    const std::string document = *s_pDocs / c.pszDocument;
    const std::vector<Image> reference = c.nMargin >= 0 ? FittedReference(document, c.nWidth, c.nHeight, c.nMargin)
                                                        : CoveringReference(document, 595, 842, c.nWidth, c.nHeight);
    for (size_t k = 0; k < job.pages.size(); ++k) {
      SCOPED_TRACE("page " + std::to_string(k + 1));
      const cups_page_header2_t& header = job.pages[k].header;
      EXPECT_EQ(c.bGray ? CUPS_CSPACE_SW : CUPS_CSPACE_SRGB, header.cupsColorSpace);
      EXPECT_EQ(static_cast<unsigned>(c.nWidth * c.nHeight), header.cupsWidth * header.cupsHeight);
      const bool bBackSide = c.pjl.end() != std::find(c.pjl.begin(), c.pjl.end(), "@PJL SET DUPLEX=ON") && k % 2 == 1;
      if (c.pageSources[k] < 0) {
        EXPECT_EQ(std::string::npos, job.pages[k].pixels.find_first_not_of('\xff')) << "not a white page";
      } else if (!bBackSide) {
        const bool bTurned = static_cast<int>(header.cupsWidth) != c.nWidth;
        EXPECT_TRUE(NearPixels(
            job.pages[k], cupstest::ExpectedPixels(reference[c.pageSources[k]], bTurned, false, c.bGray), 16, 0.002));
      }
    }
  }
  EXPECT_EQ("", JobDirectories());
}

// A job the model or the tool cannot take, a document Ghostscript cannot
// read and hostile names: the job ends aborted with the reason (or the
// server refuses it), the device gets nothing, no shell ever runs a name.
TEST_F(PrinterAppTest, FailuresAbortWithTheReason) {
  struct Case {
    const char* pszName;
    const char* pszDocument;  // nullptr: a file that is no PDF
    std::vector<std::string> attributes;
    std::vector<std::string> reasons;  // the job's message holds one of them
  };
  const std::string bad = m_scratch / "bad.pdf";
  qvtest::WriteFile(bad, "%PDF-1.4\nthis is no PDF\n");
  const std::vector<Case> cases = {
      {"out-of-range", "one-page.pdf", {"ATTR integer brightness 99"}, {"brightness"}},
      {"bad-keyword", "one-page.pdf", {"ATTR keyword color-matching loud"}, {"color-matching"}},
      // Ghostscript fails, or renders nothing and pwgfilter finds no page.
      {"bad-document", nullptr, {}, {"Ghostscript", "No pages found"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const Printed printed =
        PrintAndWait(c.pszDocument ? *s_pDocs / c.pszDocument : bad, "application/pdf", c.pszName, c.attributes);
    const std::string& text = printed.nJob == 0 ? printed.refusal : printed.status.message;
    EXPECT_TRUE(std::any_of(c.reasons.begin(), c.reasons.end(), [&](const std::string& reason) {
      return text.find(reason) != std::string::npos;
    })) << text;
    if (printed.nJob == 0) continue;
    EXPECT_EQ(IPP_JSTATE_ABORTED, printed.status.nState);
    EXPECT_EQ("", printed.output.substr(0, std::min<size_t>(printed.output.size(), 200)));
  }

  // Names from the client reach pwgfilter's environment, never a shell.
  const std::string marker = m_scratch / "marker";
  const std::string title = "Q3 \"final\"; touch " + marker + " $(touch " + marker + ")";
  const Printed printed =
      PrintAndWait(*s_pDocs / "one-page.pdf", "application/pdf", title, {"ATTR keyword media iso_a5_148x210mm"});
  ASSERT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message;
  const DecodedJob job = DecodeJob(printed.output);
  ASSERT_TRUE(job.ok) << job.error;
  EXPECT_TRUE(HasPjlLine(job.pjl, "@PJL SET JOBNAME=\"Q3 final; touch " + marker + " $(touch " + marker + ")\""))
      << job.pjl;
  EXPECT_FALSE(qvtest::FileExists(marker));

  // A device that cannot be written to, on a server whose file devices
  // may write into /dev.
  m_app.Stop();
  m_app.SetServerOptions({"file-device-directory=/dev"});
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  const qvtest::RunResult add = m_app.RunIppTest(
      "ipp://localhost:" + std::to_string(m_app.Port()) + "/ipp/system",
      "{\n OPERATION Create-Printer\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
      " ATTR language attributes-natural-language en\n ATTR uri system-uri $uri\n"
      " ATTR keyword printer-service-type print\n ATTR keyword smi55357-driver sample\n"
      " ATTR uri smi55357-device-uri file:///dev/full\n GROUP printer-attributes-tag\n ATTR name printer-name full\n"
      " STATUS successful-ok\n}\n");
  ASSERT_EQ(0, add.nExit) << add.out;
  const int nJob = m_app.Print("full", *s_pDocs / "two-pages.pdf", "application/pdf", "alice", "full", {}, error);
  ASSERT_NE(0, nJob) << error;
  const JobStatus status = m_app.WaitJobEnd("full", nJob);
  EXPECT_EQ(IPP_JSTATE_ABORTED, status.nState);
  EXPECT_NE(std::string::npos, status.message.find("cannot write to the printer")) << status.message;
  EXPECT_EQ("", JobDirectories());
}

// Cancel-Job while a long document prints: Ghostscript and pwgfilter stop,
// the printer job ends with the trailer, the job ends canceled and its
// files are gone.
TEST_F(PrinterAppTest, CancelStopsALongJob) {
  std::string error;
  const int nJob = m_app.Print("qv", *s_pDocs / "long.pdf", "application/pdf", "alice", "long",
                               {"ATTR keyword media iso_a4_210x297mm"}, error);
  ASSERT_NE(0, nJob) << error;
  // Wait until the device has received the first page.
  bool bPrinting = false;
  for (int nWaited = 0; nWaited < 30000 && !bPrinting; nWaited += 100) {
    for (const std::string& file : m_app.DeviceFiles("qv")) bPrinting |= qvtest::ReadFile(file).size() > 100000;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(bPrinting);
  ASSERT_TRUE(m_app.Cancel("qv", nJob));
  ExpectCanceledPromptly(nJob, 40);
}

// CUPS' IPP Everywhere test of the printer's attributes and operations;
// ipptool's exit status can hide failed tests, so the [FAIL] lines count.
TEST_F(PrinterAppTest, PassesTheIppEverywhereTest) {
  const std::string suite = "/usr/share/cups/ipptool/ipp-everywhere.test";
  if (!qvtest::FileExists(suite)) GTEST_SKIP() << "cups-ipp-utils is not installed (no " << suite << ")";
  // printer-up-time is 0 in the printer's first second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  qvtest::RunOptions run;
  run.cwd = m_scratch.path();  // no sample raster files here: those prints are skipped
  const qvtest::RunResult result = qvtest::RunProgram(
      cupstest::FindProgram("ipptool"), {"-t", "-f", *s_pDocs / "one-page.pdf", m_app.Uri("qv"), suite}, run);
  size_t nFail = 0, nPass = 0;
  for (size_t n = result.out.find("[FAIL]"); n != std::string::npos; n = result.out.find("[FAIL]", n + 1)) ++nFail;
  for (size_t n = result.out.find("[PASS]"); n != std::string::npos; n = result.out.find("[PASS]", n + 1)) ++nPass;
  EXPECT_EQ(0u, nFail) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("PWG 5100.14 section 5.1/5.2 - Required Operations and Attributes"));
  EXPECT_GE(nPass, 10u) << result.out;
}

// The page in gray (R = G = B): what a gray raster page of it looks like
// as the printer's colour page.
Image GrayPage(const Image& page) {
  Image gray = page;
  for (size_t k = 0; k + 2 < gray.rgb.size(); k += 3) {
    const auto value = [&](size_t n) { return static_cast<unsigned>(static_cast<unsigned char>(page.rgb[k + n])); };
    gray.rgb[k] = gray.rgb[k + 1] = gray.rgb[k + 2] =
        static_cast<char>((value(0) * 30 + value(1) * 59 + value(2) * 11 + 50) / 100);
  }
  return gray;
}

// A raster document of the given pages (300 dpi, the media's size) as
// libcups writes it: PWG raster (CUPS_RASTER_WRITE_PWG) or Apple raster
// (CUPS_RASTER_WRITE_APPLE), in sRGB or, for bGray, in sGray (the first
// byte of each pixel).
std::string WriteRaster(const std::vector<Image>& pages, const char* pszMedia, cups_mode_t mode, bool bGray,
                        const std::string& path) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  EXPECT_NE(nullptr, fp) << path;
  if (fp == nullptr) return path;
  cups_raster_t* pRaster = cupsRasterOpen(fileno(fp), mode);
  for (const Image& page : pages) {
    cups_page_header2_t header;
    cupsRasterInitPWGHeader(&header, pwgMediaForPWG(pszMedia), bGray ? "sgray_8" : "srgb_8", 300, 300, "one-sided",
                            nullptr);
    header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = static_cast<unsigned>(pages.size());
    EXPECT_EQ(static_cast<unsigned>(page.nWidth), header.cupsWidth);
    EXPECT_EQ(static_cast<unsigned>(page.nHeight), header.cupsHeight);
    EXPECT_TRUE(cupsRasterWriteHeader2(pRaster, &header));
    std::string pixels = page.rgb;
    if (bGray) {
      for (size_t k = 0; k < pixels.size() / 3; ++k) pixels[k] = pixels[3 * k];
      pixels.resize(pixels.size() / 3);
    }
    EXPECT_EQ(pixels.size(), cupsRasterWritePixels(pRaster, reinterpret_cast<unsigned char*>(pixels.data()),
                                                   static_cast<unsigned>(pixels.size())));
  }
  cupsRasterClose(pRaster);
  std::fclose(fp);
  return path;
}

// A portrait image, red in its upper half and blue in its lower half, as
// PNG or JPEG made by netpbm.
std::string WriteTwoColourImage(const std::string& converter, const std::string& path) {
  std::string ppm = "P6\n200 300\n255\n";
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 200; ++x) ppm += y < 150 ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
  }
  qvtest::RunOptions run;
  run.stdinData = ppm;
  const qvtest::RunResult result = qvtest::RunProgram(cupstest::FindProgram(converter), {}, run);
  EXPECT_EQ(0, result.nExit) << result.err;
  qvtest::WriteFile(path, result.out);
  return path;
}

// JPEG, PNG, PWG and Apple raster through PAPPL's raster path: pages at
// the page image size of the paper, raster pages pixel for pixel, images
// placed upright with their colours; copies of a raster document come out
// as sets (page by page when uncollated, sheet by sheet on two-sided
// paper), an image (one page) once per copy.  No job leaves files behind.
TEST_F(PrinterAppTest, RasterFormatsPrintAtThePageImageSize) {
  const std::vector<Image> reference = cupstest::RenderReference(*s_pDocs / "two-pages.pdf", 1748, 2480);
  ASSERT_EQ(2u, reference.size());
  const std::vector<Image> grayReference = {GrayPage(reference[0]), GrayPage(reference[1])};
  struct RasterCase {
    const char* pszName;
    const char* pszFormat;
    cups_mode_t mode;
    bool bGray;
    int nCopies;
    size_t nPages;  // of the document
    bool bTwoSided;
    bool bUncollated = false;  // multiple-document-handling separate-documents-uncollated-copies
  };
  for (const RasterCase& c :
       {RasterCase{"pwg", "image/pwg-raster", CUPS_RASTER_WRITE_PWG, false, 2, 2, false},
        RasterCase{"urf", "image/urf", CUPS_RASTER_WRITE_APPLE, false, 3, 2, false},
        RasterCase{"urf-gray", "image/urf", CUPS_RASTER_WRITE_APPLE, true, 2, 2, false},
        RasterCase{"pwg-duplex", "image/pwg-raster", CUPS_RASTER_WRITE_PWG, false, 2, 1, true},
        RasterCase{"pwg-uncollated", "image/pwg-raster", CUPS_RASTER_WRITE_PWG, false, 3, 2, false, true},
        RasterCase{"pwg-duplex-uncollated", "image/pwg-raster", CUPS_RASTER_WRITE_PWG, false, 2, 1, true, true}}) {
    SCOPED_TRACE(c.pszName);
    std::vector<Image> pages = c.bGray ? grayReference : reference;
    pages.resize(c.nPages);
    const std::string document = WriteRaster(pages, "iso_a5_148x210mm", c.mode, c.bGray, m_scratch / "pages.ras");
    std::vector<std::string> attributes = {"ATTR keyword media iso_a5_148x210mm",
                                           "ATTR integer copies " + std::to_string(c.nCopies)};
    if (c.bTwoSided) attributes.push_back("ATTR keyword sides two-sided-long-edge");
    if (c.bUncollated) {
      attributes.push_back("ATTR keyword multiple-document-handling separate-documents-uncollated-copies");
    }
    const Printed printed = PrintAndWait(document, c.pszFormat, std::string("raster-") + c.pszName, attributes);
    ASSERT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message;
    const DecodedJob job = DecodeJob(printed.output);
    ASSERT_TRUE(job.ok) << job.error;
    EXPECT_TRUE(HasPjlLine(job.pjl, "@PJL SET PAPER=A5"));
    // Sets: 1, 2, 1, 2, ...; on two-sided paper a set that ends on a front
    // side gets a white back (-1).  Uncollated: 1, 1, 2, 2, ...; on
    // two-sided paper sheet by sheet (here one page, a white back).
    std::vector<int> expected;
    for (size_t k = 0; c.bUncollated && k < c.nPages; ++k) {
      for (int nCopy = 0; nCopy < c.nCopies; ++nCopy) {
        expected.push_back(static_cast<int>(k));
        if (c.bTwoSided) expected.push_back(-1);
      }
    }
    for (int nSet = 0; !c.bUncollated && nSet < c.nCopies; ++nSet) {
      for (size_t k = 0; k < c.nPages; ++k) expected.push_back(static_cast<int>(k));
      if (c.bTwoSided && c.nPages % 2 == 1 && nSet + 1 < c.nCopies) expected.push_back(-1);
    }
    ASSERT_EQ(expected.size(), job.pages.size());
    for (size_t k = 0; k < job.pages.size(); ++k) {
      if (expected[k] < 0) {
        EXPECT_EQ(std::string::npos, job.pages[k].pixels.find_first_not_of('\xff')) << "page " << k + 1;
      } else if (!c.bTwoSided || k % 2 == 0) {  // back sides come turned
        EXPECT_TRUE(SamePage(job.pages[k], pages[expected[k]], false)) << "page " << k + 1;
      }
    }
    EXPECT_EQ("", JobDirectories());
  }

  // An image prints once per copy; on two-sided paper each copy on a sheet
  // of its own (a white back between copies).
  struct ImageCase {
    const char* pszFormat;
    const char* pszConverter;
    int nTolerance;
    int nCopies;
    bool bTwoSided;
  };
  for (const ImageCase& c :
       {ImageCase{"image/png", "pnmtopng", 0, 2, false}, ImageCase{"image/jpeg", "pnmtojpeg", 40, 1, false},
        ImageCase{"image/png", "pnmtopng", 0, 3, true}}) {
    SCOPED_TRACE(std::string(c.pszFormat) + (c.bTwoSided ? " two-sided" : ""));
    const std::string image = WriteTwoColourImage(c.pszConverter, m_scratch / "image");
    const Printed printed =
        PrintAndWait(image, c.pszFormat, std::string("image-") + c.pszConverter,
                     {"ATTR keyword media iso_a5_148x210mm", "ATTR keyword print-color-mode color",
                      "ATTR integer copies " + std::to_string(c.nCopies),
                      std::string("ATTR keyword sides ") + (c.bTwoSided ? "two-sided-long-edge" : "one-sided")});
    ASSERT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message;
    const DecodedJob job = DecodeJob(printed.output);
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(static_cast<size_t>(c.bTwoSided ? 2 * c.nCopies - 1 : c.nCopies), job.pages.size());
    for (size_t k = 1; c.bTwoSided && k < job.pages.size(); k += 2) {
      EXPECT_EQ(std::string::npos, job.pages[k].pixels.find_first_not_of('\xff')) << "page " << k + 1;
    }
    for (size_t k = 0; k < job.pages.size(); k += c.bTwoSided ? 2 : 1) {
      const cupstest::DecodedPage& page = job.pages[k];
      EXPECT_EQ(CUPS_CSPACE_SRGB, page.header.cupsColorSpace);
      EXPECT_EQ(1748u * 2480u, page.header.cupsWidth * page.header.cupsHeight);
      const auto near = [&](const std::string& pixel, int r, int g, int b) {
        const int anWant[3] = {r, g, b};
        for (int k = 0; k < 3; ++k) {
          if (std::abs(static_cast<unsigned char>(pixel[k]) - anWant[k]) > c.nTolerance) return false;
        }
        return true;
      };
      EXPECT_TRUE(near(PixelAt(page, 1748, 874, 2480 / 4), 255, 0, 0));
      EXPECT_TRUE(near(PixelAt(page, 1748, 874, 2480 * 3 / 4), 0, 0, 255));
      EXPECT_TRUE(near(PixelAt(page, 1748, 5, 5), 255, 255, 255));
    }
    EXPECT_EQ("", JobDirectories());
  }

  // A raster page the printer cannot take (CMYK) is refused when it is
  // submitted, with the reason; the printer gets no page.
  {
    FILE* fp = std::fopen((m_scratch / "cmyk.pwg").c_str(), "wb");
    cups_raster_t* pRaster = cupsRasterOpen(fileno(fp), CUPS_RASTER_WRITE_PWG);
    cups_page_header2_t header;
    cupsRasterInitPWGHeader(&header, pwgMediaForPWG("iso_a6_105x148mm"), "cmyk_8", 300, 300, "one-sided", nullptr);
    cupsRasterWriteHeader2(pRaster, &header);
    std::vector<unsigned char> line(header.cupsBytesPerLine, 0);
    for (unsigned y = 0; y < header.cupsHeight; ++y)
      cupsRasterWritePixels(pRaster, line.data(), header.cupsBytesPerLine);
    cupsRasterClose(pRaster);
    std::fclose(fp);
  }
  const Printed printed =
      PrintAndWait(m_scratch / "cmyk.pwg", "image/pwg-raster", "cmyk", {"ATTR keyword media iso_a6_105x148mm"});
  EXPECT_EQ(0, printed.nJob);
  EXPECT_NE(std::string::npos, printed.refusal.find("client-error-document-unprintable-error")) << printed.refusal;
  EXPECT_NE(std::string::npos, printed.refusal.find("32-bit CMYK")) << printed.refusal;
  EXPECT_EQ(std::string::npos, printed.output.find("RaS2"));
  EXPECT_EQ("", JobDirectories());
}

// Cancel-Job while the copies of a raster document or an image print: they
// stop, and the job ends as above.  A raster document's further copies come
// from the kept pages; PAPPL answers its Print-Job only when the job has
// ended, so the client sends it from a thread and the job is found with
// Get-Jobs.  PAPPL prints an image once per copy and stops only when the
// application refuses the next page.
TEST_F(PrinterAppTest, CancelStopsTheCopies) {
  const std::vector<Image> reference = cupstest::RenderReference(*s_pDocs / "two-pages.pdf", 1748, 2480);
  ASSERT_EQ(2u, reference.size());
  struct Case {
    const char* pszFormat;
    std::string document;
    size_t nPagesPerCopy;
  };
  const Case cases[] = {
      {"image/pwg-raster",
       WriteRaster(reference, "iso_a5_148x210mm", CUPS_RASTER_WRITE_PWG, false, m_scratch / "two-pages.pwg"), 2},
      {"image/png", WriteTwoColourImage("pnmtopng", m_scratch / "image"), 1},
  };
  const std::string getJobs =
      "{\n  OPERATION Get-Jobs\n  GROUP operation-attributes-tag\n"
      "  ATTR charset attributes-charset utf-8\n  ATTR language attributes-natural-language en\n"
      "  ATTR uri printer-uri $uri\n  ATTR keyword requested-attributes job-id,job-impressions-completed\n"
      "  STATUS successful-ok\n}\n";
  const std::regex jobId("job-id \\(integer\\) = ([0-9]+)");
  const std::regex impressions("job-impressions-completed \\(integer\\) = ([0-9]+)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszFormat);
    {
      // The client's thread ends when the job has ended or the server stops;
      // the server stops at the end of the case, whatever failed.
      struct Client {
        AppSession& app;
        std::thread thread;
        ~Client() {
          app.Stop();
          thread.join();
        }
      } client{m_app, std::thread([this, &c] {
                 std::string refusal;
                 m_app.Print("qv", c.document, c.pszFormat, "alice", "copies",
                             {"ATTR keyword media iso_a5_148x210mm", "ATTR integer copies 999"}, refusal);
               })};
      // Wait until the first copy and a page of the second are done.
      int nJob = 0, nImpressions = 0;
      for (int nWaited = 0; nWaited < 30000 && nImpressions <= static_cast<int>(c.nPagesPerCopy); nWaited += 50) {
        const std::string out = m_app.RunIppTest(m_app.Uri("qv"), getJobs).out;
        std::smatch match;
        if (std::regex_search(out, match, jobId)) nJob = std::stoi(match[1]);
        if (std::regex_search(out, match, impressions)) nImpressions = std::stoi(match[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ASSERT_TRUE(nJob != 0 && nImpressions > static_cast<int>(c.nPagesPerCopy))
          << "job " << nJob << ", " << nImpressions << " pages printed";
      ASSERT_TRUE(m_app.Cancel("qv", nJob));
      ExpectCanceledPromptly(nJob, c.nPagesPerCopy * 999);
    }
    // A fresh server with an empty device folder for the next case.
    for (const std::string& file : m_app.DeviceFiles("qv")) unlink(file.c_str());
    std::string error;
    ASSERT_TRUE(m_app.Start(error)) << error;
  }
}

// Ten jobs from three clients at once: every job completes and its printer
// job carries its own user and name.  (PAPPL can start a second job while
// one prints when two arrive together; the jobs then take turns.)
TEST_F(PrinterAppTest, TenJobsFromThreeClients) {
  struct Sent {
    std::string user, name;
    int nJob = 0;
    std::string error;
  };
  std::vector<Sent> sent(10);
  for (size_t k = 0; k < sent.size(); ++k) {
    sent[k].user = "user" + std::to_string(k % 3);
    sent[k].name = "job" + std::to_string(k);
  }
  std::vector<std::thread> clients;
  for (size_t nClient = 0; nClient < 3; ++nClient) {
    clients.emplace_back([&, nClient] {
      for (size_t k = nClient; k < sent.size(); k += 3) {
        sent[k].nJob = m_app.Print("qv", *s_pDocs / "one-page.pdf", "application/pdf", sent[k].user, sent[k].name,
                                   {"ATTR keyword media iso_a6_105x148mm"}, sent[k].error);
      }
    });
  }
  for (std::thread& client : clients) client.join();
  for (const Sent& s : sent) {
    ASSERT_NE(0, s.nJob) << s.error;
    EXPECT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", s.nJob, 120000).nState) << s.name;
  }
  // Each printer job whole in a file of its own, named after the job's id
  // and name, even when PAPPL started two of the jobs at the same moment.
  EXPECT_EQ(sent.size(), m_app.DeviceFiles("qv").size());
  for (const Sent& s : sent) {
    SCOPED_TRACE(s.name);
    const std::string path = m_app.DeviceDir("qv") + "/job-" + std::to_string(s.nJob) + "-" + s.name + ".prn";
    ASSERT_TRUE(qvtest::FileExists(path));
    const DecodedJob job = DecodeJob(qvtest::ReadFile(path));
    ASSERT_TRUE(job.ok) << job.error;
    EXPECT_TRUE(HasPjlLine(job.pjl, "@PJL SET JOBNAME=\"" + s.name + "\""));
    EXPECT_TRUE(HasPjlLine(job.pjl, "@PJL SET USERNAME=\"" + s.user + "\""));
    EXPECT_EQ(1u, job.pages.size());
  }
  EXPECT_EQ("", JobDirectories());
}

// Printer defaults set over IPP survive a restart of the server and apply
// to jobs that name nothing; before they are set, the rc file's apply.
TEST_F(PrinterAppTest, RestartKeepsPrintersAndDefaults) {
  Printed printed = PrintAndWait(*s_pDocs / "one-page.pdf", "application/pdf", "rc-defaults", {});
  ASSERT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message;
  DecodedJob job = DecodeJob(printed.output);
  ASSERT_TRUE(job.ok) << job.error;
  for (const char* pszLine : {"@PJL SET PAPER=A4", "@PJL SET PRINTQUALITY=NORMAL", "@PJL SET RENDERMODE=COLOR"}) {
    EXPECT_TRUE(HasPjlLine(job.pjl, pszLine)) << pszLine;
  }

  const qvtest::RunResult set = m_app.RunIppTest(
      m_app.Uri("qv"),
      "{\n OPERATION Set-Printer-Attributes\n GROUP operation-attributes-tag\n"
      " ATTR charset attributes-charset utf-8\n ATTR language attributes-natural-language en\n"
      " ATTR uri printer-uri $uri\n ATTR name requesting-user-name root\n"
      " GROUP printer-attributes-tag\n ATTR enum print-quality-default 5\n"
      " ATTR keyword print-color-mode-default monochrome\n ATTR keyword media-default iso_a5_148x210mm\n"
      " ATTR boolean skip-blank-pages-default true\n STATUS successful-ok\n}\n");
  ASSERT_EQ(0, set.nExit) << set.out << set.err;

  m_app.Stop();
  // What a server that died in a job leaves behind goes at the next start.
  const std::string leftover = m_app.SpoolDir() + "/jobs/job-crashed";
  ASSERT_EQ(0, mkdir(leftover.c_str(), 0700));
  qvtest::WriteFile(leftover + "/rc", "[sample]\n");
  std::string error;
  ASSERT_TRUE(m_app.Start(error)) << error;
  EXPECT_EQ("", JobDirectories());
  printed = PrintAndWait(*s_pDocs / "blank-between.pdf", "application/pdf", "saved-defaults", {});
  ASSERT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message;
  job = DecodeJob(printed.output);
  ASSERT_TRUE(job.ok) << job.error;
  for (const char* pszLine : {"@PJL SET PAPER=A5", "@PJL SET PRINTQUALITY=HIGH", "@PJL SET RENDERMODE=GRAYSCALE"}) {
    EXPECT_TRUE(HasPjlLine(job.pjl, pszLine)) << pszLine << "\n" << job.pjl;
  }
  EXPECT_EQ(2u, job.pages.size());  // the blank page skipped
}

// CUPS' driverless queue: lpadmin -m everywhere against the app makes the
// queue from the printer's own attributes; a job with options prints.
TEST_F(PrinterAppTest, PrintsThroughADriverlessCupsQueue) {
  cupstest::ServerBin serverBin;
  // The scheduler runs the ipp backend as its unprivileged user: a copy of
  // the system's in a folder of our own that this user can reach.
  ASSERT_EQ("", serverBin.Error());
  const std::string backendDir = serverBin.Path() + "/backend";
  ASSERT_EQ(0, unlink((backendDir + "/ipp").c_str()));
  ASSERT_EQ(0, qvtest::RunProgram("/bin/cp", {"/usr/lib/cups/backend/ipp", backendDir + "/ipp"}).nExit);
  ASSERT_EQ(0, chmod((backendDir + "/ipp").c_str(), 0755));
  cupstest::CupsdSession cupsd(serverBin);
  ASSERT_TRUE(cupsd.Running()) << cupsd.Error();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // printer-up-time above 0
  const qvtest::RunResult queue =
      cupsd.Client("lpadmin", {"-p", "everywhere", "-E", "-v", m_app.Uri("qv"), "-m", "everywhere"});
  ASSERT_EQ(0, queue.nExit) << queue.out << queue.err;
  // The scheduler makes the queue's PPD from the printer's attributes in
  // the background; a job queued before it is ready cannot be converted.
  bool bPpdReady = false;
  for (int nWaited = 0; nWaited < 30000 && !bPpdReady; nWaited += 200) {
    bPpdReady = cupsd.Client("lpoptions", {"-p", "everywhere", "-l"}).out.find("ColorModel") != std::string::npos;
    if (!bPpdReady) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(bPpdReady) << cupsd.ErrorLog();
  const int nCupsJob =
      cupsd.Submit("everywhere", {"-t", "via-cups", "-o", "media=iso_a5_148x210mm", "-o", "print-color-mode=monochrome",
                                  "-o", "print-quality=5", *s_pDocs / "two-pages.pdf"});
  ASSERT_NE(0, nCupsJob);
  ASSERT_TRUE(cupsd.WaitJobState(
      nCupsJob, [](int nState) { return nState >= IPP_JSTATE_CANCELED; }, 20000))
      << cupsd.ErrorLog() << m_app.Log();
  EXPECT_EQ(IPP_JSTATE_COMPLETED, cupsd.JobState(nCupsJob)) << cupsd.ErrorLog();
  const JobStatus status = m_app.WaitJobEnd("qv", 1);
  ASSERT_EQ(IPP_JSTATE_COMPLETED, status.nState) << status.message;
  const std::vector<std::string> files = m_app.DeviceFiles("qv");
  ASSERT_EQ(1u, files.size());
  const DecodedJob job = DecodeJob(qvtest::ReadFile(files[0]));
  ASSERT_TRUE(job.ok) << job.error;
  for (const char* pszLine : {"@PJL SET PAPER=A5", "@PJL SET RENDERMODE=GRAYSCALE", "@PJL SET PRINTQUALITY=HIGH"}) {
    EXPECT_TRUE(HasPjlLine(job.pjl, pszLine)) << pszLine << "\n" << job.pjl;
  }
  // The scheduler fits the A4 pages into the printable area of A5 (3.18 mm
  // margins: 38 pixels) and may convert them with a renderer of its own,
  // so the pages are compared with Ghostscript's rendering fitted the same
  // way, allowing for edges drawn a pixel apart; a wrong page, turn or
  // scale, or a blank page, differs in far more bytes.
  ASSERT_EQ(2u, job.pages.size());
  const std::vector<Image> reference = FittedReference(*s_pDocs / "two-pages.pdf", 1748, 2480, 38);
  ASSERT_EQ(2u, reference.size());
  for (size_t k = 0; k < job.pages.size(); ++k) {
    EXPECT_EQ(CUPS_CSPACE_SW, job.pages[k].header.cupsColorSpace);
    EXPECT_TRUE(NearPixels(job.pages[k], cupstest::ExpectedPixels(reference[k], false, false, true), 16, 0.002))
        << "page " << k + 1;
  }
}

// The web interface's printing defaults offer the model's other settings
// with the rc file's values, labelled from the strings file (and the server
// survives serving the page).
TEST_F(PrinterAppTest, WebInterfaceOffersTheVendorSettings) {
  http_t* pHttp = httpConnect2("localhost", m_app.Port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  ASSERT_NE(nullptr, pHttp);
  httpClearFields(pHttp);
  httpSetField(pHttp, HTTP_FIELD_HOST, ("localhost:" + std::to_string(m_app.Port())).c_str());
  httpSetField(pHttp, HTTP_FIELD_ACCEPT_LANGUAGE, "en-US,en;q=0.9");  // as a browser asks
  ASSERT_EQ(0, httpGet(pHttp, "/qv/printing"));
  http_status_t status;
  while ((status = httpUpdate(pHttp)) == HTTP_STATUS_CONTINUE) {
  }
  std::string page;
  char buffer[8192];
  for (ssize_t nRead; (nRead = httpRead2(pHttp, buffer, sizeof buffer)) > 0;)
    page.append(buffer, static_cast<size_t>(nRead));
  httpClose(pHttp);
  ASSERT_EQ(HTTP_STATUS_OK, status) << page;
  for (const char* pszInput : {"name=\"color-matching\"", "name=\"skip-blank-pages\"", "name=\"brightness\"",
                               "name=\"toner-save\"", "name=\"saturation\""}) {
    EXPECT_NE(std::string::npos, page.find(pszInput)) << pszInput;
  }
  EXPECT_NE(std::string::npos, page.find("name=\"brightness\" min=\"-50\" max=\"50\" value=\"0\"")) << page;
  // Labelled from the strings file, not by attribute name.
  for (const char* pszLabel : {"<th>Color matching:</th>", "<th>Reverse order:</th>", "<th>Brightness:</th>"}) {
    EXPECT_NE(std::string::npos, page.find(pszLabel)) << pszLabel;
  }
  EXPECT_EQ(std::string::npos, page.find("<th>color-matching:</th>")) << page;
  EXPECT_NE(std::string::npos, page.find("<option value=\"vivid\"")) << page;
  // Settings that change nothing the printer receives, and choices that
  // print as another does, are not offered.
  EXPECT_EQ(std::string::npos, page.find("improve-output")) << page;
  EXPECT_EQ(std::string::npos, page.find("<option value=\"normal\"")) << page;
  EXPECT_NE(std::string::npos, page.find("</html>"));
  std::string error;
  EXPECT_NE(0, m_app.Print("qv", *s_pDocs / "one-page.pdf", "application/pdf", "alice", "after-web", {}, error))
      << error;
}

// A socket:// printer: the printer job arrives whole on the printer's port.
TEST_F(PrinterAppTest, PrintsToASocketDevice) {
  const int nListen = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t nLength = sizeof address;
  ASSERT_EQ(0, bind(nListen, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, getsockname(nListen, reinterpret_cast<sockaddr*>(&address), &nLength));
  ASSERT_EQ(0, listen(nListen, 1));
  std::string received;
  std::thread printer([&] {
    pollfd waiting = {nListen, POLLIN, 0};
    const int nConnection = poll(&waiting, 1, 60000) == 1 ? accept(nListen, nullptr, nullptr) : -1;
    char buffer[65536];
    for (ssize_t nRead; nConnection >= 0 && (nRead = read(nConnection, buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<size_t>(nRead));
    }
    if (nConnection >= 0) close(nConnection);
  });
  const std::string uri = "socket://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const qvtest::RunResult add = m_app.RunIppTest(
      "ipp://localhost:" + std::to_string(m_app.Port()) + "/ipp/system",
      "{\n OPERATION Create-Printer\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
      " ATTR language attributes-natural-language en\n ATTR uri system-uri $uri\n"
      " ATTR keyword printer-service-type print\n ATTR keyword smi55357-driver sample\n"
      " ATTR uri smi55357-device-uri " +
          uri +
          "\n GROUP printer-attributes-tag\n ATTR name printer-name net\n"
          " STATUS successful-ok\n}\n");
  ASSERT_EQ(0, add.nExit) << add.out;
  std::string error;
  const int nJob = m_app.Print("net", *s_pDocs / "one-page.pdf", "application/pdf", "alice", "net",
                               {"ATTR keyword media iso_a6_105x148mm"}, error);
  ASSERT_NE(0, nJob) << error;
  EXPECT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("net", nJob).nState);
  printer.join();
  close(nListen);
  const DecodedJob job = DecodeJob(received);
  ASSERT_TRUE(job.ok) << job.error;
  EXPECT_TRUE(HasPjlLine(job.pjl, "@PJL SET PAPER=A6"));
  EXPECT_EQ(1u, job.pages.size());
}

// The devices sub-command lists what it finds and ends normally, also where
// no avahi daemon runs (PAPPL's own listing aborts there).
TEST(PrinterAppProgram, ListsDevices) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"devices"}, {"devices", "-v"}}) {
    const qvtest::RunResult result = qvtest::RunProgram(AppProgram(), args);
    EXPECT_EQ(0, result.nExit) << result.err;
    EXPECT_EQ(0, result.nSignal);
  }
  EXPECT_EQ(1, qvtest::RunProgram(AppProgram(), {"devices", "--bogus"}).nExit);
}

}  // namespace
}  // namespace apptest
