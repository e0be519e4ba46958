// The inspector on whole jobs written by the filter: what it lists, and
// the images it writes, compared with libcups and with the input pages.
#include <gtest/gtest.h>

#include <sstream>

#include "inspector_fixture.h"

namespace qvtest {
namespace {

// The lines of text between the line that starts with pszFrom and the
// next empty line.
std::vector<std::string> Section(const std::string& text, const std::string& from) {
  // Stays empty if no line starts with the given text, so a missing section shows up as a failed
  // comparison in the caller.
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  bool bIn = false;
  while (std::getline(in, line)) {
    // The order of these three checks matters: the heading sets bIn last and so is not collected
    // itself, and the empty line ends the section before it can be added.
    if (bIn && line.empty()) break;
    if (bIn) lines.push_back(line);
    // Searching backwards from position 0 can match at the start of the line only, so this is a
    // prefix test.
    if (line.rfind(from, 0) == 0) bIn = true;
  }
  return lines;
}

// The PJL lines of a job's header as the inspector should list them:
// offset right-aligned in 10 columns, then the line.
std::vector<std::string> ExpectedHeaderLines(const std::string& job) {
  std::vector<std::string> lines;
  char sz[40];
  std::snprintf(sz, sizeof(sz), "  %10d  ", 0);
  lines.push_back(sz + std::string("<ESC>%-12345X (Universal Exit Language)"));
  // The first PJL command follows the UEL on the same line, so the walk starts at offset 9 and not
  // after a line feed.
  size_t pos = kUelText.size();
  size_t nRaster = FindRasterStart(job);
  // Relies on every PJL line before the raster ending in a line feed. That byte is left out of the
  // listed text but counted in the next offset.
  while (pos < nRaster) {
    size_t nEnd = job.find('\n', pos);
    std::snprintf(sz, sizeof(sz), "  %10zu  ", pos);
    lines.push_back(sz + job.substr(pos, nEnd - pos));
    pos = nEnd + 1;
  }
  std::snprintf(sz, sizeof(sz), "  %10zu  ", nRaster);
  lines.push_back(sz + std::string("RaS2 (PWG raster sync word)"));
  return lines;
}

TEST(InspectorJob, ListsThePjlCommandsInOrderAndEachPageHeader) {
  SmallModel model;
  RunResult filter =
      model.Print(SmallModel::Document(), "PageSize=A4\n", {{"TITLE", "Quarterly report"}, {"OWNER", "ann"}});
  ASSERT_EQ(filter.nExit, 0) << filter.err;
  RunResult result = Inspect(filter.out);
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(result.err, "");

  EXPECT_EQ(Section(result.out, "PJL job header"), ExpectedHeaderLines(filter.out));
  // The page header starts right after the four bytes of the sync word.
  std::string pageOne = "Page 1 (header at offset " + std::to_string(FindRasterStart(filter.out) + 4) + ")";
  EXPECT_EQ(Section(result.out, pageOne).size(), 8u) << result.out;
  // A4 pages are sent turned: 211 pixels per line, 149 lines.
  std::vector<std::string> fields = Section(result.out, pageOne);
  // Guards the indexing below, since a failed EXPECT on the size does not stop the test.
  ASSERT_GE(fields.size(), 7u);
  // The page size is that of real A4 paper, while the next line gives the size of the small test
  // image: 211 pixels at 300 dpi are 211 * 25.4 / 300 = 17.9 mm.
  EXPECT_EQ(fields[0], "  PageSize      595 x 842 points (209.9 x 297.0 mm)");
  EXPECT_EQ(fields[1], "  Width/Height  211 x 149 pixels (17.9 x 12.6 mm)");
  EXPECT_EQ(fields[2], "  HWResolution  300 x 300 dpi");
  EXPECT_EQ(fields[3], "  ColorSpace    sRGB (19), NumColors 3");
  // 211 pixels of 3 bytes make 633 bytes per line.
  EXPECT_EQ(fields[4], "  Bits          BitsPerColor 8, BitsPerPixel 24, BytesPerLine 633");
  EXPECT_EQ(fields[5], "  MediaType     \"auto\"");
  EXPECT_EQ(fields[6], "  Other fields  none set");
  EXPECT_NE(result.out.find("\nPage 2 (header at offset "), std::string::npos);

  size_t nEoj = filter.out.rfind("@PJL EOJ");
  // The EOJ line has 34 bytes: 14 up to the equals sign, 18 for the quoted title, 2 for CR LF. The
  // UEL after it has 9. A different TITLE changes the 34 here and in the last offset below.
  ASSERT_EQ(nEoj, filter.out.size() - 34 - 9);  // the EOJ line with CR LF, then the last UEL
  char szEoj[80];
  // The CR is expected as a visible backslash and r, while the line feed ends the listed line.
  std::snprintf(szEoj, sizeof(szEoj), "  %10zu  @PJL EOJ NAME=\"Quarterly report\"\\r", nEoj);
  // The trailer is a UEL 9 bytes before the EOJ line, the EOJ line itself and a UEL 34 bytes after
  // its start.
  EXPECT_EQ(Section(result.out, "PJL job trailer"),
            (std::vector<std::string>{"  " + std::string(10 - std::to_string(nEoj - 9).size(), ' ') +
                                          std::to_string(nEoj - 9) + "  <ESC>%-12345X (Universal Exit Language)",
                                      szEoj,
                                      "  " + std::string(10 - std::to_string(nEoj + 34).size(), ' ') +
                                          std::to_string(nEoj + 34) + "  <ESC>%-12345X (Universal Exit Language)"}));
  EXPECT_TRUE(result.out.ends_with("\n2 pages; the job is complete.\n")) << result.out;
}

// Runs a job through the filter and the inspector (netpbm images) and
// checks that the inspector's images, libcups' pages and the expected
// pages are the same.
void ExpectImagesAgree(const std::string& entries, const std::vector<Image>& expected) {
  SmallModel model;
  RunResult filter = model.Print(SmallModel::Document(), entries);
  ASSERT_EQ(filter.nExit, 0) << filter.err;
  TempDir dir;
  // The folder "pages" does not exist yet; the inspector has to create it.
  RunResult result = Inspect(filter.out, {"-f", "pnm", "-o", dir / "pages"});
  ASSERT_EQ(result.nExit, 0) << result.err;

  std::vector<CupsPage> cups = DecodeWithCups(filter.out);
  // Stops here on a wrong page count, because the loop uses one index for both lists.
  ASSERT_EQ(cups.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    char szName[32];
    std::snprintf(szName, sizeof(szName), "page-%03zu.%s", i + 1, expected[i].nChannels == 1 ? "pgm" : "ppm");
    std::vector<Image> images = ReadPnmImages(ReadFile(dir / "pages/" + szName));
    ASSERT_EQ(images.size(), 1u) << szName;
    // Two separate comparisons tell the causes apart: a difference from libcups points to the
    // inspector's decoder, a difference from the input page alone points to the filter.
    EXPECT_TRUE(images[0] == cups[i].image) << szName << " differs from libcups";
    EXPECT_TRUE(images[0] == expected[i]) << szName << " differs from the input page";
    EXPECT_NE(result.out.find("  Image         " + dir.path() + "/pages/" + szName + "\n"), std::string::npos);
  }
}

TEST(InspectorJob, ImagesOfAColourJobAreLibcupsPixels) {
  const auto& doc = SmallModel::Document();
  // The filter turns A4 pages by a quarter, so the 149 x 211 input is expected as 211 x 149.
  ExpectImagesAgree("PageSize=A4\n", {TurnQuarter(doc[0]), TurnQuarter(doc[1])});
}

TEST(InspectorJob, ImagesOfAGrayJobAreLibcupsPixels) {
  const auto& doc = SmallModel::Document();
  // A3 pages are not turned, so only the conversion to gray separates the input from the expected
  // pages.
  ExpectImagesAgree("PageSize=A3\nQVMonoColor=Mono\n", {ToGray(doc[0]), ToGray(doc[1])});
}

TEST(InspectorJob, PngPreviewsHoldTheSamePixelsAsNetpbmImages) {
  SmallModel model;
  for (const char* pszEntries : {"PageSize=A4\n", "PageSize=A4\nQVMonoColor=Mono\n"}) {
    RunResult filter = model.Print(SmallModel::Document(), pszEntries);
    ASSERT_EQ(filter.nExit, 0) << filter.err;
    TempDir dir;
    // Without -f the inspector writes PNG.
    ASSERT_EQ(Inspect(filter.out, {"-o", dir / "png"}).nExit, 0);
    ASSERT_EQ(Inspect(filter.out, {"-f", "pnm", "-o", dir / "pnm"}).nExit, 0);
    std::vector<std::string> pngs = {"page-001.png", "page-002.png"};
    for (size_t i = 0; i < pngs.size(); ++i) {
      RunResult decoded = RunProgram(PNGTOPNM_PATH, {dir / "png/" + pngs[i]});
      ASSERT_EQ(decoded.nExit, 0) << decoded.err;
      // The fixed "00" suits page numbers of one digit. A Mono job gives one channel and so .pgm.
      std::string pnm = dir / ("pnm/page-00" + std::to_string(i + 1) +
                               (std::string(pszEntries).find("Mono") != std::string::npos ? ".pgm" : ".ppm"));
      EXPECT_TRUE(ReadPnmImages(decoded.out) == ReadPnmImages(ReadFile(pnm))) << pszEntries << pngs[i];
    }
  }
}

// The upright previews are the input pages again, whichever turns the
// filter gave them: a quarter turn (A4), a half turn of long-edge back
// sides, both, the half turn of every envelope page, none.
TEST(InspectorJob, UprightImagesAreTheInputPages) {
  const auto& doc = SmallModel::Document();
  struct Case {
    const char* pszEntries;
    std::vector<std::string> extraArgs;
    bool bGray;
    // One note for each of the two pages of the document.
    const char* apszNotes[2];
  };
  // The turns depend on paper and binding. On A4 with long-edge duplex, page 2 gets a quarter and
  // a half turn; on A3 just the half turn; with DuplexTumble the back side needs none.
  const std::vector<Case> cases = {
      {"PageSize=A4\n", {}, false, {"quarter turn undone", "quarter turn undone"}},
      {"PageSize=A4\nQVDuplex=DuplexNoTumble\n", {}, false, {"quarter turn undone", "quarter and half turn undone"}},
      {"PageSize=A3\nQVDuplex=DuplexNoTumble\nQVMonoColor=Mono\n",
       {"-b", "long"},
       true,
       {"sent upright", "half turn undone"}},
      {"PageSize=A3\nQVDuplex=DuplexTumble\n", {"-b", "short"}, false, {"sent upright", "sent upright"}},
      {"PageSize=EnvChou3\n", {}, false, {"half turn undone", "half turn undone"}},
  };
  SmallModel model;
  for (const Case& c : cases) {
    // Names the rc entries in each failure, as most messages below do not tell which case was
    // running.
    SCOPED_TRACE(c.pszEntries);
    RunResult filter = model.Print(doc, c.pszEntries);
    ASSERT_EQ(filter.nExit, 0) << filter.err;
    TempDir dir;
    std::vector<std::string> args = {"-f", "pnm", "-u", "-o", dir.path()};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    RunResult result = Inspect(filter.out, args);
    ASSERT_EQ(result.nExit, 0) << result.err;
    for (size_t i = 0; i < doc.size(); ++i) {
      char szName[64];
      std::snprintf(szName, sizeof(szName), "page-%03zu-upright.%s", i + 1, c.bGray ? "pgm" : "ppm");
      std::vector<Image> images = ReadPnmImages(ReadFile(dir / szName));
      ASSERT_EQ(images.size(), 1u) << szName;
      // Compared with the page as it was before the filter, so a wrong or missing turn cannot
      // pass.
      EXPECT_TRUE(images[0] == (c.bGray ? ToGray(doc[i]) : doc[i])) << szName << " is not the input page";
      EXPECT_NE(result.out.find("  Upright       " + (dir / szName) + " (" + c.apszNotes[i] + ")\n"), std::string::npos)
          << result.out;
    }
  }

  // PNG previews hold the same upright pixels.
  RunResult filter = model.Print(doc, "PageSize=A4\nQVDuplex=DuplexNoTumble\n");
  TempDir dir;
  ASSERT_EQ(Inspect(filter.out, {"-u", "-o", dir.path()}).nExit, 0);
  // Without -f, -u adds a second file per page and keeps the one as sent. The upright name comes
  // first because '-' sorts before '.'.
  EXPECT_EQ(dir.List(),
            (std::vector<std::string>{"page-001-upright.png", "page-001.png", "page-002-upright.png", "page-002.png"}));
  // Page 2 is the harder one to check, with both a quarter and a half turn to undo.
  RunResult decoded = RunProgram(PNGTOPNM_PATH, {dir / "page-002-upright.png"});
  ASSERT_EQ(decoded.nExit, 0) << decoded.err;
  EXPECT_TRUE(ReadPnmImages(decoded.out) == std::vector<Image>{doc[1]});
}

TEST(InspectorJob, PngOfAWhitePageIsCompressed) {
  Image white{1000, 1000, 3, std::vector<uint8_t>(3000000, 0xff)};
  // Four groups of 250 lines; each line: 7 runs of 128 white pixels and
  // one run of 104.
  std::string raster;
  for (int nGroup = 0; nGroup < 4; ++nGroup) {
    // The byte holds the line count less one: 0xf9 is 249, so 250 lines, and four groups give
    // 1000.
    raster += '\xf9';  // 250 lines
    // 0x7f repeats the pixel 128 times; seven such runs cover 896 pixels and the run of 104 below
    // completes the 1000.
    for (int i = 0; i < 7; ++i) raster += std::string("\x7f\xff\xff\xff", 4);
    raster += std::string("\x67\xff\xff\xff", 4);  // 104 pixels
  }
  std::string job = kPjlHead + "RaS2" + PwgHeader(1000, 1000, 3, 19) + raster + kPjlTail;
  TempDir dir;
  RunResult result = Inspect(job, {"-o", dir.path()});
  ASSERT_EQ(result.nExit, 0) << result.err;
  std::string png = ReadFile(dir / "page-001.png");
  // The limit is 1% of the 3,000,000 pixel bytes.
  EXPECT_LT(png.size(), 30000u) << "3 MB of white should compress to well under 1%";
  // Decoding the file shows that its small size does not come from lost pixels.
  RunResult decoded = RunProgram(PNGTOPNM_PATH, {dir / "page-001.png"});
  ASSERT_EQ(decoded.nExit, 0) << decoded.err;
  EXPECT_TRUE(ReadPnmImages(decoded.out) == std::vector<Image>{white});
}

}  // namespace
}  // namespace qvtest
