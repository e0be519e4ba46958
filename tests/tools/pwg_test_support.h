// Helpers for the tests of the inspector and of whole jobs: images and the
// turns and gray conversion a job applies to them, rendering the sample
// document, splitting a printer job, and decoding its raster with libcups
// as a second opinion.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// An 8-bit image: nChannels 1 (gray) or 3 (RGB), lines top to bottom.
struct Image {
  uint32_t nWidth = 0;
  uint32_t nHeight = 0;
  uint32_t nChannels = 0;
  std::vector<uint8_t> pixels;
  bool operator==(const Image&) const = default;
};

// Reads one or more PGM ("P5") or PPM ("P6") images stored one after the
// other, comments allowed.  Fails the test on anything else.
std::vector<Image> ReadPnmImages(const std::string& bytes);

// The PPM ("P6") file of an RGB image, as the filter reads it.
std::string PpmBytes(const Image& image);

// The page turned a quarter turn clockwise: turned line y, pixel x is the
// source pixel at line H - 1 - x, column y.
Image TurnQuarter(const Image& image);

// The page turned a half turn: last line first, each line reversed.
Image TurnHalf(const Image& image);

// The gray page the printer gets for a monochrome job: per pixel
// B * 0.11 + G * 0.59, then + R * 0.3, in double, truncated.
Image ToGray(const Image& image);

// Renders the bundled sample document with Ghostscript to width x height
// pixels at dpi; returns the pages.
std::vector<Image> RenderSampleDocument(uint32_t nWidth, uint32_t nHeight, int nDpi);

// The offset of the PWG raster sync word "RaS2" behind the PJL header, or
// std::string::npos.
size_t FindRasterStart(const std::string& job);

// A page as libcups reads it: its header and pixels.
struct CupsPage {
  cups_page_header2_t header;
  Image image;
};

// Decodes the raster of a job with libcups, from the sync word on.
std::vector<CupsPage> DecodeWithCups(const std::string& job);

// Where the sources of the project are (the sample model, the document).
std::string SourceDir();

}  // namespace qvtest
