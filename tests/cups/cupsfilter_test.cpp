// A two-page PDF through the whole filter chain of the installed driver,
// run by cupsfilter (no scheduler): pdftopdf, the wrapper, Ghostscript and
// pwgfilter.  The printer job is decoded with libcups and compared with
// Ghostscript's own rendering of the document.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cups_test_support.h"
#include "settings_check.h"

namespace cupstest {
namespace {

class CupsFilterTest : public ::testing::Test {
 protected:
  // A failure here would make GoogleTest skip the tests without running
  // them; the set-up's errors are kept and fail each test instead.
  static void SetUpTestSuite() {
    s_pServerBin = new ServerBin();
    s_pDocs = new qvtest::TempDir();
    s_setUpError = s_pServerBin->Error() + MakePdf(SamplePostScript(2), *s_pDocs / "two-pages.pdf") +
                   MakePdf(SamplePostScript(3), *s_pDocs / "three-pages.pdf") +
                   MakePdf(SamplePostScript(5), *s_pDocs / "five-pages.pdf") +
                   MakePdf(SettingsPhotoPostScript(), *s_pDocs / "photo.pdf");
  }
  static void TearDownTestSuite() {
    delete s_pServerBin;
    delete s_pDocs;
  }
  void SetUp() override { ASSERT_EQ("", s_setUpError) << "the test's CUPS set-up failed"; }

  // Runs cupsfilter on the document with the queue's PPD and options.
  // The default output is the printer job; application/vnd.cups-pdf stops
  // before our filter, at the document as the spooler hands it to us.
  static qvtest::RunResult RunCupsFilter(const std::string& document, const std::vector<std::string>& options,
                                         const std::string& title = "Chain test",
                                         const std::string& output = "printer/foo", int nCopies = 1) {
    std::vector<std::string> args = {
        "-e",    "-c", s_pServerBin->CupsFilterConf(), "-p", Stage::Ppd(), "-m", output, "-t", title, "-U",
        "alice", "-n", std::to_string(nCopies)};
    for (const std::string& option : options) {
      args.push_back("-o");
      args.push_back(option);
    }
    args.push_back(document);
    return qvtest::RunProgram(FindProgram("cupsfilter"), args);
  }

  static ServerBin* s_pServerBin;
  static qvtest::TempDir* s_pDocs;
  static std::string s_setUpError;
};
ServerBin* CupsFilterTest::s_pServerBin = nullptr;
qvtest::TempDir* CupsFilterTest::s_pDocs = nullptr;
std::string CupsFilterTest::s_setUpError;

// One job of the table: the options and what the printer must receive.
struct ChainCase {
  const char* pszName;
  std::vector<std::string> options;
  int nImageWidth, nImageHeight;  // page image size of the paper table
  int nWidthPt, nHeightPt;        // sheet size
  bool bQuarterTurn;              // the filter turns this size
  bool bGray;
  std::vector<std::string> pjlLines;
};

TEST_F(CupsFilterTest, TwoPagePdfThroughTheWholeChain) {
  const std::vector<ChainCase> cases = {
      {"A4 colour",
       {"PageSize=A4", "QVMonoColor=FullColor"},
       2480,
       3508,
       595,
       842,
       true,
       false,
       {"@PJL SET PAPER=A4", "@PJL SET BORDERLESS=OFF", "@PJL SET RENDERMODE=COLOR", "@PJL SET USERNAME=\"alice\"",
        "@PJL SET JOBNAME=\"Chain test\""}},
      {"A4 mono",
       {"PageSize=A4", "QVMonoColor=Mono"},
       2480,
       3508,
       595,
       842,
       true,
       true,
       {"@PJL SET PAPER=A4", "@PJL SET RENDERMODE=GRAYSCALE"}},
      {"A4 borderless",
       {"PageSize=QvA4_B"},
       2552,
       3580,
       595,
       842,
       true,
       false,
       {"@PJL SET PAPER=A4", "@PJL SET BORDERLESS=ON", "@PJL SET JTTOPMARGIN=0"}},
      {"4 x 6 borderless, draft",
       {"PageSize=QvPostC4x6_B", "QVResolution=Draft"},
       1272,
       1872,
       288,
       432,
       false,
       false,
       {"@PJL SET PAPER=P4X6", "@PJL SET BORDERLESS=ON", "@PJL SET PRINTQUALITY=DRAFT"}},
  };
  const std::string document = *s_pDocs / "two-pages.pdf";
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    const qvtest::RunResult result = RunCupsFilter(document, c.options);
    ASSERT_EQ(0, result.nExit) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("INFO: The printer is ready to print."));

    const DecodedJob job = DecodeJob(result.out);
    ASSERT_TRUE(job.ok) << job.error;
    for (const std::string& line : c.pjlLines) EXPECT_TRUE(HasPjlLine(job.pjl, line)) << line;

    // pdftopdf fits the document to the chosen sheet; the reference is
    // Ghostscript's rendering of what it hands on.
    const qvtest::RunResult handedOn = RunCupsFilter(document, c.options, "Chain test", "application/vnd.cups-pdf");
    ASSERT_EQ(0, handedOn.nExit) << handedOn.err;
    const std::string handedOnPath = *s_pDocs / "handed-on.pdf";
    qvtest::WriteFile(handedOnPath, handedOn.out);
    const std::vector<Image> reference = RenderReference(handedOnPath, c.nImageWidth, c.nImageHeight);
    ASSERT_EQ(2u, reference.size());
    ASSERT_EQ(2u, job.pages.size());
    for (size_t p = 0; p < job.pages.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const cups_page_header2_t& header = job.pages[p].header;
      EXPECT_EQ(unsigned(c.bQuarterTurn ? c.nImageHeight : c.nImageWidth), header.cupsWidth);
      EXPECT_EQ(unsigned(c.bQuarterTurn ? c.nImageWidth : c.nImageHeight), header.cupsHeight);
      EXPECT_EQ(unsigned(c.nWidthPt), header.PageSize[0]);
      EXPECT_EQ(unsigned(c.nHeightPt), header.PageSize[1]);
      EXPECT_EQ(300u, header.HWResolution[0]);
      EXPECT_EQ(c.bGray ? CUPS_CSPACE_SW : CUPS_CSPACE_SRGB, header.cupsColorSpace);
      EXPECT_EQ(c.bGray ? 8u : 24u, header.cupsBitsPerPixel);
      EXPECT_TRUE(SamePixels(job.pages[p], ExpectedPixels(reference[p], c.bQuarterTurn, false, c.bGray)));
    }
  }
}

// PostScript takes the same road (converted to PDF by the spooler's filters).
TEST_F(CupsFilterTest, PostScriptDocumentPrints) {
  const std::string document = *s_pDocs / "two-pages.ps";
  qvtest::WriteFile(document, SamplePostScript(2));
  const qvtest::RunResult result = RunCupsFilter(document, {"PageSize=A5"});
  ASSERT_EQ(0, result.nExit) << result.err;
  const DecodedJob job = DecodeJob(result.out);
  ASSERT_TRUE(job.ok) << job.error;
  EXPECT_TRUE(HasPjlLine(job.pjl, "@PJL SET PAPER=A5"));
  ASSERT_EQ(2u, job.pages.size());
  EXPECT_EQ(1748u, job.pages[0].header.cupsWidth);
  EXPECT_EQ(2480u, job.pages[0].header.cupsHeight);
}

// The colour adjustments and the other settings of the PPD, quoted as a
// user may quote them on the command line, reach the job's settings
// (the wrapper logs the rc copy pwgfilter reads).
TEST_F(CupsFilterTest, ColourAdjustmentsReachTheJob) {
  const qvtest::RunResult result = RunCupsFilter(
      *s_pDocs / "two-pages.pdf", {"PageSize=Qv3x5", "Brightness='-20'", "Contrast=\"30\"", "Saturation=\\-5",
                                   "QVColorMatching=Vivid", "QVImproveOutput='QVLessPaperCurl'", "TonerSaveMode=ON"});
  ASSERT_EQ(0, result.nExit) << result.err;
  ASSERT_TRUE(DecodeJob(result.out).ok);
  const size_t nLine = result.err.find("DEBUG: Job settings: ");
  ASSERT_NE(std::string::npos, nLine) << result.err;
  const std::string settings = result.err.substr(nLine, result.err.find('\n', nLine) - nLine) + " ";
  for (const char* pszSetting : {" Brightness=-20 ", " Contrast=30 ", " Saturation=-5 ", " QVColorMatching=Vivid ",
                                 " QVImproveOutput=QVLessPaperCurl ", " TonerSaveMode=ON ", " PageSize=Qv3x5 "}) {
    EXPECT_NE(std::string::npos, settings.find(pszSetting)) << pszSetting << " in " << settings;
  }
}

// Each image setting of the PPD on the test photo: the printed page moves
// as the manual says, by the amount its formulas give; the neutral values,
// named or not, and choices that print alike give the very same job.
TEST_F(CupsFilterTest, ImageSettingsChangeThePageAsDocumented) {
  const std::string photo = *s_pDocs / "photo.pdf";
  const std::vector<std::string> base = {"PageSize=A6", "QVMonoColor=FullColor"};
  const qvtest::RunResult neutral = RunCupsFilter(photo, base);
  ASSERT_EQ(0, neutral.nExit) << neutral.err;
  const DecodedJob neutralJob = DecodeJob(neutral.out);
  ASSERT_TRUE(neutralJob.ok) << neutralJob.error;
  ASSERT_EQ(1u, neutralJob.pages.size());

  std::vector<std::string> named = base;
  named.insert(named.end(),
               {"Brightness=0", "Contrast=0", "RedKey=0", "GreenKey=0", "BlueKey=0", "Saturation=0",
                "QVColorMatching=Auto", "QVGray=OFF", "QVEnhanceBlkPrt=OFF", "TonerSaveMode=OFF", "QVReverse=OFF"});
  const qvtest::RunResult namedNeutral = RunCupsFilter(photo, named);
  ASSERT_EQ(0, namedNeutral.nExit) << namedNeutral.err;
  EXPECT_TRUE(namedNeutral.out == neutral.out) << "neutral values named changed the job";

  for (const SettingsCase& test : SettingsCases()) {
    SCOPED_TRACE(test.pszName);
    std::vector<std::string> options = base;
    for (const std::string& option : PpdOptions(test.settings)) options.push_back(option);
    const qvtest::RunResult result = RunCupsFilter(photo, options);
    ASSERT_EQ(0, result.nExit) << result.err;
    if (test.nDirection == 0) {
      EXPECT_TRUE(result.out == neutral.out) << "the job changed";
      continue;
    }
    const DecodedJob job = DecodeJob(result.out);
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(1u, job.pages.size());
    EXPECT_EQ(neutralJob.pjl, job.pjl);
    EXPECT_TRUE(SettingsChangedThePage(test, neutralJob.pages[0], job.pages[0]));
  }
}

// The inspector's previews of a job show its settings, so that a user
// sees them without paper: lighter with brightness 50, without colour with
// gray printing.
TEST_F(CupsFilterTest, InspectorPreviewsShowTheSettings) {
  const auto preview = [&](const std::vector<std::string>& settings) {
    std::vector<std::string> options = {"PageSize=A6", "QVMonoColor=FullColor"};
    options.insert(options.end(), settings.begin(), settings.end());
    const qvtest::RunResult result = RunCupsFilter(*s_pDocs / "photo.pdf", options);
    EXPECT_EQ(0, result.nExit) << result.err;
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "job.prn", result.out);
    const qvtest::RunResult inspected =
        qvtest::RunProgram(Stage::BinDir() + "/pwginspect", {"-f", "pnm", "-o", dir / "pages", dir / "job.prn"});
    EXPECT_EQ(0, inspected.nExit) << inspected.err;
    std::istringstream ppm(qvtest::ReadFile(dir / "pages/page-001.ppm"));
    std::string magic;
    int nWidth = 0, nHeight = 0, nMax = 0;
    ppm >> magic >> nWidth >> nHeight >> nMax;
    ppm.get();
    DecodedPage page{};
    page.header.cupsBitsPerPixel = 24;
    page.pixels.assign(std::istreambuf_iterator<char>(ppm), std::istreambuf_iterator<char>());
    EXPECT_EQ("P6", magic);
    EXPECT_EQ(static_cast<size_t>(nWidth) * nHeight * 3, page.pixels.size());
    return Measure(page);
  };
  const PageMeasures neutral = preview({}), lighter = preview({"Brightness=50"}), gray = preview({"QVGray=ON"});
  EXPECT_GT(lighter.dLevel, neutral.dLevel + 15);
  EXPECT_GT(neutral.dChroma, 40);
  EXPECT_LT(gray.dChroma, 1);
}

// Reverse Order: the pages last to first; two-sided, the sheets last to
// first with each sheet's front and back kept (three pages: the third on
// a sheet of its own with a white back, then the first sheet).
TEST_F(CupsFilterTest, ReverseOrderPrintsSheetsLastToFirst) {
  struct Case {
    const char* pszName;
    std::vector<std::string> options;
    std::vector<int> order;  // pages of the job in order, -1 a white page
  };
  const Case aCases[] = {
      {"one-sided", {"PageSize=A5"}, {2, 1, 0}},
      {"two-sided", {"PageSize=A5", "Duplex=DuplexNoTumble"}, {2, -1, 0, 1}},
  };
  const std::string document = *s_pDocs / "three-pages.pdf";
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    const qvtest::RunResult forward = RunCupsFilter(document, c.options);
    std::vector<std::string> options = c.options;
    options.push_back("QVReverse=ON");
    const qvtest::RunResult reversed = RunCupsFilter(document, options);
    ASSERT_EQ(0, forward.nExit) << forward.err;
    ASSERT_EQ(0, reversed.nExit) << reversed.err;
    const DecodedJob forwardJob = DecodeJob(forward.out), reversedJob = DecodeJob(reversed.out);
    ASSERT_TRUE(forwardJob.ok) << forwardJob.error;
    ASSERT_TRUE(reversedJob.ok) << reversedJob.error;
    ASSERT_EQ(3u, forwardJob.pages.size());
    ASSERT_EQ(c.order.size(), reversedJob.pages.size());
    for (size_t k = 0; k < c.order.size(); ++k) {
      const std::string& pixels = reversedJob.pages[k].pixels;
      if (c.order[k] < 0) {
        EXPECT_EQ(std::string::npos, pixels.find_first_not_of('\xFF')) << "page " << k + 1 << " is not white";
      } else {
        EXPECT_TRUE(pixels == forwardJob.pages[static_cast<size_t>(c.order[k])].pixels)
            << "page " << k + 1 << " is not page " << c.order[k] + 1;
      }
    }
  }
}

// Two copies of a five-page document, two-sided, as print dialogs ask for
// them (the PPD's 2-Sided Printing) and as IPP clients do (sides), collated
// and not: every page once per copy, on the side of the sheet it has in a
// single copy, no copy or set beginning on the back of another's last
// sheet.  Each sheet side is reported to the spooler.  The keyword of
// earlier PPDs, which the spooler did not know as two-sided, is refused.
TEST_F(CupsFilterTest, TwoSidedCopiesAsDialogsAndIppClientsAskForThem) {
  const std::string document = *s_pDocs / "five-pages.pdf";
  // One copy: pages 1 to 5 on three sheets, the reference of each side.
  const qvtest::RunResult single = RunCupsFilter(document, {"PageSize=A5", "Duplex=DuplexNoTumble"});
  ASSERT_EQ(0, single.nExit) << single.err;
  const DecodedJob reference = DecodeJob(single.out);
  ASSERT_TRUE(reference.ok) << reference.error;
  ASSERT_EQ(5u, reference.pages.size());
  ASSERT_EQ((std::vector<int>{1, 2, 3, 4, 5}), SidesAsReferencePages(reference, reference));

  struct Case {
    const char* pszName;
    std::vector<std::string> options;
    std::vector<int> sides;  // as SidesAsReferencePages
    const char* pszError;    // the job's refusal, or nullptr
  };
  // The spooler's pdftopdf makes two-sided copies as sets even when they
  // are not to be collated: a page and its copy cannot share a sheet.
  const std::vector<int> collated = {1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0};
  const std::vector<int> uncollated = collated;
  const std::vector<Case> cases = {
      {"2-Sided Printing, collated", {"PageSize=A5", "Duplex=DuplexNoTumble", "collate=true"}, collated, nullptr},
      {"2-Sided Printing, uncollated", {"PageSize=A5", "Duplex=DuplexNoTumble"}, uncollated, nullptr},
      {"sides, collated", {"PageSize=A5", "sides=two-sided-long-edge", "collate=true"}, collated, nullptr},
      {"sides, uncollated", {"PageSize=A5", "sides=two-sided-long-edge"}, uncollated, nullptr},
      {"former keyword",
       {"PageSize=A5", "QVDuplex=DuplexNoTumble", "collate=true"},
       {},
       "ERROR: the job asks for two-sided printing as QVDuplex=DuplexNoTumble"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const qvtest::RunResult result = RunCupsFilter(document, c.options, "Chain test", "printer/foo", 2);
    if (c.pszError != nullptr) {
      EXPECT_NE(0, result.nExit);
      EXPECT_EQ("", result.out);
      EXPECT_NE(std::string::npos, result.err.find(c.pszError)) << result.err;
      continue;
    }
    ASSERT_EQ(0, result.nExit) << result.err;
    const DecodedJob job = DecodeJob(result.out);
    ASSERT_TRUE(job.ok) << job.error;
    EXPECT_EQ(c.sides, SidesAsReferencePages(job, reference));
    EXPECT_TRUE(HasPjlLine(job.pjl, "@PJL SET DUPLEX=ON")) << job.pjl;
    // "PAGE: n 1" for each side, in order, and nothing more.
    std::string pages;
    for (size_t nAt = result.err.find("PAGE: "); nAt != std::string::npos; nAt = result.err.find("PAGE: ", nAt + 1)) {
      pages += result.err.substr(nAt, result.err.find('\n', nAt) - nAt + 1);
    }
    std::string expected;
    for (size_t k = 1; k <= c.sides.size(); ++k) expected += "PAGE: " + std::to_string(k) + " 1\n";
    EXPECT_EQ(expected, pages);
  }
}

// Ghostscript's raster devices as clients run them, the defaults first:
// PWG raster (1-bit black by default) and URF (1-bit by default; URF
// defines 8-bit gray and 24-bit colour only) reach the driver through the
// spooler's own filters.  Each either prints the document's pages as they
// are (mostly white paper, not a black or inverted page) or is refused with
// the reason, and nothing of a refused page is printed.
TEST_F(CupsFilterTest, RasterDocumentsPrintRightOrAreRefused) {
  const std::string source = *s_pDocs / "two-pages.pdf";
  const auto raster = [&](const std::string& device, const std::vector<std::string>& options, const std::string& name) {
    std::vector<std::string> args = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-r300"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-sOutputFile=" + (*s_pDocs / name), source});
    const qvtest::RunResult result = qvtest::RunProgram(FindProgram("gs"), args);
    EXPECT_EQ(0, result.nExit) << result.err;
    return *s_pDocs / name;
  };
  const std::vector<std::string> gray8 = {"-dcupsColorSpace=18", "-dcupsBitsPerColor=8"};
  const std::string urf8 = raster("urf", gray8, "gray8.urf");
  // A URF document cut in its second page.
  const std::string urfText = qvtest::ReadFile(urf8);
  qvtest::WriteFile(*s_pDocs / "cut.urf", urfText.substr(0, urfText.size() * 3 / 4));

  struct Case {
    const char* pszName;
    std::string document;
    const char* pszType;
    const char* pszError;  // the refusal, or nullptr: both pages print
    bool bFirstPageRefused;
  };
  const std::vector<Case> cases = {
      {"PWG raster, Ghostscript's default (1-bit black)", raster("pwgraster", {}, "default.pwg"), "image/pwg-raster",
       nullptr, false},
      {"PWG raster, 8-bit gray", raster("pwgraster", gray8, "gray8.pwg"), "image/pwg-raster", nullptr, false},
      {"URF, 8-bit sGray", urf8, "image/urf", nullptr, false},
      {"URF, Ghostscript's default (1-bit)", raster("urf", {}, "default.urf"), "image/urf",
       "ERROR: page 1 of the URF document is 1-bit sGray, which this printer does not take: it prints URF pages of "
       "8-bit sGray (W8) or 24-bit sRGB (SRGB24)\n",
       true},
      {"URF, cut short", *s_pDocs / "cut.urf", "image/urf", "ERROR: the URF document is cut short\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    std::vector<std::string> args = {"-e",          "-c",          s_pServerBin->CupsFilterConf(),
                                     "-p",          Stage::Ppd(),  "-m",
                                     "printer/foo", "-i",          c.pszType,
                                     "-o",          "PageSize=A4", c.document};
    const qvtest::RunResult result = qvtest::RunProgram(FindProgram("cupsfilter"), args);
    if (c.pszError != nullptr) {
      EXPECT_NE(0, result.nExit);
      EXPECT_NE(std::string::npos, result.err.find(c.pszError)) << result.err;
      // The pages before the refused one went on whole (the spooler's
      // filters run at the same time); nothing of the refused one did.
      const DecodedJob job = DecodeJob(result.out);
      EXPECT_EQ(c.bFirstPageRefused ? 0u : 1u, job.pages.size());
      if (c.bFirstPageRefused) {
        EXPECT_EQ(std::string::npos, result.err.find("PAGE:")) << result.err;
      }
      continue;
    }
    ASSERT_EQ(0, result.nExit) << result.err;
    const DecodedJob job = DecodeJob(result.out);
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(2u, job.pages.size());
    for (const DecodedPage& page : job.pages) {
      // A page of the document is white paper but for a band of colour and
      // a line of text: a small share of its samples is dark.
      size_t nDark = 0;
      for (char c : page.pixels) nDark += static_cast<unsigned char>(c) < 128;
      EXPECT_LT(nDark * 5, page.pixels.size()) << nDark << " of " << page.pixels.size() << " samples dark";
      EXPECT_GT(nDark * 200, page.pixels.size()) << "a white page";
    }
  }
}

// A value that the configuration tool refuses fails the job before
// anything is printed, with the tool's message as the job's error.
TEST_F(CupsFilterTest, RefusedOptionValueFailsTheJob) {
  const qvtest::RunResult result = RunCupsFilter(*s_pDocs / "two-pages.pdf", {"PageSize=Tabloid"});
  EXPECT_NE(0, result.nExit);
  EXPECT_EQ("", result.out);
  EXPECT_NE(std::string::npos, result.err.find("ERROR: Error: -pt Tabloid :invalid option !!")) << result.err;
  const qvtest::RunResult range = RunCupsFilter(*s_pDocs / "two-pages.pdf", {"Contrast=-60"});
  EXPECT_NE(0, range.nExit);
  EXPECT_EQ("", range.out);
  EXPECT_NE(std::string::npos, range.err.find("ERROR: Error: -cont -60 :out of setting range !!")) << range.err;
}

}  // namespace
}  // namespace cupstest
