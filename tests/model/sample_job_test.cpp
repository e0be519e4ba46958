// The sample document through the filter with the settings a user picks,
// decoded by libcups and by the inspector: the exact input pixels, turned
// and gray as the settings say.
#include <gtest/gtest.h>

#include <functional>

#include "inspector_fixture.h"

namespace qvtest {
namespace {

using Pages = std::vector<Image>;

// One print job and what must come back from it. The expected pages are computed from the input
// pages, so a case spells out its turns, gray conversion and repeated pages instead of relying on
// stored images.
struct JobCase {
  const char* pszName;
  std::string entries;  // rc entries
  std::function<Pages(const Pages&)> expected;
  // The size of the upright sheet: it stays 595 x 842 for A4 although those page images are turned
  // by a quarter.
  uint32_t anPageSize[2];  // points
};

Image Gray(const Image& image) { return ToGray(image); }

// In these cases the paper decides on the quarter turn (A4 has it, A3 does not), and long-edge
// duplex adds a half turn to every second side. Short-edge duplex adds none.
std::vector<JobCase> JobCases() {
  return {
      {"A4 colour",
       "PageSize=A4\n",
       [](const Pages& p) {
         return Pages{TurnQuarter(p[0]), TurnQuarter(p[1])};
       },
       {595, 842}},
      {"A4 mono",
       "PageSize=A4\nQVMonoColor=Mono\n",
       [](const Pages& p) {
         return Pages{Gray(TurnQuarter(p[0])), Gray(TurnQuarter(p[1]))};
       },
       {595, 842}},
      {"A3, not turned", "PageSize=A3\n", [](const Pages& p) { return p; }, {842, 1191}},
      {"A3 long-edge duplex",
       "PageSize=A3\nQVDuplex=DuplexNoTumble\n",
       [](const Pages& p) {
         return Pages{p[0], TurnHalf(p[1])};
       },
       {842, 1191}},
      {"A4 long-edge duplex, mono",
       "PageSize=A4\nQVDuplex=DuplexNoTumble\nQVMonoColor=Mono\n",
       [](const Pages& p) {
         // The turns add up: the back side gets the quarter turn for A4 and then the half turn for
         // the long edge.
         return Pages{Gray(TurnQuarter(p[0])), Gray(TurnHalf(TurnQuarter(p[1])))};
       },
       {595, 842}},
      {"A3 short-edge duplex", "PageSize=A3\nQVDuplex=DuplexTumble\n", [](const Pages& p) { return p; }, {842, 1191}},
      {"3 copies",
       "PageSize=A3\nCopies=3\n",
       [](const Pages& p) { return Pages{p[0], p[0], p[0], p[1], p[1], p[1]}; },
       {842, 1191}},
      {"3 copies, collated by the printer",
       "PageSize=A3\nCopies=3\nCollate=ON\n",
       [](const Pages& p) { return p; },
       {842, 1191}},
      {"2 copies, long-edge duplex",
       "PageSize=A3\nCopies=2\nQVDuplex=DuplexNoTumble\n",
       [](const Pages& p) {
         // Each page is repeated before the next one starts, so the two copies of a page become
         // front and back of one sheet. The half turn goes by the place in the job, sides 2 and 4,
         // not by the input page.
         return Pages{p[0], TurnHalf(p[0]), p[1], TurnHalf(p[1])};
       },
       {842, 1191}},
  };
}

TEST(SampleJob, SettingsGiveBackTheInputPixelsTurnedAndGray) {
  const Pages& doc = SmallModel::Document();
  for (const JobCase& job : JobCases()) {
    SCOPED_TRACE(job.pszName);
    // A new model for each case keeps the rc entries of one job out of the next.
    SmallModel model;
    RunResult filter = model.Print(doc, job.entries);
    ASSERT_EQ(filter.nExit, 0) << filter.err;
    // All of stderr is compared, so one extra message fails the case.
    EXPECT_EQ(filter.err, "INFO: The printer is ready to print.\n");
    Pages expected = job.expected(doc);

    std::vector<CupsPage> cups = DecodeWithCups(filter.out);
    // Stops the test on a mismatch, because the loop below indexes both lists. Uncollated copies
    // count as pages: 2 pages in 3 copies make 6, while the collated job stays at 2.
    ASSERT_EQ(cups.size(), expected.size());
    for (size_t i = 0; i < cups.size(); ++i) {
      const cups_page_header2_t& h = cups[i].header;
      // The expected image's channel count selects the header values: one channel means 8 bits per
      // pixel, otherwise 24.
      bool bGray = expected[i].nChannels == 1;
      EXPECT_EQ(h.PageSize[0], job.anPageSize[0]);
      EXPECT_EQ(h.PageSize[1], job.anPageSize[1]);
      EXPECT_EQ(h.HWResolution[0], 300u);
      EXPECT_EQ(h.HWResolution[1], 300u);
      EXPECT_EQ(h.cupsColorSpace, bGray ? CUPS_CSPACE_SW : CUPS_CSPACE_SRGB);
      EXPECT_EQ(h.cupsBitsPerPixel, bGray ? 8u : 24u);
      EXPECT_TRUE(cups[i].image == expected[i]) << "libcups page " << i + 1;
    }

    TempDir dir;
    // The same bytes go through the inspector, so two decoders must arrive at the same pixels.
    RunResult inspected = Inspect(filter.out, {"-f", "pnm", "-o", dir.path()});
    ASSERT_EQ(inspected.nExit, 0) << inspected.err;
    EXPECT_TRUE(inspected.out.ends_with("\n" + std::to_string(expected.size()) + " pages; the job is complete.\n"));
    for (size_t i = 0; i < expected.size(); ++i) {
      char szName[32];
      // File numbers start at 1 and have three digits: i = 0 gives /page-001.ppm, or /page-001.pgm
      // for a gray page.
      std::snprintf(szName, sizeof(szName), "/page-%03zu.%s", i + 1, expected[i].nChannels == 1 ? "pgm" : "ppm");
      EXPECT_TRUE(ReadPnmImages(ReadFile(dir.path() + szName)) == Pages{expected[i]}) << "inspector" << szName;
    }
  }
}

// The sample model as shipped: the A4 page of 2480 x 3508 pixels at
// 300 dpi, printed with the default settings and previewed as PNG.
TEST(SampleJob, FullSizeA4JobWithTheShippedModel) {
  const std::string model = SourceDir() + "/model/sample/";
  Pages doc = RenderSampleDocument(2480, 3508, 300);
  ASSERT_EQ(doc.size(), 2u);
  RunOptions options;
  options.stdinData = PpmBytes(doc[0]) + PpmBytes(doc[1]);
  RunResult filter = RunProgram(PWGFILTER_PATH, {"-pi", model + "paperinfij2", "-rc", model + "qvsamplerc"}, options);
  ASSERT_EQ(filter.nExit, 0) << filter.err;
  options.stdinData.clear();
  EXPECT_NE(filter.out.find("@PJL SET PAPER=A4\n@PJL SET BORDERLESS=OFF\n"), std::string::npos);

  Pages expected = {TurnQuarter(doc[0]), TurnQuarter(doc[1])};
  // Two pages of 2480 x 3508 pixels at 3 bytes each come to about 52 MB, and the originals are not
  // needed once the turned copies exist.
  doc.clear();
  std::vector<CupsPage> cups = DecodeWithCups(filter.out);
  ASSERT_EQ(cups.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // The quarter turn swaps the sides, so the raster is 3508 wide while PageSize still describes
    // the upright sheet.
    EXPECT_EQ(cups[i].header.cupsWidth, 3508u);
    EXPECT_EQ(cups[i].header.cupsHeight, 2480u);
    EXPECT_EQ(cups[i].header.PageSize[0], 595u);
    EXPECT_EQ(cups[i].header.PageSize[1], 842u);
    EXPECT_TRUE(cups[i].image == expected[i]) << "libcups page " << i + 1;
  }
  cups.clear();

  TempDir dir;
  RunResult inspected = Inspect(filter.out, {"-o", dir / "previews"});
  ASSERT_EQ(inspected.nExit, 0) << inspected.err;
  // 3508 pixels / 300 dpi x 25.4 gives 297.0 mm, and 2480 pixels give 210.0 mm.
  EXPECT_NE(inspected.out.find("  Width/Height  3508 x 2480 pixels (297.0 x 210.0 mm)\n"), std::string::npos);
  for (size_t i = 0; i < 2; ++i) {
    std::string png = dir / ("previews/page-00" + std::to_string(i + 1) + ".png");
    // The raw page is about 26 MB, so the limit asks for a preview of less than a thirteenth of
    // that.
    EXPECT_LT(ReadFile(png).size(), 2000000u) << "a preview of the sample page stays small";
    // A separate program decodes the preview, so the pixel check does not rest on the code that
    // wrote it.
    RunResult decoded = RunProgram(PNGTOPNM_PATH, {png});
    ASSERT_EQ(decoded.nExit, 0) << decoded.err;
    EXPECT_TRUE(ReadPnmImages(decoded.out) == Pages{expected[i]}) << png;
  }
}

}  // namespace
}  // namespace qvtest
