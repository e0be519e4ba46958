// The filter's raster against a plain reference encoder written from the
// rules, one pixel and one line at a time: random lines through the
// compressor, and random pages of odd sizes through the whole filter in
// every orientation (upright, quarter turn, half turn, both), in colour and
// gray, with lines wider than 7200 pixels, turned strips of every length,
// repeated lines, groups longer than 256 lines and runs at their limits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filter_test_support.h"
#include "raster_encoder.h"

namespace filtertest {
namespace {

// ---- reference encoder ----

// PackBits of one line, with the repeat byte for a single line (0x00).
std::string ReferenceCompress(const std::string& line, size_t nBpp) {
  const size_t n = line.size() / nBpp;
  auto pixel = [&](size_t i) { return line.substr(i * nBpp, nBpp); };
  std::string out(1, '\0');
  size_t i = 0;
  while (i < n) {
    if (i == n - 1) {
      out += '\0' + pixel(i);
      break;
    }
    if (pixel(i) == pixel(i + 1)) {
      size_t k = 1;
      while (i + k < n && k < 128 && pixel(i + k) == pixel(i)) ++k;
      out += static_cast<char>(k - 1) + pixel(i);
      i += k;
    } else {
      size_t k = 1, j = i + 1;
      while (j != n - 1 && k < 128 && pixel(j) != pixel(j + 1)) ++k, ++j;
      if (j == n - 1 && k < 128) ++k;
      out += static_cast<char>(1 - k);
      out += line.substr(i * nBpp, k * nBpp);
      i += k;
    }
  }
  return out;
}

// Groups of up to 256 equal lines, from the compressed lines.
std::string ReferenceGroups(const std::vector<std::string>& lines) {
  std::string out, pending;
  bool bOpen = false;
  for (const std::string& line : lines) {
    if (bOpen && line.size() == pending.size() && line.compare(1, std::string::npos, pending, 1) == 0) {
      if (static_cast<uint8_t>(pending[0]) == 0xFE) {
        pending[0] = static_cast<char>(0xFF);
        out += pending;
        bOpen = false;
      } else {
        ++pending[0];
      }
      continue;
    }
    if (bOpen) out += pending;
    pending = line;
    bOpen = true;
  }
  if (bOpen) out += pending;
  return out;
}

// A page turned a quarter turn clockwise (fast enough for tall pages).
Image Quarter(const Image& image) {
  Image out{image.nHeight, image.nWidth, std::string(image.rgb.size(), '\0')};
  for (int y = 0; y < out.nHeight; ++y)
    for (int x = 0; x < out.nWidth; ++x)
      out.rgb.replace((size_t(y) * out.nWidth + x) * 3, 3, image.rgb,
                      (size_t(image.nHeight - 1 - x) * image.nWidth + y) * 3, 3);
  return out;
}

Image Half(const Image& image) {
  Image out = image;
  const size_t nPixels = size_t(image.nWidth) * image.nHeight;
  for (size_t i = 0; i < nPixels; ++i) out.rgb.replace(i * 3, 3, image.rgb, (nPixels - 1 - i) * 3, 3);
  return out;
}

// The raster of one page after its header, as the rules make it.
std::string ReferenceRaster(Image page, bool bQuarter, bool bHalf, bool bGray) {
  if (bQuarter) page = Quarter(page);
  if (bHalf) page = Half(page);
  std::vector<std::string> lines;
  const size_t nRowBytes = size_t(page.nWidth) * 3;
  for (int y = 0; y < page.nHeight; ++y) {
    std::string line = page.rgb.substr(y * nRowBytes, nRowBytes);
    if (bGray) {
      std::string gray;
      for (size_t p = 0; p < line.size(); p += 3)
        gray += static_cast<char>(ExpectedGray(uint8_t(line[p]), uint8_t(line[p + 1]), uint8_t(line[p + 2])));
      line = gray;
    }
    lines.push_back(ReferenceCompress(line, bGray ? 1 : 3));
  }
  return ReferenceGroups(lines);
}

// ---- random content ----

// Pages with everything a compressor can stumble over: repeated rows and
// columns (repeated lines once turned), long stretches of one colour,
// runs around 128 pixels, pixels that differ in one byte only, noise.
Image RandomPage(int nWidth, int nHeight, std::mt19937& rng) {
  Image image{nWidth, nHeight, std::string(size_t(nWidth) * nHeight * 3, '\0')};
  const std::string palette[] = {Rgb(255, 255, 255), Rgb(0, 0, 0),    Rgb(10, 20, 30),
                                 Rgb(10, 20, 31),    Rgb(11, 20, 30), Rgb(200, 0, 0)};
  auto pick = [&] { return palette[rng() % 6]; };
  const size_t nRowBytes = size_t(nWidth) * 3;
  // A band of equal columns, which becomes more than 256 equal turned lines
  // on wide pages.
  int nSameFrom = int(rng() % nWidth), nSameTo = std::min(nWidth, nSameFrom + 1 + int(rng() % 300));
  for (int y = 0; y < nHeight; ++y) {
    char* pRow = image.rgb.data() + y * nRowBytes;
    int nMode = int(rng() % 6);
    if (y > 0 && nMode == 0) {
      std::copy(pRow - nRowBytes, pRow, pRow);
      continue;
    }
    for (int x = 0; x < nWidth;) {
      int nRun = nMode == 1   ? nWidth
                 : nMode == 2 ? 1 + int(rng() % 3)
                 : nMode == 3 ? 126 + int(rng() % 5)
                              : 1 + int(rng() % 40);
      std::string pixel = nMode == 4 ? Rgb(uint8_t(rng()), uint8_t(rng()), uint8_t(rng())) : pick();
      for (int k = 0; k < nRun && x < nWidth; ++k, ++x) {
        if (nMode == 5) pixel = Rgb(uint8_t(rng() % 3), 7, uint8_t(rng() % 2));
        std::copy(pixel.begin(), pixel.end(), pRow + size_t(x) * 3);
      }
    }
    for (int x = nSameFrom + 1; x < nSameTo; ++x)
      std::copy(pRow + nSameFrom * 3, pRow + nSameFrom * 3 + 3, pRow + x * 3);
  }
  // Long stretches of equal rows (more than 256 equal lines upright).
  if (nHeight > 300) {
    int nFrom = int(rng() % (nHeight - 300));
    for (int y = nFrom + 1; y < nFrom + 300; ++y)
      std::copy(image.rgb.data() + nFrom * nRowBytes, image.rgb.data() + (nFrom + 1) * nRowBytes,
                image.rgb.data() + y * nRowBytes);
  }
  return image;
}

std::string RandomLine(size_t nPixels, size_t nBpp, std::mt19937& rng) {
  std::string line;
  while (line.size() < nPixels * nBpp) {
    if (rng() % 3 == 0) {
      // Pairwise different pixels, around the 128-pixel limit of a run.
      size_t nCount = 100 + rng() % 60, nStart = rng();
      for (size_t k = 0; k < nCount; ++k)
        for (size_t b = 0; b < nBpp; ++b) line += static_cast<char>((nStart + k) >> (8 * b));
      continue;
    }
    size_t nRun = rng() % 4 == 0 ? 120 + rng() % 12 : 1 + rng() % 4;
    std::string pixel;
    for (size_t b = 0; b < nBpp; ++b) pixel += static_cast<char>(rng() % 3);
    for (size_t k = 0; k < nRun; ++k) line += pixel;
  }
  line.resize(nPixels * nBpp);
  return line;
}

// ---- tests ----

TEST(ReferenceEncoderTest, CompressLineMatchesTheRulesOnRandomLines) {
  std::mt19937 rng(7);
  for (size_t nBpp : {1u, 3u}) {
    for (int nCase = 0; nCase < 3000; ++nCase) {
      size_t nPixels = nCase < 2900 ? 1 + rng() % 300 : 1 + rng() % 40000;
      std::string line = RandomLine(nPixels, nBpp, rng);
      LineEncoder encoder{};
      encoder.nBytesPerPixel = uint32_t(nBpp);
      encoder.nLineBytes = uint32_t(line.size());
      encoder.nLineRepeat = 1;
      int64_t n = CompressLine(&encoder, reinterpret_cast<const uint8_t*>(line.data()));
      ASSERT_GT(n, 0);
      std::string got(reinterpret_cast<const char*>(encoder.pOutput.get()), size_t(n));
      ASSERT_EQ(got, ReferenceCompress(line, nBpp)) << "bpp " << nBpp << " pixels " << nPixels;
    }
  }
}

struct PageCase {
  const char* pszPaper;  // A4 is turned a quarter, EnvChou3 always half
  int nWidth, nHeight;
  bool bQuarter, bAlwaysHalf;
};

// Two pages per job under long-edge duplex: the second is half-turned.
TEST(ReferenceEncoderTest, FilterRasterMatchesTheReferenceOnRandomPages) {
  const PageCase cases[] = {
      {"A3", 7301, 5, false, false},                                     // wide lines, upright
      {"A3", 37, 611, false, false},                                     // groups longer than 256 lines
      {"EnvChou3", 7213, 3, false, true}, {"A4", 3, 7213, true, false},  // turned lines of 7213 pixels
      {"A4", 333, 41, true, false},                                      // many strips and a short last one
      {"A4", 1, 1, true, false},          {"A4", 65, 129, true, false}, {"A3", 1, 2, false, false},
  };
  std::mt19937 rng(11);
  for (const PageCase& c : cases) {
    std::vector<Image> pages = {RandomPage(c.nWidth, c.nHeight, rng), RandomPage(c.nWidth, c.nHeight, rng)};
    std::string input = Ppm(pages[0]) + Ppm(pages[1]);
    for (bool bGray : {false, true}) {
      FilterJob job;
      job.SetPaper(c.pszPaper, c.nWidth, c.nHeight);
      std::map<std::string, std::string> rc = {{"QVDuplex", "DuplexNoTumble"}};
      if (bGray) rc["QVMonoColor"] = "Mono";
      job.SetRc(rc);
      qvtest::RunResult r = job.Run(input);
      ASSERT_EQ(r.nExit, 0) << r.err;
      JobOutput out = SplitOutput(r.out);
      ASSERT_TRUE(out.ok);
      int nOutWidth = c.bQuarter ? c.nHeight : c.nWidth, nOutHeight = c.bQuarter ? c.nWidth : c.nHeight;
      std::string expected;
      for (size_t p = 0; p < pages.size(); ++p)
        expected += PwgHeader(uint32_t(nOutWidth), uint32_t(nOutHeight), bGray) +
                    ReferenceRaster(pages[p], c.bQuarter, c.bAlwaysHalf || p == 1, bGray);
      EXPECT_TRUE(out.pages == expected) << c.pszPaper << " " << c.nWidth << "x" << c.nHeight
                                         << (bGray ? " gray" : " colour") << ": " << out.pages.size()
                                         << " bytes, expected " << expected.size();
    }
  }
}

// Copies through the temporary file and a page that ends early (the rest
// white) give the same raster as the reference.
TEST(ReferenceEncoderTest, CopiesAndShortLastPage) {
  std::mt19937 rng(13);
  Image first = RandomPage(97, 45, rng), last = RandomPage(97, 45, rng);
  std::string lastPpm = Ppm(last);
  lastPpm.resize(lastPpm.size() - 1000);
  Image lastRead = last;
  std::fill(lastRead.rgb.end() - 1000, lastRead.rgb.end(), '\xFF');

  FilterJob job;
  job.SetPaper("A4", 97, 45);
  job.SetRc({{"Copies", "2"}, {"Collate", "OFF"}});
  qvtest::RunResult r = job.Run(Ppm(first) + lastPpm);
  ASSERT_EQ(r.nExit, 0) << r.err;
  JobOutput out = SplitOutput(r.out);
  ASSERT_TRUE(out.ok);
  std::string expected;
  for (const Image* pImage : {&first, &first, &lastRead, &lastRead})
    expected += PwgHeader(45, 97, false) + ReferenceRaster(*pImage, true, false, false);
  EXPECT_TRUE(out.pages == expected);
}

}  // namespace
}  // namespace filtertest
