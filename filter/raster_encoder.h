// The raster of one PWG page: the lines of the band sent in order (turned
// a quarter and a half turn where the paper and the duplex side ask for
// it, in gray for monochrome jobs), compressed, and gathered into groups
// of equal lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "band_buffer.h"
#include "printer_ops.h"

// State of the line compressor for one page.
struct LineEncoder {
  uint32_t nLineBytes;                            // bytes of one uncompressed line
  int32_t nLineRepeat;                            // the first output byte is (nLineRepeat - 1) mod 256
  uint32_t nBytesPerPixel;                        // 3 for RGB lines, 1 for gray lines
  std::unique_ptr<uint8_t, FreeDeleter> pOutput;  // the last compressed line
  uint64_t nOutputSize;                           // capacity of pOutput
  std::vector<uint64_t> aNeighbours;              // the compressor's working memory
};

// Writes the page in the band as raster lines, asking the band for rows
// that a page sent while it is read does not hold yet.  Always returns 0;
// a failed write ends the page's output.
int16_t PwgWriteRaster(const JobSettings* pJobSettings, JobState* pJobState);

// Compresses the nLineBytes bytes at pLine into pEncoder->pOutput.  Returns
// the bytes produced (at least 1), or -1 when no output buffer can be had.
int64_t CompressLine(LineEncoder* pEncoder, const uint8_t* pLine);

// Converts nPixels RGB pixels to 8-bit gray: B*0.11 + G*0.59, then + R*0.3,
// in double, truncated.  0 or fewer pixels convert nothing.
void RgbToGray(uint8_t* pGray, const uint8_t* pRgb, int16_t nPixels);

// The same conversion for a line of any length.
void RgbLineToGray(uint8_t* pGray, const uint8_t* pRgb, size_t nPixels);
