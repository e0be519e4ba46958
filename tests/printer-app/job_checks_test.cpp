// What the printer application makes of a job, checked page for page and
// end for end: images as the application places them in the page image,
// the settings file pwgfilter prints with, and a job whose pwgfilter
// reports an error.
#include <cups/cups.h>
#include <cups/raster.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"
#include "page_match.h"
#include "settings_check.h"

namespace apptest {
namespace {

using cupstest::DecodedJob;
using cupstest::DecodeJob;
using cupstest::Image;

// The printer job a device folder received after a job ended.
struct Printed {
  int nJob = 0;
  std::string refusal;  // ipptool's output when the server refused the job
  JobStatus status;
  std::string output;
};
Printed PrintAndWait(const AppSession& app, const std::string& document, const std::string& format,
                     const std::string& jobName, const std::vector<std::string>& attributes) {
  Printed printed;
  const std::vector<std::string> before = app.DeviceFiles("qv");
  printed.nJob = app.Print("qv", document, format, "alice", jobName, attributes, printed.refusal);
  if (printed.nJob == 0) return printed;
  printed.status = app.WaitJobEnd("qv", printed.nJob);
  for (const std::string& file : app.DeviceFiles("qv")) {
    if (std::find(before.begin(), before.end(), file) == before.end()) printed.output += qvtest::ReadFile(file);
  }
  return printed;
}

// A PWG raster document of one page of the media, every byte nValue.
std::string UniformPwgRaster(const char* pszMedia, unsigned char nValue, const std::string& path) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  cups_raster_t* pRaster = cupsRasterOpen(fileno(fp), CUPS_RASTER_WRITE_PWG);
  cups_page_header2_t header;
  cupsRasterInitPWGHeader(&header, pwgMediaForPWG(pszMedia), "srgb_8", 300, 300, "one-sided", nullptr);
  cupsRasterWriteHeader2(pRaster, &header);
  std::vector<unsigned char> line(header.cupsBytesPerLine, nValue);
  for (unsigned y = 0; y < header.cupsHeight; ++y) cupsRasterWritePixels(pRaster, line.data(), header.cupsBytesPerLine);
  cupsRasterClose(pRaster);
  std::fclose(fp);
  return qvtest::ReadFile(path);
}

class PrinterAppJobTest : public AppWithPrinterTest {
 protected:
  qvtest::TempDir m_scratch;
};

// An image of w x h pixels with a gradient in each colour, a black frame
// three pixels wide and a white spot near its top-left corner, so that a
// shift, a turn or a mirror shows; gray when bGray.
Image TestImage(int nWidth, int nHeight, bool bGray) {
  Image image{nWidth, nHeight, std::string(static_cast<size_t>(nWidth) * nHeight * 3, '\0')};
  for (int y = 0; y < nHeight; ++y) {
    for (int x = 0; x < nWidth; ++x) {
      char* p = &image.rgb[(static_cast<size_t>(y) * nWidth + x) * 3];
      const bool bFrame = x < 3 || y < 3 || x >= nWidth - 3 || y >= nHeight - 3;
      const bool bSpot = x >= 20 && x < 40 && y >= 20 && y < 30;
      const int r = bSpot ? 255 : 40 + 200 * x / nWidth, g = bSpot ? 255 : 40 + 200 * y / nHeight;
      const int b = bSpot ? 255 : 200 - 150 * (x + y) / (nWidth + nHeight);
      p[0] = static_cast<char>(bFrame ? 0 : bGray ? (r + g) / 2 : r);
      p[1] = static_cast<char>(bFrame ? 0 : bGray ? (r + g) / 2 : g);
      p[2] = static_cast<char>(bFrame ? 0 : bGray ? (r + g) / 2 : b);
    }
  }
  return image;
}

// The image as netpbm text: P6, or P5 for a gray image.
std::string Pnm(const Image& image, bool bGray) {
  std::string pnm =
      (bGray ? "P5\n" : "P6\n") + std::to_string(image.nWidth) + " " + std::to_string(image.nHeight) + "\n255\n";
  if (!bGray) return pnm + image.rgb;
  for (size_t k = 0; k < image.rgb.size(); k += 3) pnm += image.rgb[k];
  return pnm;
}

// Runs a netpbm converter on data; its output.
std::string Convert(const std::string& program, const std::vector<std::string>& args, const std::string& data) {
  qvtest::RunOptions run;
  run.stdinData = data;
  const qvtest::RunResult result = qvtest::RunProgram(cupstest::FindProgram(program), args, run);
  EXPECT_EQ(0, result.nExit) << program << ": " << result.err;
  return result.out;
}

// JPEG and PNG images of 300 pixels an inch printed at their own size
// (print-scaling none): centred within the paper's margins on the sheet,
// and the sheet in the middle of the page image of the paper, white all
// round.  The whole printed page is compared: PNG byte for byte, JPEG
// against netpbm's decoding of the same file (the application decodes with
// libjpeg as well).
TEST_F(PrinterAppJobTest, ImagesPrintWholeWherePlaced) {
  const std::string borderlessA6 =
      "ATTR collection media-col { MEMBER collection media-size { MEMBER integer x-dimension 10500 "
      "MEMBER integer y-dimension 14800 } MEMBER integer media-left-margin 0 MEMBER integer "
      "media-right-margin 0 MEMBER integer media-top-margin 0 MEMBER integer media-bottom-margin 0 }";
  const std::string borderedA6 =
      "ATTR collection media-col { MEMBER collection media-size { MEMBER integer x-dimension 10500 "
      "MEMBER integer y-dimension 14800 } MEMBER integer media-left-margin 318 MEMBER integer "
      "media-right-margin 318 MEMBER integer media-top-margin 318 MEMBER integer media-bottom-margin 318 }";
  struct Case {
    const char* pszName;
    const char* pszFormat;
    bool bGray;  // a gray image printed in monochrome
    std::string media;
    int nPageWidth, nPageHeight;  // page image of the paper
    int nLeft, nTop;              // where the image's top-left corner lands
    int nTolerance;
  };
  // A6 is 1240 x 1748 pixels at 300 dpi.  Borderless, its page image is 36
  // pixels larger on every side; the bordered paper's margins of 3.18 mm
  // (38 pixels inwards; 1164 x 1672 pixels inside) centre the image 469
  // pixels from the left and 663 from the top, as below.
  const std::vector<Case> cases = {
      {"png", "image/png", false, borderlessA6, 1312, 1820, 36 + (1240 - 301) / 2, 36 + (1748 - 421) / 2, 0},
      {"jpeg", "image/jpeg", false, borderlessA6, 1312, 1820, 36 + (1240 - 301) / 2, 36 + (1748 - 421) / 2, 2},
      {"gray-png", "image/png", true, borderedA6, 1240, 1748, 37 + (1165 - 301) / 2, 37 + (1673 - 421) / 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const Image image = TestImage(301, 421, c.bGray);
    const bool bJpeg = std::string(c.pszFormat) == "image/jpeg";
    const std::string file = m_scratch / c.pszName;
    qvtest::WriteFile(file, bJpeg ? Convert("pnmtojpeg", {"-density=300x300dpi"}, Pnm(image, c.bGray))
                                  : Convert("pnmtopng", {"-size=11811 11811 1"}, Pnm(image, c.bGray)));
    Image sent = image;
    if (bJpeg) {
      const std::string decoded = Convert("jpegtopnm", {}, qvtest::ReadFile(file));
      const std::string header = "P6\n301 421\n255\n";
      ASSERT_EQ(header, decoded.substr(0, header.size()));
      sent.rgb = decoded.substr(header.size());
    }

    std::vector<std::string> attributes = {c.media, "ATTR keyword print-scaling none"};
    if (c.bGray) attributes.push_back("ATTR keyword print-color-mode monochrome");
    const Printed printed = PrintAndWait(m_app, file, c.pszFormat, c.pszName, attributes);
    ASSERT_NE(0, printed.nJob) << printed.refusal;
    ASSERT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message << m_app.Log();
    const DecodedJob job = DecodeJob(printed.output);
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(1u, job.pages.size());

    Image expected{c.nPageWidth, c.nPageHeight,
                   std::string(static_cast<size_t>(c.nPageWidth) * c.nPageHeight * 3, '\xff')};
    for (int y = 0; y < sent.nHeight; ++y) {
      expected.rgb.replace((static_cast<size_t>(c.nTop + y) * c.nPageWidth + c.nLeft) * 3, sent.nWidth * 3, sent.rgb,
                           static_cast<size_t>(y) * sent.nWidth * 3, sent.nWidth * 3);
    }
    const cupstest::DecodedPage& page = job.pages[0];
    EXPECT_EQ(c.bGray ? CUPS_CSPACE_SW : CUPS_CSPACE_SRGB, page.header.cupsColorSpace);
    const bool bTurned = static_cast<int>(page.header.cupsWidth) != c.nPageWidth;
    EXPECT_TRUE(NearPixels(page, cupstest::ExpectedPixels(expected, bTurned, false, c.bGray), c.nTolerance, 0));
  }
}

// The colour names the tests tell apart: "red", "green", "blue", "black",
// "white", or "other".
std::string ColourName(const std::string& pixel) {
  const auto at = [&](int k) { return static_cast<int>(static_cast<unsigned char>(pixel[k])); };
  const auto is = [&](int r, int g, int b) {
    return std::abs(at(0) - r) <= 48 && std::abs(at(1) - g) <= 48 && std::abs(at(2) - b) <= 48;
  };
  if (is(255, 0, 0)) return "red";
  if (is(0, 255, 0)) return "green";
  if (is(0, 0, 255)) return "blue";
  if (is(0, 0, 0)) return "black";
  if (is(255, 255, 255)) return "white";
  return "other";
}

// An image of w x h pixels painted by colour(x, y) (an RGB pixel).
Image PaintedImage(int nWidth, int nHeight, const std::function<std::string(int, int)>& colour) {
  Image image{nWidth, nHeight, ""};
  image.rgb.reserve(static_cast<size_t>(nWidth) * nHeight * 3);
  for (int y = 0; y < nHeight; ++y) {
    for (int x = 0; x < nWidth; ++x) image.rgb += colour(x, y);
  }
  return image;
}

const std::string kRed("\xff\x00\x00", 3), kGreen("\x00\xff\x00", 3), kBlue("\x00\x00\xff", 3), kBlack(3, '\0');

// A landscape image sent with no orientation comes out turned a quarter
// counter-clockwise on a portrait sheet (its top on the left) and as large
// as the printable area allows; one sent as portrait stays across.  The
// image: a red band at the top, a blue band at the bottom, green on the
// left and black on the right between them; 1600 x 1200 pixels, no
// resolution, so that turned it fills the width of A4's printable area
// (2406 x 3208 pixels from (37, 150)).
TEST_F(PrinterAppJobTest, LandscapeImagesTurnToFillThePage) {
  const Image image = PaintedImage(1600, 1200, [](int x, int y) {
    return y < 300 ? kRed : y >= 900 ? kBlue : x < 800 ? kGreen : kBlack;
  });
  struct Probe {
    int x, y;
    const char* pszColour;
  };
  struct Case {
    const char* pszName;
    const char* pszFormat;
    std::vector<std::string> attributes;
    std::vector<Probe> probes;
  };
  const std::vector<Probe> turned = {{20, 1754, "white"},   {45, 1754, "red"},    {2435, 1754, "blue"},
                                     {2460, 1754, "white"}, {1240, 160, "black"}, {1240, 3345, "green"},
                                     {1240, 100, "white"},  {1240, 3420, "white"}};
  const std::vector<std::string> a4 = {"ATTR keyword media iso_a4_210x297mm"};
  std::vector<std::string> portrait = a4;
  portrait.push_back("ATTR enum orientation-requested 3");
  const std::vector<Case> cases = {
      {"png-no-orientation", "image/png", a4, turned},
      {"jpeg-no-orientation", "image/jpeg", a4, turned},
      // Across: 2406 x 1804 pixels from (37, 852).
      {"png-portrait",
       "image/png",
       portrait,
       {{45, 1000, "red"}, {45, 1754, "green"}, {2435, 1754, "black"}, {1240, 2640, "blue"}, {1240, 800, "white"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const bool bJpeg = std::string(c.pszFormat) == "image/jpeg";
    const std::string file = m_scratch / c.pszName;
    qvtest::WriteFile(file, Convert(bJpeg ? "pnmtojpeg" : "pnmtopng", {}, Pnm(image, false)));
    const Printed printed = PrintAndWait(m_app, file, c.pszFormat, c.pszName, c.attributes);
    ASSERT_NE(0, printed.nJob) << printed.refusal;
    ASSERT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message << m_app.Log();
    const DecodedJob job = DecodeJob(printed.output);
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(1u, job.pages.size());
    for (const Probe& probe : c.probes) {
      EXPECT_EQ(probe.pszColour, ColourName(PixelAt(job.pages[0], 2480, probe.x, probe.y)))
          << "at " << probe.x << "," << probe.y;
    }
  }
}

// A borderless 4 x 6 in photo with print-scaling fill covers the whole page
// image, its bleed too, and loses the same width on the left as on the
// right.  Across the sheet (orientation portrait) the 1800 x 1200 image
// (red, green and blue thirds from left to right) is scaled to 2808 x 1872
// pixels on the 1272 x 1872 page image: 768 pixels are cut on each side,
// leaving 168 red and 168 blue pixels.  Auto does the same on borderless
// paper.
TEST_F(PrinterAppJobTest, BorderlessFillCutsEvenlyAndLeavesNoWhite) {
  const Image image = PaintedImage(1800, 1200, [](int x, int) { return x < 600 ? kRed : x < 1200 ? kGreen : kBlue; });
  const std::string file = m_scratch / "thirds.png";
  qvtest::WriteFile(file, Convert("pnmtopng", {}, Pnm(image, false)));
  const std::string borderless46 =
      "ATTR collection media-col { MEMBER collection media-size { MEMBER integer x-dimension 10160 "
      "MEMBER integer y-dimension 15240 } MEMBER integer media-left-margin 0 MEMBER integer "
      "media-right-margin 0 MEMBER integer media-top-margin 0 MEMBER integer media-bottom-margin 0 }";
  for (const char* pszScaling : {"fill", "auto"}) {
    SCOPED_TRACE(pszScaling);
    const Printed printed = PrintAndWait(
        m_app, file, "image/png", std::string("fill-") + pszScaling,
        {borderless46, std::string("ATTR keyword print-scaling ") + pszScaling, "ATTR enum orientation-requested 3"});
    ASSERT_NE(0, printed.nJob) << printed.refusal;
    ASSERT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message << m_app.Log();
    const DecodedJob job = DecodeJob(printed.output);
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(1u, job.pages.size());
    const cupstest::DecodedPage& page = job.pages[0];
    ASSERT_EQ(1272u * 1872u, page.header.cupsWidth * page.header.cupsHeight);
    int nWhite = 0;
    for (int y = 0; y < 1872; y += 7) {
      for (int x = 0; x < 1272; ++x) nWhite += ColourName(PixelAt(page, 1272, x, y)) == "white";
    }
    EXPECT_EQ(0, nWhite);
    for (int y : {0, 936, 1871}) {
      int nRed = 0, nBlue = 0;
      while (nRed < 1272 && ColourName(PixelAt(page, 1272, nRed, y)) == "red") ++nRed;
      while (nBlue < 1272 && ColourName(PixelAt(page, 1272, 1271 - nBlue, y)) == "blue") ++nBlue;
      EXPECT_NEAR(168, nRed, 2) << "line " << y;
      EXPECT_NEAR(168, nBlue, 2) << "line " << y;
    }
  }
}

// A one-page PDF whose page tree turns its page a quarter clockwise
// (/Rotate 90 on the Pages node, inherited) and whose media box does not
// start at 0 0: shown turned, it is the 800 x 600 landscape page of bands
// below.
std::string RotatedBandsPdf() {
  const std::string content =
      "1 0 0 rg 100 100 150 800 re f 0 0 1 rg 550 100 150 800 re f 0 1 0 rg 250 100 300 400 re f "
      "0 0 0 rg 250 500 300 400 re f";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [100 100 700 900] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  return cupstest::PdfFromObjects(objects);
}

// PDF and PostScript pages go where print-scaling and orientation-requested
// put them, as images do, each page by its own size.  The pages are
// painted like the image above: a red band over the top quarter, a blue
// one over the bottom quarter, green on the left and black on the right
// between them.  A landscape page of 800 x 600 points on A4 sent with no
// orientation turns and fills the width of the printable area (2406 x 3208
// pixels from (37, 150)), as the landscape image does; a portrait page of
// 600 x 800 points fills it upright.  A page of A4's own size prints at its
// size on the sheet under auto (not shrunk into the margins).  A PDF page
// turned by its /Rotate counts by its turned size.
TEST_F(PrinterAppJobTest, DocumentPagesArePlacedAsAsked) {
  struct Probe {
    int x, y;
    const char* pszColour;
  };
  using Probes = std::vector<Probe>;
  const Probes upright = {{1240, 200, "red"},    {1240, 3300, "blue"}, {100, 1754, "green"},
                          {2400, 1754, "black"}, {20, 1754, "white"},  {1240, 100, "white"}};
  const Probes turned = {{20, 1754, "white"},  {45, 1754, "red"},     {2435, 1754, "blue"}, {2460, 1754, "white"},
                         {1240, 160, "black"}, {1240, 3345, "green"}, {1240, 100, "white"}, {1240, 3420, "white"}};
  // Across the sheet: 2406 x 1804 pixels from (37, 852).
  const Probes across = {
      {45, 1000, "red"}, {45, 1754, "green"}, {2435, 1754, "black"}, {1240, 2640, "blue"}, {1240, 800, "white"}};
  const Probes turnedClockwise = {{45, 1754, "blue"}, {2435, 1754, "red"}, {1240, 160, "green"}, {1240, 3345, "black"}};
  const Probes halfTurned = {{45, 1000, "blue"}, {1240, 2640, "red"}, {45, 1754, "black"}, {2435, 1754, "green"}};
  // At its own size (3333 x 2500 pixels) centred on the printable area and
  // cut on the left and right.
  const Probes ownSize = {
      {100, 1754, "green"}, {2400, 1754, "black"}, {1240, 700, "red"}, {1240, 2800, "blue"}, {1240, 400, "white"}};
  // Covering the page image, corners too.
  const Probes covering = {{5, 5, "red"}, {2475, 3500, "blue"}, {100, 1754, "green"}, {2400, 1754, "black"}};

  const auto bands = [](int nWidth, int nHeight) {
    const std::string w = std::to_string(nWidth), h = std::to_string(nHeight);
    const std::string q = std::to_string(nHeight / 4), half = std::to_string(nWidth / 2);
    const std::string middle = std::to_string(nHeight / 2);
    return "<< /PageSize [" + w + " " + h + "] >> setpagedevice\n1 0 0 setrgbcolor 0 " +
           std::to_string(nHeight * 3 / 4) + " " + w + " " + q + " rectfill\n0 0 1 setrgbcolor 0 0 " + w + " " + q +
           " rectfill\n0 1 0 setrgbcolor 0 " + q + " " + half + " " + middle + " rectfill\n0 setgray " + half + " " +
           q + " " + half + " " + middle + " rectfill\nshowpage\n";
  };
  const std::string landscapePs = m_scratch / "landscape.ps", landscapePdf = m_scratch / "landscape.pdf";
  const std::string mixedPdf = m_scratch / "mixed.pdf", a4Pdf = m_scratch / "a4.pdf";
  const std::string rotatedPdf = m_scratch / "rotated.pdf";
  qvtest::WriteFile(rotatedPdf, RotatedBandsPdf());
  qvtest::WriteFile(landscapePs, "%!PS\n" + bands(800, 600));
  cupstest::MakePdf("%!PS\n" + bands(800, 600), landscapePdf);
  cupstest::MakePdf("%!PS\n" + bands(600, 800) + bands(800, 600), mixedPdf);
  cupstest::MakePdf("%!PS\n" + bands(595, 842) + bands(842, 595), a4Pdf);
  // A page of the paper's size lies exactly on the sheet (what the margins
  // of 38 pixels cut off is not printed); fitted into the margins it
  // shrinks to 2404 x 3402 pixels from (38, 53).
  const Probes onSheet = {
      {600, 45, "red"}, {40, 1754, "green"}, {2440, 1754, "black"}, {600, 3465, "blue"}, {600, 900, "green"}};
  const Probes onSheetTurned = {{40, 1754, "red"}, {2440, 1754, "blue"}, {1240, 45, "black"}, {1240, 3465, "green"}};
  const Probes shrunk = {{600, 45, "white"}, {600, 60, "red"}, {600, 3450, "blue"}, {600, 3465, "white"}};

  struct Case {
    const char* pszName;
    std::string document;
    std::vector<std::string> attributes;
    std::vector<Probes> pages;
  };
  const std::string a4 = "ATTR keyword media iso_a4_210x297mm";
  const std::vector<Case> cases = {
      {"pdf-no-orientation", landscapePdf, {a4}, {turned}},
      {"ps-no-orientation", landscapePs, {a4}, {turned}},
      {"pdf-rotated-page", rotatedPdf, {a4}, {turned}},
      {"pdf-portrait", landscapePdf, {a4, "ATTR enum orientation-requested 3"}, {across}},
      {"ps-reverse-landscape", landscapePs, {a4, "ATTR enum orientation-requested 5"}, {turnedClockwise}},
      {"pdf-reverse-portrait", landscapePdf, {a4, "ATTR enum orientation-requested 6"}, {halfTurned}},
      {"pdf-none",
       landscapePdf,
       {a4, "ATTR enum orientation-requested 3", "ATTR keyword print-scaling none"},
       {ownSize}},
      {"ps-fill",
       landscapePs,
       {a4, "ATTR enum orientation-requested 3", "ATTR keyword print-scaling fill"},
       {covering}},
      {"pdf-fit", landscapePdf, {a4, "ATTR keyword print-scaling fit"}, {turned}},
      // Each page by its own size, in every set and every uncollated copy.
      {"mixed-sets", mixedPdf, {a4, "ATTR integer copies 2"}, {upright, turned, upright, turned}},
      {"mixed-uncollated",
       mixedPdf,
       {a4, "ATTR integer copies 2", "ATTR keyword multiple-document-handling separate-documents-uncollated-copies"},
       {upright, upright, turned, turned}},
      {"mixed-second-page", mixedPdf, {a4, "ATTR rangeOfInteger page-ranges 2-2"}, {turned}},
      {"paper-sized", a4Pdf, {a4}, {onSheet, onSheetTurned}},
      {"paper-sized-fit",
       a4Pdf,
       {a4, "ATTR keyword print-scaling fit", "ATTR rangeOfInteger page-ranges 1-1"},
       {shrunk}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const bool bPdf = c.document.ends_with(".pdf");
    const Printed printed =
        PrintAndWait(m_app, c.document, bPdf ? "application/pdf" : "application/postscript", c.pszName, c.attributes);
    ASSERT_NE(0, printed.nJob) << printed.refusal;
    ASSERT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.status.message << m_app.Log();
    const DecodedJob job = DecodeJob(printed.output);
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(c.pages.size(), job.pages.size());
    for (size_t k = 0; k < c.pages.size(); ++k) {
      for (const Probe& probe : c.pages[k]) {
        EXPECT_EQ(probe.pszColour, ColourName(PixelAt(job.pages[k], 2480, probe.x, probe.y)))
            << "page " << k + 1 << " at " << probe.x << "," << probe.y;
      }
    }
  }
}

// Sends a PWG raster document with Print-Job in two parts, the second its
// last byte; between them (the server has begun the job and waits for the
// rest of the page) calls whileSending.
// Returns the job's id, or 0 with error set.
int PrintInTwoParts(const AppSession& app, const std::string& document, const std::vector<std::string>& keywords,
                    const std::vector<std::pair<std::string, int>>& integers, const std::function<void()>& whileSending,
                    std::string& error) {
  http_t* pHttp = httpConnect2("localhost", app.Port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (pHttp == nullptr) {
    error = "cannot connect to the server";
    return 0;
  }
  ipp_t* pRequest = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, app.Uri("qv").c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "alice");
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "in-two-parts");
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "image/pwg-raster");
  for (size_t k = 0; k + 1 < keywords.size(); k += 2) {
    ippAddString(pRequest, IPP_TAG_JOB, IPP_TAG_KEYWORD, keywords[k].c_str(), nullptr, keywords[k + 1].c_str());
  }
  for (const auto& [name, nValue] : integers)
    ippAddInteger(pRequest, IPP_TAG_JOB, IPP_TAG_INTEGER, name.c_str(), nValue);
  const std::string resource = "/ipp/print/qv";
  int nJob = 0;
  const size_t nFirst = document.size() - 1;
  if (cupsSendRequest(pHttp, pRequest, resource.c_str(), CUPS_LENGTH_VARIABLE) != HTTP_STATUS_CONTINUE ||
      cupsWriteRequestData(pHttp, document.data(), nFirst) != HTTP_STATUS_CONTINUE || httpFlushWrite(pHttp) < 0) {
    error = std::string("cannot send the job: ") + cupsLastErrorString();
  } else {
    whileSending();
    if (cupsWriteRequestData(pHttp, document.data() + nFirst, 1) != HTTP_STATUS_CONTINUE) {
      error = std::string("cannot send the rest of the job: ") + cupsLastErrorString();
    }
    ipp_t* pResponse = cupsGetResponse(pHttp, resource.c_str());
    ipp_attribute_t* pId = pResponse != nullptr ? ippFindAttribute(pResponse, "job-id", IPP_TAG_INTEGER) : nullptr;
    if (pId != nullptr && ippGetStatusCode(pResponse) <= IPP_STATUS_OK_CONFLICTING) {
      nJob = ippGetInteger(pId, 0);
    } else if (error.empty()) {
      error = std::string("the server refused the job: ") + cupsLastErrorString();
    }
    ippDelete(pResponse);
  }
  ippDelete(pRequest);
  httpClose(pHttp);
  return nJob;
}

// The vendor settings (brightness, contrast) reach the job's copy of the
// settings file, which the page stage and pwgfilter read; the copy is read
// while the job runs: it holds the job's values, and the job still prints.
TEST_F(PrinterAppJobTest, VendorSettingsReachTheJobsSettingsFile) {
  const std::string document = UniformPwgRaster("iso_a6_105x148mm", 128, m_scratch / "gray.pwg");
  const std::string jobs = m_app.SpoolDir() + "/jobs";
  std::string rc;
  std::string error;
  const int nJob = PrintInTwoParts(
      m_app, document, {"media", "iso_a6_105x148mm"}, {{"brightness", 10}, {"contrast", -20}},
      [&] {
        // pwgfilter runs (on the settings file in the job's folder) once
        // the tool has rewritten that file.
        const auto filterRuns = [&] {
          const std::vector<std::string> found = cupstest::DriverProcesses(jobs);
          return std::any_of(found.begin(), found.end(),
                             [](const std::string& entry) { return entry.find("/pwgfilter ") != std::string::npos; });
        };
        for (int nWaited = 0; nWaited < 20000 && !filterRuns(); nWaited += 50) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (DIR* pDir = opendir(jobs.c_str())) {
          while (const dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] != '.') rc += qvtest::ReadFile(jobs + "/" + pEntry->d_name + "/rc");
          }
          closedir(pDir);
        }
      },
      error);
  ASSERT_NE(0, nJob) << error;
  for (const char* pszLine : {"\nBrightness=10\n", "\nContrast=-20\n", "\nPageSize=A6\n", "\nSaturation=0\n"}) {
    EXPECT_NE(std::string::npos, rc.find(pszLine)) << pszLine << "\n" << rc;
  }
  const JobStatus status = m_app.WaitJobEnd("qv", nJob);
  EXPECT_EQ(IPP_JSTATE_COMPLETED, status.nState) << status.message;
}

// Each image setting the application offers, on the test photo sent as a
// PDF with ipptool: the printed page moves as the manual's formulas say;
// the neutral values named give the same printer job as none.
TEST_F(PrinterAppJobTest, ImageSettingsChangeThePageAsDocumented) {
  const std::string photo = m_scratch / "photo.pdf";
  ASSERT_EQ("", cupstest::MakePdf(cupstest::SettingsPhotoPostScript(), photo));
  const std::vector<std::string> base = {"ATTR keyword media iso_a6_105x148mm", "ATTR keyword print-color-mode color"};
  const Printed neutral = PrintAndWait(m_app, photo, "application/pdf", "photo", base);
  ASSERT_EQ(IPP_JSTATE_COMPLETED, neutral.status.nState) << neutral.refusal << neutral.status.message;
  const DecodedJob neutralJob = DecodeJob(neutral.output);
  ASSERT_TRUE(neutralJob.ok) << neutralJob.error;
  ASSERT_EQ(1u, neutralJob.pages.size());

  std::vector<std::string> named = base;
  named.insert(named.end(), {"ATTR integer brightness 0", "ATTR integer contrast 0", "ATTR integer red-key 0",
                             "ATTR integer green-key 0", "ATTR integer blue-key 0", "ATTR integer saturation 0",
                             "ATTR keyword color-matching auto", "ATTR boolean gray-printing false",
                             "ATTR boolean black-enhancement false", "ATTR boolean toner-save false",
                             "ATTR boolean reverse-order false"});
  const Printed namedNeutral = PrintAndWait(m_app, photo, "application/pdf", "photo", named);
  ASSERT_EQ(IPP_JSTATE_COMPLETED, namedNeutral.status.nState) << namedNeutral.refusal << namedNeutral.status.message;
  EXPECT_TRUE(namedNeutral.output == neutral.output) << "neutral values named changed the job";

  for (const cupstest::SettingsCase& test : cupstest::SettingsCases()) {
    // Normal prints as Auto: the application does not offer it.
    if (test.settings.bNormalMatching) continue;
    SCOPED_TRACE(test.pszName);
    std::vector<std::string> attributes = base;
    for (const std::string& line : cupstest::IppAttributes(test.settings)) attributes.push_back(line);
    const Printed printed = PrintAndWait(m_app, photo, "application/pdf", "photo", attributes);
    ASSERT_EQ(IPP_JSTATE_COMPLETED, printed.status.nState) << printed.refusal << printed.status.message;
    const DecodedJob job = DecodeJob(printed.output);
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(1u, job.pages.size());
    EXPECT_EQ(neutralJob.pjl, job.pjl);
    EXPECT_TRUE(cupstest::SettingsChangedThePage(test, neutralJob.pages[0], job.pages[0]));
  }
}

// The settings reach the page whatever the document's format: a PNG and a
// JPEG image (placed by PAPPL) and a PWG raster document, printed without
// and with brightness 50, are lighter with it where they were neither
// white nor black (levels next to white may round to themselves), and
// white and black stay.
TEST_F(PrinterAppJobTest, ImageSettingsApplyToImagesAndRasterDocuments) {
  const Image image = TestImage(301, 421, false);
  const std::string png = m_scratch / "photo.png", jpeg = m_scratch / "photo.jpg";
  qvtest::WriteFile(png, Convert("pnmtopng", {}, Pnm(image, false)));
  qvtest::WriteFile(jpeg, Convert("pnmtojpeg", {}, Pnm(image, false)));
  const std::string raster = m_scratch / "gray.pwg";
  UniformPwgRaster("iso_a6_105x148mm", 100, raster);
  const std::pair<std::string, const char*> aDocuments[] = {
      {png, "image/png"}, {jpeg, "image/jpeg"}, {raster, "image/pwg-raster"}};
  for (const auto& [document, pszFormat] : aDocuments) {
    SCOPED_TRACE(pszFormat);
    const std::vector<std::string> base = {"ATTR keyword media iso_a6_105x148mm",
                                           "ATTR keyword print-color-mode color"};
    std::vector<std::string> lighter = base;
    lighter.push_back("ATTR integer brightness 50");
    const Printed plain = PrintAndWait(m_app, document, pszFormat, "plain", base);
    const Printed adjusted = PrintAndWait(m_app, document, pszFormat, "plain", lighter);
    ASSERT_EQ(IPP_JSTATE_COMPLETED, plain.status.nState) << plain.refusal << plain.status.message;
    ASSERT_EQ(IPP_JSTATE_COMPLETED, adjusted.status.nState) << adjusted.refusal << adjusted.status.message;
    const DecodedJob plainJob = DecodeJob(plain.output), adjustedJob = DecodeJob(adjusted.output);
    ASSERT_TRUE(plainJob.ok && adjustedJob.ok) << plainJob.error << adjustedJob.error;
    ASSERT_EQ(1u, plainJob.pages.size());
    ASSERT_EQ(1u, adjustedJob.pages.size());
    const std::string& before = plainJob.pages[0].pixels;
    const std::string& after = adjustedJob.pages[0].pixels;
    ASSERT_EQ(before.size(), after.size());
    size_t nLighter = 0, nPrinted = 0, nWrong = 0;
    for (size_t k = 0; k < before.size(); ++k) {
      const int nBefore = static_cast<uint8_t>(before[k]), nAfter = static_cast<uint8_t>(after[k]);
      if (nBefore == 255 || nBefore == 0) {
        nWrong += nAfter != nBefore;
        continue;
      }
      ++nPrinted;
      nLighter += nAfter > nBefore;
      nWrong += nAfter < nBefore || (nBefore < 240 && nAfter == nBefore);
    }
    EXPECT_EQ(0u, nWrong);
    EXPECT_GT(nPrinted, 10000u);
    EXPECT_GT(nLighter, nPrinted * 9 / 10);
  }
}

// Reverse order through the application: two copies of a three-page
// document two-sided come out as two sets, each with its sheets last to
// first and each sheet's sides kept (the third page on a sheet of its own).
TEST_F(PrinterAppJobTest, ReverseOrderKeepsSetsAndSheets) {
  const std::string document = m_scratch / "three.pdf";
  ASSERT_EQ("", cupstest::MakePdf(cupstest::SamplePostScript(3), document));
  const std::vector<std::string> base = {"ATTR keyword media iso_a5_148x210mm", "ATTR integer copies 2",
                                         "ATTR keyword sides two-sided-short-edge"};
  std::vector<std::string> reversed = base;
  reversed.push_back("ATTR boolean reverse-order true");
  const Printed forward = PrintAndWait(m_app, document, "application/pdf", "three", base);
  const Printed backward = PrintAndWait(m_app, document, "application/pdf", "three", reversed);
  ASSERT_EQ(IPP_JSTATE_COMPLETED, forward.status.nState) << forward.refusal << forward.status.message;
  ASSERT_EQ(IPP_JSTATE_COMPLETED, backward.status.nState) << backward.refusal << backward.status.message;
  const DecodedJob forwardJob = DecodeJob(forward.output), backwardJob = DecodeJob(backward.output);
  ASSERT_TRUE(forwardJob.ok && backwardJob.ok) << forwardJob.error << backwardJob.error;
  // Forward: 1 2 | 3 white | 1 2 | 3 (the second set's last sheet has no back).
  ASSERT_EQ(7u, forwardJob.pages.size());
  // Reversed sheets: 3 pad | 1 2 | 3 white | 1 2.
  const int aOrder[] = {2, -1, 0, 1, 2, -1, 0, 1};
  ASSERT_EQ(std::size(aOrder), backwardJob.pages.size());
  for (size_t k = 0; k < std::size(aOrder); ++k) {
    const std::string& pixels = backwardJob.pages[k].pixels;
    if (aOrder[k] < 0) {
      EXPECT_EQ(std::string::npos, pixels.find_first_not_of('\xFF')) << "page " << k + 1 << " is not white";
    } else {
      EXPECT_TRUE(pixels == forwardJob.pages[static_cast<size_t>(aOrder[k])].pixels)
          << "page " << k + 1 << " is not page " << aOrder[k] + 1;
    }
  }
}

// A vendor value the model does not take is refused when the job is
// submitted, with the attribute in the unsupported group: out of range,
// of another syntax, not offered; no job is made.
TEST_F(PrinterAppJobTest, UnsupportedVendorValuesAreRefusedAtSubmission) {
  const std::string document = m_scratch / "page.pdf";
  ASSERT_EQ("", cupstest::MakePdf(cupstest::SamplePostScript(1), document));
  const char* apszValues[] = {"ATTR integer brightness 51", "ATTR keyword brightness 10",
                              "ATTR keyword color-matching normal", "ATTR integer toner-save 1"};
  for (const char* pszValue : apszValues) {
    SCOPED_TRACE(pszValue);
    const std::string name = std::string(pszValue).substr(std::string(pszValue).find(' ', 5) + 1);
    const std::string attribute = name.substr(0, name.find(' '));
    for (const char* pszOperation : {"Print-Job", "Validate-Job"}) {
      const std::string test = std::string("{\n OPERATION ") + pszOperation +
                               "\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
                               " ATTR language attributes-natural-language en\n ATTR uri printer-uri $uri\n"
                               " ATTR name requesting-user-name alice\n"
                               " ATTR mimeMediaType document-format application/pdf\n"
                               " GROUP job-attributes-tag\n " +
                               pszValue + "\n" +
                               (std::string(pszOperation) == "Print-Job" ? " FILE " + document + "\n" : "") +
                               " STATUS client-error-attributes-or-values-not-supported\n"
                               " EXPECT " +
                               attribute + " IN-GROUP unsupported-attributes-tag\n}\n";
      const qvtest::RunResult result = m_app.RunIppTest(m_app.Uri("qv"), test);
      EXPECT_EQ(0, result.nExit) << pszOperation << "\n" << result.out << result.err;
    }
  }
  EXPECT_TRUE(m_app.DeviceFiles("qv").empty());
}

// An "ERROR:" line of pwgfilter ends the job aborted with the line's
// reason, also when pwgfilter then ends with status 0 and the printer got
// a job.  The real pwgfilter does that only where its temporary file fails
// (the application has it print each page once) or the machine is short of
// memory, so a build of the application whose bin directory holds a
// stand-in pwgfilter (standin/pwgfilter) prints here: a PDF document
// (Ghostscript into the filter) and an image (PAPPL's raster path).
TEST(PrinterAppErrors, AnErrorLineAbortsTheJob) {
  AppSession app(QV_STANDIN_APP);
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  ASSERT_TRUE(app.AddPrinter("qv", error)) << error;
  qvtest::TempDir scratch;
  ASSERT_EQ("", cupstest::MakePdf(cupstest::SamplePostScript(1), scratch / "page.pdf"));
  qvtest::WriteFile(scratch / "image.png", Convert("pnmtopng", {}, "P6\n2 2\n255\n" + std::string(12, '\x80')));
  for (const auto& [document, format] :
       {std::pair<std::string, std::string>{"page.pdf", "application/pdf"}, {"image.png", "image/png"}}) {
    SCOPED_TRACE(format);
    const Printed printed = PrintAndWait(app, scratch / document, format, document, {});
    ASSERT_NE(0, printed.nJob) << printed.refusal;
    EXPECT_EQ(IPP_JSTATE_ABORTED, printed.status.nState) << printed.status.message;
    EXPECT_EQ("Reading raster data from temporary file failed!", printed.status.message) << app.Log();
    EXPECT_EQ("\033%-12345X", printed.output);
  }
}

}  // namespace
}  // namespace apptest
