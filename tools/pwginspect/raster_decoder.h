// Decoding the compressed lines of one PWG raster page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "job_input.h"
#include "pwg_header.h"

// A decoded page: nHeight lines of nBytesPerLine bytes, top line first.
struct DecodedPage {
  uint32_t nWidth = 0;
  uint32_t nHeight = 0;
  uint32_t nBytesPerPixel = 0;
  size_t nBytesPerLine = 0;
  std::vector<uint8_t> pixels;
  size_t nGroups = 0;       // line groups read (each with its repeat count)
  uint32_t nLinesDone = 0;  // lines decoded whole so far
};

// Decodes the lines of a page whose checked header is given, from pos on.
// Each group is a line repeat byte (lines - 1) and one line in the PWG
// PackBits form: a byte n of 0 to 127 repeats the next pixel n + 1 times,
// 129 to 255 copies 257 - n pixels, 128 fills the rest of the line with
// white.  Returns true with pos after the page, or false with error at the
// offset of the offending byte.
bool DecodePwgRaster(std::span<const uint8_t> data, size_t& pos, const PwgPageHeader& header, DecodedPage& page,
                     InspectError& error);
