// Pages of quarter-turn papers are turned while they are read, a chunk of
// rows at a time.  These jobs cross the chunk boundaries in every way that
// matters: pages of several chunks and a short last chunk, a page that ends
// early inside a chunk (the rest white), copies turned again from the
// temporary file, the half turn of long-edge duplex back sides, and a blank
// page dropped between them (which must not shift the back sides).  The
// pages are checked through libcups against the turned input images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_test_support.h"

namespace filtertest {
namespace {

constexpr int kWidth = 150;
constexpr int kHeight = 200;  // three whole chunks of rows and a short one

// The image as the filter reads it when its input stops after nBytes of
// pixels: the bytes that did not come are white.
Image CutImage(const Image& image, size_t nBytes) {
  Image cut = image;
  std::fill(cut.rgb.begin() + static_cast<ptrdiff_t>(nBytes), cut.rgb.end(), '\xFF');
  return cut;
}

TEST(TurnedReadTest, ChunkedTurnMatchesTheTurnedPages) {
  const Image first = PatternImage(kWidth, kHeight, 1);
  const Image second = PatternImage(kWidth, kHeight, 2);
  const Image white = SolidImage(kWidth, kHeight, Rgb(255, 255, 255));
  const Image last = PatternImage(kWidth, kHeight, 3);
  // The last page stops in the middle of a pixel of row 130 (third chunk).
  const size_t nLastBytes = 130 * kWidth * 3 + 77 * 3 + 1;
  const std::string input =
      Ppm(first) + Ppm(second) + Ppm(white) + Ppm(last).substr(0, PpmHeader(kWidth, kHeight).size() + nLastBytes);

  for (bool bGray : {false, true}) {
    SCOPED_TRACE(bGray ? "gray" : "colour");
    FilterJob job;
    job.SetPaper("A4", kWidth, kHeight);
    std::map<std::string, std::string> rc = {
        {"QVDuplex", "DuplexNoTumble"}, {"Copies", "2"}, {"Collate", "OFF"}, {"QVSkipBlank", "ON"}};
    if (bGray) rc["QVMonoColor"] = "Mono";
    job.SetRc(rc);
    qvtest::RunResult r = job.Run(input);
    ASSERT_EQ(r.nExit, 0) << r.err;
    JobOutput out = SplitOutput(r.out);
    ASSERT_TRUE(out.ok);
    std::vector<CupsPage> pages = DecodeWithCups("RaS2" + out.pages);

    // Two copies of each printed page; the white page's copies are dropped,
    // so every second sheet of the job is a back side (half turn).
    std::vector<Image> expected;
    for (const Image& page : {first, second, CutImage(last, nLastBytes)}) {
      expected.push_back(TurnQuarter(page));
      expected.push_back(TurnHalf(TurnQuarter(page)));
    }
    ASSERT_EQ(pages.size(), expected.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].header.cupsWidth, unsigned(kHeight)) << "sheet " << i + 1;
      EXPECT_EQ(pages[i].header.cupsHeight, unsigned(kWidth)) << "sheet " << i + 1;
      EXPECT_TRUE(pages[i].pixels == (bGray ? ToGray(expected[i].rgb) : expected[i].rgb)) << "sheet " << i + 1;
    }
  }
}

// Turned lines that repeat their neighbours are learnt from the columns
// while the page is read, a block of 64 columns at a time.  Columns 64 to
// 128 are one colour: their block is known to repeat, and the lines on
// either side of it (columns 63 and 129) must not be taken for repeats.
// The right edge is white but for a dot at row 7, column 195, which
// breaks the repeat of its block.  Front and back sides (the turned layout
// with and without the half turn) and gray.
TEST(TurnedReadTest, RepeatedColumnsMatchTheTurnedPages) {
  constexpr int kWide = 200;
  Image page = PatternImage(kWide, kHeight, 5);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 64; x <= 128; ++x) page.rgb.replace((size_t(y) * kWide + x) * 3, 3, Rgb(10, 200, 30));
    for (int x = 129; x < kWide; ++x) page.rgb.replace((size_t(y) * kWide + x) * 3, 3, Rgb(255, 255, 255));
  }
  page.rgb.replace((size_t(7) * kWide + 195) * 3, 3, Rgb(0, 0, 0));
  const std::string input = Ppm(page) + Ppm(page);

  for (bool bGray : {false, true}) {
    SCOPED_TRACE(bGray ? "gray" : "colour");
    FilterJob job;
    job.SetPaper("A4", kWide, kHeight);
    std::map<std::string, std::string> rc = {{"QVDuplex", "DuplexNoTumble"}};
    if (bGray) rc["QVMonoColor"] = "Mono";
    job.SetRc(rc);
    qvtest::RunResult r = job.Run(input);
    ASSERT_EQ(r.nExit, 0) << r.err;
    JobOutput out = SplitOutput(r.out);
    ASSERT_TRUE(out.ok);
    std::vector<CupsPage> pages = DecodeWithCups("RaS2" + out.pages);
    const Image expected[] = {TurnQuarter(page), TurnHalf(TurnQuarter(page))};
    ASSERT_EQ(pages.size(), 2u);
    for (size_t i = 0; i < pages.size(); ++i)
      EXPECT_TRUE(pages[i].pixels == (bGray ? ToGray(expected[i].rgb) : expected[i].rgb)) << "sheet " << i + 1;
  }
}

}  // namespace
}  // namespace filtertest
