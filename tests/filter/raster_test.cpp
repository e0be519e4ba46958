// Page headers and raster lines: compression at the run limits, line-repeat
// groups, quarter and half turns, gray conversion and blank pages.  Small
// cases are compared byte for byte; the main paths are also decoded with
// libcups and compared pixel for pixel with the expected page.
#include <gtest/gtest.h>

#include "filter_test_support.h"

namespace filtertest {
namespace {

using qvtest::RunResult;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Runs a job and returns the part between "RaS2" and the trailer.
std::string PagesOf(FilterJob& job, const std::string& input, const std::map<std::string, std::string>& rc = {}) {
  job.SetRc(rc);
  RunResult r = job.Run(input);
  EXPECT_EQ(r.nExit, 0) << r.err;
  EXPECT_EQ(r.err, "INFO: The printer is ready to print.\n");
  JobOutput out = SplitOutput(r.out);
  EXPECT_TRUE(out.ok);
  return out.pages;
}

// The raster of one page of nWidth x nHeight (A3, no turn) after its header.
std::string RasterOf(const Image& image, const std::map<std::string, std::string>& rc = {}) {
  FilterJob job;
  job.SetPaper("A3", image.nWidth, image.nHeight);
  std::string pages = PagesOf(job, Ppm(image), rc);
  bool bGray = rc.count("QVMonoColor") && rc.at("QVMonoColor") == "Mono";
  EXPECT_EQ(pages.substr(0, 1796), PwgHeader(image.nWidth, image.nHeight, bGray));
  return pages.size() >= 1796 ? pages.substr(1796) : "";
}

// Pixels of a line: nCount distinct pixels starting from index nFrom.
std::string Distinct(int nFrom, int nCount) {
  std::string s;
  for (int i = nFrom; i < nFrom + nCount; ++i) s += Rgb(static_cast<uint8_t>(i), 0x10, 0x20);
  return s;
}
std::string Repeat(const std::string& pixel, int nCount) {
  std::string s;
  for (int i = 0; i < nCount; ++i) s += pixel;
  return s;
}
Image Line(const std::string& pixels) { return {int(pixels.size() / 3), 1, pixels}; }

TEST(RasterTest, RunLimitsOfOneLine) {
  const std::string a = Rgb(1, 2, 3), b = Rgb(4, 5, 6), c = Rgb(7, 8, 9);
  struct Case {
    std::string name, line, expected;
  } cases[] = {
      {"a a b", a + a + b, Bytes({0, 1}) + a + Bytes({0}) + b},
      {"a b b", a + b + b, Bytes({0, 0}) + a + Bytes({1}) + b},
      {"a b c", a + b + c, Bytes({0, 0xFE}) + a + b + c},
      {"one pixel", a, Bytes({0, 0}) + a},
      {"128 equal", Repeat(a, 128), Bytes({0, 0x7F}) + a},
      {"129 equal", Repeat(a, 129), Bytes({0, 0x7F}) + a + Bytes({0}) + a},
      {"130 equal", Repeat(a, 130), Bytes({0, 0x7F}) + a + Bytes({1}) + a},
      {"128 different", Distinct(0, 128), Bytes({0, 0x81}) + Distinct(0, 128)},
      {"129 different", Distinct(0, 129), Bytes({0, 0x81}) + Distinct(0, 128) + Bytes({0}) + Distinct(128, 1)},
      {"130 different", Distinct(0, 130), Bytes({0, 0x81}) + Distinct(0, 128) + Bytes({0xFF}) + Distinct(128, 2)},
      {"127 different then two equal", Distinct(0, 127) + Repeat(b, 2),
       Bytes({0, 0x82}) + Distinct(0, 127) + Bytes({1}) + b},
      {"literal stops before a pair", Distinct(0, 5) + Repeat(b, 3) + c,
       Bytes({0, 0xFC}) + Distinct(0, 5) + Bytes({2}) + b + Bytes({0}) + c},
  };
  for (const Case& k : cases) EXPECT_EQ(RasterOf(Line(k.line)), k.expected) << k.name;
}

TEST(RasterTest, GrayLinesUseOneBytePerPixel) {
  const std::map<std::string, std::string> mono = {{"QVMonoColor", "Mono"}};
  // White, black, and colours whose gray value depends on the order of the
  // additions (blue and green first, then red).
  std::string line = Rgb(255, 255, 255) + Rgb(0, 0, 0) + Rgb(1, 45, 65) + Rgb(9, 105, 85) + Rgb(1, 90, 160) +
                     Rgb(10, 105, 55) + Rgb(10, 105, 155);
  EXPECT_EQ(RasterOf(Line(line), mono), Bytes({0, 0xFA, 255, 0, 33, 74, 70, 71, 82}));
  // Equal gray values from different colours make a repeat run.
  EXPECT_EQ(RasterOf(Line(Rgb(0, 0, 100) + Rgb(0, 0, 100) + Repeat(Rgb(3, 3, 3), 129)), mono),
            Bytes({0, 1, 11, 0x7F, 3, 0, 3}));
}

TEST(RasterTest, LineRepeatGroups) {
  const std::string a = Rgb(1, 2, 3), b = Rgb(4, 5, 6);
  const std::string lineA = Bytes({0x01}) + a;  // two equal pixels, after the count byte
  struct Case {
    int nLines;
    std::string expected;
  } cases[] = {
      {1, Bytes({0x00}) + lineA},
      {255, Bytes({0xFE}) + lineA},
      {256, Bytes({0xFF}) + lineA},
      {257, Bytes({0xFF}) + lineA + Bytes({0x00}) + lineA},
      {300, Bytes({0xFF}) + lineA + Bytes({0x2B}) + lineA},
      {512, Bytes({0xFF}) + lineA + Bytes({0xFF}) + lineA},
  };
  for (const Case& c : cases) EXPECT_EQ(RasterOf(SolidImage(2, c.nLines, a)), c.expected) << c.nLines;

  // Groups end at a different line; equal compressed forms of equal length.
  Image mixed{2, 5, a + a + a + a + b + b + a + a + a + b};
  EXPECT_EQ(RasterOf(mixed), Bytes({1, 1}) + a + Bytes({0, 1}) + b + Bytes({0, 1}) + a + Bytes({0, 0xFF}) + a + b);
}

// Letter (1), Executive (7), A4 (9) and ISOB5 (13) go out a quarter turn
// clockwise: the header swaps Width and Height, the first line is the
// page's left column read from the bottom up.
TEST(RasterTest, QuarterTurnCodes) {
  const Image page = PatternImage(5, 3);
  for (const char* pageSize : {"Letter", "Executive", "A4", "ISOB5"}) {
    FilterJob job;
    job.SetPaper(pageSize, 5, 3);
    std::string pages = PagesOf(job, Ppm(page));
    EXPECT_EQ(pages.substr(0, 1796), PwgHeader(3, 5, false)) << pageSize;
    Image turned = TurnQuarter(page);
    std::string expected;
    for (int y = 0; y < turned.nHeight; ++y) expected += Bytes({0, 0xFE}) + turned.rgb.substr(size_t(y) * 9, 9);
    EXPECT_EQ(pages.substr(1796), expected) << pageSize;
  }
  // A code that is not turned, for contrast.
  FilterJob job;
  job.SetPaper("A5", 5, 3);
  EXPECT_EQ(PagesOf(job, Ppm(page)).substr(0, 1796), PwgHeader(5, 3, false));
}

// Decodes the job's raster with libcups and checks the pages' sizes and
// pixels against the expected images.
void ExpectCupsPages(const std::string& pages, const std::vector<Image>& expected, bool bGray) {
  std::vector<CupsPage> decoded = DecodeWithCups("RaS2" + pages);
  ASSERT_EQ(decoded.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const cups_page_header2_t& h = decoded[i].header;
    EXPECT_EQ(int(h.cupsWidth), expected[i].nWidth) << "page " << i;
    EXPECT_EQ(int(h.cupsHeight), expected[i].nHeight) << "page " << i;
    EXPECT_EQ(h.cupsBitsPerPixel, bGray ? 8u : 24u);
    EXPECT_EQ(h.cupsColorSpace, bGray ? CUPS_CSPACE_SW : CUPS_CSPACE_SRGB);
    EXPECT_EQ(h.HWResolution[0], 300u);
    std::string want = expected[i].rgb;
    if (bGray) {
      want.clear();
      for (size_t p = 0; p < expected[i].rgb.size(); p += 3) {
        auto c = [&](size_t k) { return static_cast<uint8_t>(expected[i].rgb[p + k]); };
        want.push_back(static_cast<char>(ExpectedGray(c(0), c(1), c(2))));
      }
    }
    EXPECT_TRUE(decoded[i].pixels == want) << "pixels of page " << i;
  }
}

// Long-edge duplex half-turns the second, fourth, ... page header of the
// job; short-edge duplex never; EnvChou3 and EnvChou4 always.  Quarter and
// half turn combine.
TEST(RasterTest, HalfTurns) {
  std::vector<Image> src = {PatternImage(150, 40, 1), PatternImage(150, 40, 2), PatternImage(150, 40, 3)};
  std::string input;
  for (const Image& image : src) input += Ppm(image);

  struct Case {
    std::string pageSize, duplex;
    std::vector<bool> halfTurned;
    bool bQuarter;
  } cases[] = {
      {"A3", "DuplexNoTumble", {false, true, false}, false},
      {"A3", "DuplexTumble", {false, false, false}, false},
      {"A3", "None", {false, false, false}, false},
      {"EnvChou3", "None", {true, true, true}, false},
      {"EnvChou4", "DuplexNoTumble", {true, true, true}, false},
      {"A4", "DuplexNoTumble", {false, true, false}, true},
  };
  for (const Case& c : cases) {
    for (bool bGray : {false, true}) {
      FilterJob job;
      job.SetPaper(c.pageSize, 150, 40);
      std::map<std::string, std::string> rc = {{"QVDuplex", c.duplex}};
      if (bGray) rc["QVMonoColor"] = "Mono";
      std::string pages = PagesOf(job, input, rc);
      std::vector<Image> expected;
      for (size_t i = 0; i < src.size(); ++i) {
        Image image = c.bQuarter ? TurnQuarter(src[i]) : src[i];
        expected.push_back(c.halfTurned[i] ? TurnHalf(image) : image);
      }
      SCOPED_TRACE(c.pageSize + " " + c.duplex + (bGray ? " gray" : " colour"));
      ExpectCupsPages(pages, expected, bGray);
    }
  }
}

TEST(RasterTest, CupsReadsLargeMixedPages) {
  // Runs of every length, repeated lines and distinct lines on one page.
  Image page{700, 300, {}};
  for (int y = 0; y < page.nHeight; ++y)
    for (int x = 0; x < page.nWidth; ++x) {
      int band = (y / 37) % 3;
      uint8_t v = band == 0 ? uint8_t(x / (1 + y % 200)) : band == 1 ? uint8_t(x * 7 + y) : 0x80;
      page.rgb += Rgb(v, uint8_t(v ^ 0x55), uint8_t(y));
    }
  FilterJob job;
  job.SetPaper("A3", page.nWidth, page.nHeight);
  ExpectCupsPages(PagesOf(job, Ppm(page)), {page}, false);
  ExpectCupsPages(PagesOf(job, Ppm(page), {{"QVMonoColor", "Mono"}}), {page}, true);
}

// Lines wider than 7200 pixels are served like any other.
TEST(RasterTest, WideLines) {
  Image page = PatternImage(7300, 2);
  FilterJob job;
  job.SetPaper("A3", 7300, 2);
  ExpectCupsPages(PagesOf(job, Ppm(page), {{"QVDuplex", "DuplexNoTumble"}}), {page}, false);
  job.SetPaper("A4", 2, 7300);  // turned: lines of 7300 pixels
  Image tall = PatternImage(2, 7300);
  ExpectCupsPages(PagesOf(job, Ppm(tall), {{"QVMonoColor", "Mono"}}), {TurnQuarter(tall)}, true);
}

TEST(RasterTest, BlankPagesSkippedWithoutShiftingDuplexParity) {
  const Image white = SolidImage(3, 2, Rgb(255, 255, 255));
  Image almostWhite = white;
  almostWhite.rgb.back() = static_cast<char>(0xFE);
  const Image p1 = PatternImage(3, 2, 1), p2 = PatternImage(3, 2, 2);
  const std::string input = Ppm(white) + Ppm(p1) + Ppm(white) + Ppm(p2) + Ppm(almostWhite);

  FilterJob job;
  job.SetPaper("A3", 3, 2);
  std::string pages = PagesOf(job, input, {{"QVSkipBlank", "ON"}, {"QVDuplex", "DuplexNoTumble"}});
  ExpectCupsPages(pages, {p1, TurnHalf(p2), almostWhite}, false);

  // OFF: white pages are printed like any other.
  pages = PagesOf(job, input, {{"QVSkipBlank", "OFF"}});
  ExpectCupsPages(pages, {white, p1, white, p2, almostWhite}, false);
  EXPECT_EQ(pages.substr(0, 1796 + 5), PwgHeader(3, 2, false) + Bytes({1, 2, 255, 255, 255}));

  // A white page whose data ends early is made up with white, so the blank
  // test drops it as well.
  const std::string cutWhite = Ppm(white).substr(0, PpmHeader(3, 2).size() + 4);
  ExpectCupsPages(PagesOf(job, Ppm(p1) + cutWhite, {{"QVSkipBlank", "ON"}}), {p1}, false);
}

}  // namespace
}  // namespace filtertest
