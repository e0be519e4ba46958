// The compressor and the gray conversion called directly: every colour's
// gray value against the formula, and compression of one-byte pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "filter_test_support.h"
#include "raster_encoder.h"

namespace filtertest {
namespace {

TEST(GrayConversionTest, EveryColourMatchesTheFormula) {
  std::vector<uint8_t> rgb(256 * 256 * 3);
  std::vector<uint8_t> gray(256 * 256), grayAlone(256 * 256);
  size_t nMismatches = 0;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        size_t i = (size_t(g) * 256 + b) * 3;
        rgb[i] = uint8_t(r), rgb[i + 1] = uint8_t(g), rgb[i + 2] = uint8_t(b);
      }
    // In lines of 256 pixels (a signed 16-bit count), converted in blocks;
    // and in lines of 31 pixels, too short for a block, pixel by pixel.
    for (size_t line = 0; line < 256; ++line) RgbToGray(gray.data() + line * 256, rgb.data() + line * 768, 256);
    for (size_t i = 0; i < gray.size(); i += 31)
      RgbLineToGray(grayAlone.data() + i, rgb.data() + i * 3, std::min<size_t>(31, gray.size() - i));
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        uint8_t nExpected = ExpectedGray(uint8_t(r), uint8_t(g), uint8_t(b));
        nMismatches += gray[size_t(g) * 256 + b] != nExpected;
        nMismatches += grayAlone[size_t(g) * 256 + b] != nExpected;
      }
  }
  EXPECT_EQ(nMismatches, 0u);
  uint8_t out = 7;
  RgbToGray(&out, rgb.data(), 0);
  RgbToGray(&out, rgb.data(), -1);
  EXPECT_EQ(out, 7);
}

std::string Compress(const std::string& line, uint32_t nBpp, int32_t nLineRepeat = 1) {
  LineEncoder encoder{};
  encoder.nBytesPerPixel = nBpp;
  encoder.nLineBytes = static_cast<uint32_t>(line.size());
  encoder.nLineRepeat = nLineRepeat;
  int64_t n = CompressLine(&encoder, reinterpret_cast<const uint8_t*>(line.data()));
  EXPECT_GE(encoder.nOutputSize, 65536u);
  return n < 0 ? "" : std::string(reinterpret_cast<const char*>(encoder.pOutput.get()), size_t(n));
}

TEST(CompressLineTest, OneBytePixelsAndRepeatByte) {
  EXPECT_EQ(Compress("abb", 1), std::string("\x00\x00"
                                            "a\x01"
                                            "b",
                                            5));
  EXPECT_EQ(Compress(std::string(129, 'x'), 1), std::string("\x00\x7Fx\x00x", 5));
  EXPECT_EQ(Compress("z", 1, 3), std::string("\x02\x00z", 3));
  EXPECT_EQ(Compress("z", 1, 0)[0], '\xFF');
  // The worst case for one-byte pixels still fits the buffer.
  std::string worst;
  for (int i = 0; worst.size() < 40000; ++i)
    worst += std::string{char('a' + i % 20), char('A' + i % 20), char('A' + i % 20)};
  std::string packed = Compress(worst, 1);
  EXPECT_LT(packed.size(), 2 * worst.size());
  EXPECT_EQ(static_cast<uint8_t>(packed[1]), 0x00);
}

}  // namespace
}  // namespace filtertest
