// The raster of one page as PWG raster lines: quarter and half turns, gray
// conversion, PackBits compression and line-repeat groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "band_buffer.h"
#include "printer_ops.h"

// Frees memory obtained with malloc/realloc.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// State of the line compressor for one page.
struct LineEncoder {
  uint32_t nLineBytes;       // bytes of one uncompressed line
  int32_t nLineRepeat;       // the first output byte is (nLineRepeat - 1) mod 256
  uint32_t nBytesPerPixel;   // 3 for RGB lines, 1 for gray lines
  std::unique_ptr<uint8_t, FreeDeleter> pOutput;  // the last compressed line
  uint64_t nOutputSize;      // capacity of pOutput
};

// Writes the page in the band buffer as raster lines.  Always returns 0;
// a failed write ends the page's output.
int16_t PwgWriteRaster(const JobSettings* pJobSettings, JobState* pJobState);

// The layout in which the driver fills a band of nRows rows: turned as
// the raster will send it when the band is the whole page of a paper that
// is sent turned a quarter turn (in a half turn too when the page header
// about to be written makes an even page of a long-edge duplex job), the
// rows as read otherwise.  The raster sends any layout right.
BandLayout PlanBandLayout(const JobSettings* pJobSettings, const JobState* pJobState, int nRows);

// True when a band of nRows rows can be sent while it is read: it is the
// whole page, sent upright and line by line in reading order, and no blank
// test needs the whole page before the page header.  The driver then fills
// the band through SetBandFiller.
bool CanSendWhileReading(const JobSettings* pJobSettings, const JobState* pJobState, int nRows);

// Compresses the nLineBytes bytes at pLine into pEncoder->pOutput.  Returns
// the bytes produced (at least 1), or -1 when no output buffer can be had.
int64_t CompressLine(LineEncoder* pEncoder, const uint8_t* pLine);

// Converts nPixels RGB pixels to 8-bit gray: B*0.11 + G*0.59, then + R*0.3,
// in double, truncated.  0 or fewer pixels convert nothing.
void RgbToGray(uint8_t* pGray, const uint8_t* pRgb, int16_t nPixels);

// The same conversion for a line of any length.
void RgbLineToGray(uint8_t* pGray, const uint8_t* pRgb, size_t nPixels);

