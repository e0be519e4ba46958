// The inspector's raster decoder and image encoders on hand-made rasters,
// on rasters that libcups wrote, and on images that stress the compressor.
#include <gtest/gtest.h>

#include <cstring>

#include "inspector_fixture.h"
#include "png_writer.h"

namespace qvtest {
namespace {

// The inspector's netpbm image of page nPage of the job.
Image InspectedImage(const std::string& job, int nPage, const char* pszExt) {
  TempDir dir;
  RunResult result = Inspect(job, {"-f", "pnm", "-o", dir.path()});
  EXPECT_EQ(result.nExit, 0) << result.err;
  char szName[32];
  std::snprintf(szName, sizeof(szName), "/page-%03d.%s", nPage, pszExt);
  std::vector<Image> images = ReadPnmImages(ReadFile(dir.path() + szName));
  return images.size() == 1 ? images[0] : Image{};
}

// A gray page of 4 x 4 pixels: a group of two lines with a repeat run and
// a literal run, a line that a 0x80 byte fills with white after one pixel,
// and a literal run of four pixels.
const std::string kGrayRaster(
    "\x01\x01\xaa\xff\x10\x20"
    "\x00\x00\x05\x80"
    "\x00\xfd\x01\x02\x03\x04",
    16);
const Image kGrayPage{
    4, 4, 1, {0xaa, 0xaa, 0x10, 0x20, 0xaa, 0xaa, 0x10, 0x20, 0x05, 0xff, 0xff, 0xff, 0x01, 0x02, 0x03, 0x04}};

TEST(InspectorDecode, RunsGroupsAndWhiteFillAgreeWithLibcups) {
  std::string job = kPjlHead + "RaS2" + PwgHeader(4, 4, 1, 18) + kGrayRaster + kPjlTail;
  std::vector<CupsPage> cups = DecodeWithCups(job);
  ASSERT_EQ(cups.size(), 1u);
  EXPECT_TRUE(cups[0].image == kGrayPage);
  EXPECT_TRUE(InspectedImage(job, 1, "pgm") == kGrayPage);
}

TEST(InspectorDecode, LongRunsAndWhiteLinesInColour) {
  // 130 pixels per line: a run of 128 then a literal pair; a line that is
  // white from its first byte; a literal run of 128 then a run of 2.
  const uint32_t nWidth = 130;
  Image page{nWidth, 3, 3, std::vector<uint8_t>(nWidth * 3 * 3, 0xff)};
  std::string raster = std::string("\x00\x7f\x11\x22\x33\xff", 6) + std::string("\x01\x02\x03\x04\x05\x06", 6);
  for (uint32_t x = 0; x < 128; ++x) std::memcpy(&page.pixels[x * 3], "\x11\x22\x33", 3);
  std::memcpy(&page.pixels[128 * 3], "\x01\x02\x03\x04\x05\x06", 6);
  raster += std::string("\x00\x80", 2);
  raster += std::string("\x00\x81", 2);
  for (uint32_t x = 0; x < 128; ++x) {
    uint8_t abPixel[3] = {static_cast<uint8_t>(x), static_cast<uint8_t>(255 - x), 7};
    raster.append(reinterpret_cast<const char*>(abPixel), 3);
    std::memcpy(&page.pixels[(2 * nWidth + x) * 3], abPixel, 3);
  }
  raster += std::string("\x01\x09\x08\x07", 4);
  for (uint32_t x = 128; x < 130; ++x) std::memcpy(&page.pixels[(2 * nWidth + x) * 3], "\x09\x08\x07", 3);

  std::string job = kPjlHead + "RaS2" + PwgHeader(nWidth, 3, 3, 19) + raster + kPjlTail;
  std::vector<CupsPage> cups = DecodeWithCups(job);
  ASSERT_EQ(cups.size(), 1u);
  EXPECT_TRUE(cups[0].image == page);
  EXPECT_TRUE(InspectedImage(job, 1, "ppm") == page);
}

TEST(InspectorDecode, BlackColourSpaceImageShowsThePageAsPrinted) {
  std::string job = kPjlHead + "RaS2" + PwgHeader(4, 4, 1, 3) + kGrayRaster + kPjlTail;
  Image inverted = kGrayPage;
  for (uint8_t& b : inverted.pixels) b = static_cast<uint8_t>(~b);
  inverted.pixels[9] = inverted.pixels[10] = inverted.pixels[11] = 0xff;  // 0x80 fills with 0 (white)
  EXPECT_TRUE(InspectedImage(job, 1, "pgm") == inverted);
}

namespace {
struct WriteBuffer {
  std::string data;
};
ssize_t WriteMemory(void* pContext, unsigned char* pBuffer, size_t nBytes) {
  static_cast<WriteBuffer*>(pContext)->data.append(reinterpret_cast<char*>(pBuffer), nBytes);
  return static_cast<ssize_t>(nBytes);
}
}  // namespace

TEST(InspectorDecode, RasterWrittenByLibcupsWithoutPjl) {
  const std::vector<Image>& doc = SmallModel::Document();
  std::vector<Image> pages = {doc[0], ToGray(doc[1])};
  WriteBuffer buffer;
  cups_raster_t* raster = cupsRasterOpenIO(WriteMemory, &buffer, CUPS_RASTER_WRITE_PWG);
  ASSERT_NE(raster, nullptr);
  for (const Image& page : pages) {
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof(header));
    ASSERT_TRUE(cupsRasterInitPWGHeader(&header, pwgMediaForPWG("iso_a4_210x297mm"),
                                        page.nChannels == 3 ? "srgb_8" : "sgray_8", 18, 18, "one-sided", nullptr));
    header.cupsWidth = page.nWidth;
    header.cupsHeight = page.nHeight;
    header.cupsBytesPerLine = page.nWidth * page.nChannels;
    ASSERT_TRUE(cupsRasterWriteHeader2(raster, &header));
    std::vector<uint8_t> pixels = page.pixels;
    ASSERT_EQ(cupsRasterWritePixels(raster, pixels.data(), static_cast<unsigned>(pixels.size())), pixels.size());
  }
  cupsRasterClose(raster);

  TempDir dir;
  RunResult result = Inspect(buffer.data, {"-f", "pnm", "-o", dir.path()});
  ASSERT_EQ(result.nExit, 0) << result.err;
  EXPECT_NE(result.out.find("\nPWG raster without PJL\n           0  RaS2 (PWG raster sync word)\n"), std::string::npos)
      << result.out;
  EXPECT_TRUE(ReadPnmImages(ReadFile(dir / "page-001.ppm")) == std::vector<Image>{pages[0]});
  EXPECT_TRUE(ReadPnmImages(ReadFile(dir / "page-002.pgm")) == std::vector<Image>{pages[1]});
  EXPECT_NE(result.out.find("  HWResolution  18 x 18 dpi\n"), std::string::npos);
  EXPECT_NE(result.out.find("  Other fields  "), std::string::npos);
}

// Encodes the image with the inspector's PNG writer and decodes it with
// netpbm.
void ExpectPngRoundTrip(const Image& image) {
  std::vector<uint8_t> png = EncodePng(image.nWidth, image.nHeight, image.nChannels, image.pixels);
  TempDir dir;
  WriteFile(dir / "image.png", std::string(png.begin(), png.end()));
  RunResult decoded = RunProgram(PNGTOPNM_PATH, {dir / "image.png"});
  ASSERT_EQ(decoded.nExit, 0) << decoded.err;
  EXPECT_TRUE(ReadPnmImages(decoded.out) == std::vector<Image>{image});
}

TEST(InspectorPng, NoiseAndRepeatsSurviveTheCompressor) {
  // Noise: nearly every byte a literal.
  Image noise{301, 97, 3, {}};
  uint32_t nSeed = 12345;
  noise.pixels.resize(301 * 97 * 3);
  for (uint8_t& b : noise.pixels) {
    nSeed = nSeed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(nSeed >> 16);
  }
  ExpectPngRoundTrip(noise);
  // Stripes of noise that come back at distances near the 32 KiB window,
  // in long and short runs, on a gray page one line wider than the window.
  Image stripes{32769, 12, 1, std::vector<uint8_t>(32769 * 12)};
  for (size_t i = 0; i < stripes.pixels.size(); ++i) {
    stripes.pixels[i] = noise.pixels[(i % 32760) % noise.pixels.size()] & ((i / 500) % 3 == 0 ? 0xff : 0xf0);
  }
  ExpectPngRoundTrip(stripes);
  ExpectPngRoundTrip(CountingImage(1, 1, 1));
  ExpectPngRoundTrip(Image{3, 2, 3, std::vector<uint8_t>(18, 0)});
}

}  // namespace
}  // namespace qvtest
