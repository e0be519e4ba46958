#include "raster_encoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "output_writer.h"
#include "page_header.h"
#include "page_turn.h"

namespace {

// Line sizes the fixed work buffers are made for; longer lines grow them.
constexpr size_t kMaxStandardPixels = 7200;
constexpr size_t kMinOutputSize = 65536;
constexpr size_t kMaxRun = 128;

// Gray and reversed line buffers, kept for the whole run and only grown.
std::vector<uint8_t> g_GrayLine(kMaxStandardPixels);
std::vector<uint8_t> g_ReversedLine(kMaxStandardPixels * 3);

// PackBits with pixel-sized units: repeat runs of 2 to 128 equal pixels
// (count byte k - 1), literal runs of 1 to 128 pixels (count byte 1 - k).
// A literal run stops before a pixel that equals its successor, except for
// the line's last pixel when there is room for it.  Worst case 4 bytes per
// 3 pixels of 1 byte plus the repeat byte, so 2 * nLineBytes (at least 64
// KiB) always suffices.
template <size_t kBpp>
size_t PackLine(const uint8_t* pLine, size_t nPixels, uint8_t* pOut) {
  auto equal = [pLine](size_t a, size_t b) {
    return std::memcmp(pLine + a * kBpp, pLine + b * kBpp, kBpp) == 0;
  };
  uint8_t* o = pOut;
  size_t i = 0;
  while (i < nPixels) {
    const uint8_t* pPixel = pLine + i * kBpp;
    if (i == nPixels - 1) {
      *o++ = 0x00;
      std::memcpy(o, pPixel, kBpp);
      o += kBpp;
      break;
    }
    if (equal(i, i + 1)) {
      size_t k = 2;
      while (i + k < nPixels && k < kMaxRun && equal(i, i + k)) ++k;
      *o++ = static_cast<uint8_t>(k - 1);
      std::memcpy(o, pPixel, kBpp);
      o += kBpp;
      i += k;
    } else {
      size_t k = 1;
      size_t j = i + 1;
      while (j != nPixels - 1 && k < kMaxRun && !equal(j, j + 1)) {
        ++k;
        ++j;
      }
      if (j == nPixels - 1 && k < kMaxRun) ++k;
      *o++ = static_cast<uint8_t>(1 - k);
      std::memcpy(o, pPixel, k * kBpp);
      o += k * kBpp;
      i += k;
    }
  }
  return static_cast<size_t>(o - pOut);
}

// Groups of up to 256 equal lines: the pending compressed line carries the
// group's repeat count in its first byte.
struct PendingLine {
  std::vector<uint8_t> buffer;
  size_t nLength = 0;
  bool bOpen = false;
};

// Adds a compressed line to the pending group, writing groups that are
// complete.  Returns false when a write failed.
bool MergeLine(PendingLine& pending, const uint8_t* pLine, size_t nLength) {
  uint8_t* pHeld = pending.buffer.data();
  if (pending.bOpen && nLength == pending.nLength &&
      std::memcmp(pHeld + 1, pLine + 1, nLength - 1) == 0) {
    if (pHeld[0] != 0xFE) {
      ++pHeld[0];
      return true;
    }
    pHeld[0] = 0xFF;
    pending.bOpen = false;
    return WriteOutput(pHeld, static_cast<uint32_t>(pending.nLength)) == 1;
  }
  if (pending.bOpen && WriteOutput(pHeld, static_cast<uint32_t>(pending.nLength)) != 1)
    return false;
  std::memcpy(pHeld, pLine, nLength);
  pending.nLength = nLength;
  pending.bOpen = true;
  return true;
}

void EnsureSize(std::vector<uint8_t>& buffer, size_t nSize) {
  if (buffer.size() < nSize) buffer.resize(nSize);
}

}  // namespace

int64_t CompressLine(LineEncoder* pEncoder, const uint8_t* pLine) {
  uint32_t nNeeded = std::max<uint32_t>(kMinOutputSize, 2 * pEncoder->nLineBytes);
  if (nNeeded > pEncoder->nOutputSize) {
    void* pGrown = std::realloc(pEncoder->pOutput.get(), nNeeded);
    if (pGrown == nullptr) return -1;
    (void)pEncoder->pOutput.release();
    pEncoder->pOutput.reset(static_cast<uint8_t*>(pGrown));
    pEncoder->nOutputSize = nNeeded;
  }
  uint8_t* pOut = pEncoder->pOutput.get();
  pOut[0] = static_cast<uint8_t>((pEncoder->nLineRepeat - 1) & 0xFF);
  size_t nPixels = pEncoder->nBytesPerPixel ? pEncoder->nLineBytes / pEncoder->nBytesPerPixel : 0;
  size_t nPacked = pEncoder->nBytesPerPixel == 1 ? PackLine<1>(pLine, nPixels, pOut + 1)
                                                 : PackLine<3>(pLine, nPixels, pOut + 1);
  return static_cast<int64_t>(nPacked + 1);
}

// Sends the page as Q lines of P pixels: turned a quarter for the paper
// codes that need it, sent last line first with reversed pixels for the
// back sides of long-edge duplex jobs and for two envelope sizes, in gray
// for monochrome jobs.
int16_t PwgWriteRaster(const JobSettings* pJobSettings, JobState* pJobState) {
  if (pJobState->bSkipPage) return 0;
  const JobSettings& js = *pJobSettings;
  if (js.nImageWidth <= 0 || js.nImageHeight <= 0) return 0;

  size_t nWidth = static_cast<size_t>(js.nImageWidth);
  size_t nHeight = static_cast<size_t>(js.nImageHeight);
  std::span<uint8_t> band = GetBandBuffer();
  if (band.size() < nWidth * nHeight * 3) return 0;

  bool bQuarter = IsQuarterTurnPaper(js.nPaperCode);
  size_t nPixels = bQuarter ? nHeight : nWidth;  // P
  size_t nLines = bQuarter ? nWidth : nHeight;   // Q
  size_t nRgbBytes = nPixels * 3;

  // The turned page is encoded straight from the work buffer.  Without
  // memory for it the page goes out unturned, cut in the announced size.
  std::unique_ptr<uint8_t[]> pTurned;
  const uint8_t* pPage = band.data();
  if (bQuarter) {
    pTurned = TurnPageQuarter(band.data(), nWidth, nHeight);
    if (pTurned) pPage = pTurned.get();
  }

  bool bHalf = (js.nDuplex == 2 && (pJobState->pWork->nPagesEmitted & 1) == 0) ||
               js.nPaperCode == 73 || js.nPaperCode == 80;
  bool bGray = js.nColorMode == 0;

  LineEncoder encoder{};
  encoder.nBytesPerPixel = bGray ? 1 : 3;
  encoder.nLineBytes = static_cast<uint32_t>(bGray ? nPixels : nRgbBytes);

  EnsureSize(g_GrayLine, nPixels);
  EnsureSize(g_ReversedLine, nRgbBytes);
  PendingLine pending;
  pending.buffer.resize(std::max<size_t>(kMaxStandardPixels * 6, nRgbBytes * 2));

  for (size_t q = 0; q < nLines; ++q) {
    const uint8_t* pLine = pPage + (bHalf ? nLines - 1 - q : q) * nRgbBytes;
    if (bHalf) {
      ReverseRgbLine(g_ReversedLine.data(), pLine, nPixels);
      pLine = g_ReversedLine.data();
    }
    if (bGray) {
      RgbToGray(g_GrayLine.data(), pLine, static_cast<int16_t>(nPixels));
      pLine = g_GrayLine.data();
    }
    encoder.nLineRepeat = 1;
    int64_t nPacked = CompressLine(&encoder, pLine);
    if (nPacked < 0) return 0;  // no output buffer: the page ends here
    if (!MergeLine(pending, encoder.pOutput.get(), static_cast<size_t>(nPacked))) return 0;
  }
  if (pending.bOpen) WriteOutput(pending.buffer.data(), static_cast<uint32_t>(pending.nLength));
  return 0;
}
