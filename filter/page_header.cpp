/*
 * Starts a page by filling the band, testing it for white, and building and sending the header.
 * The order matters: the blank test reads the band that FillBand filled, and a blank page must be
 * known before its header goes out. bSkipPage in the job state carries the result of that test
 * beyond this call, and nPagesEmitted counts the headers the writer took.
 */
#include "page_header.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "band_buffer.h"
#include "band_fill.h"
#include "output_writer.h"

namespace {

// Byte offsets of the PWG 5102.4 header fields that the filter sets.
constexpr size_t kOffPwgRaster = 0;
constexpr size_t kOffMediaType = 128;
constexpr size_t kOffResolutionX = 276;
constexpr size_t kOffResolutionY = 280;
constexpr size_t kOffPageSizeW = 352;
constexpr size_t kOffPageSizeH = 356;
constexpr size_t kOffWidth = 372;
constexpr size_t kOffHeight = 376;
constexpr size_t kOffBitsPerColor = 384;
constexpr size_t kOffBitsPerPixel = 388;
constexpr size_t kOffBytesPerLine = 392;
constexpr size_t kOffColorSpace = 400;
constexpr size_t kOffNumColors = 420;

constexpr uint32_t kColorSpaceSGray = 18;
constexpr uint32_t kColorSpaceSRgb = 19;
constexpr uint32_t kResolution = 300;

// Shifts make the result independent of the host's byte order: 300 is 0x012C and is stored as 00
// 00 01 2C.
void PutBigEndian(uint8_t* pHeader, size_t nOffset, uint32_t nValue) {
  pHeader[nOffset] = static_cast<uint8_t>(nValue >> 24);
  pHeader[nOffset + 1] = static_cast<uint8_t>(nValue >> 16);
  pHeader[nOffset + 2] = static_cast<uint8_t>(nValue >> 8);
  pHeader[nOffset + 3] = static_cast<uint8_t>(nValue);
}

// A 16-bit setting widened with its sign, stored as a 32-bit field.
uint32_t Widen(int16_t nValue) { return static_cast<uint32_t>(static_cast<int32_t>(nValue)); }

}  // namespace

bool IsQuarterTurnPaper(int16_t nPaperCode) {
  return nPaperCode == 1 || nPaperCode == 7 || nPaperCode == 9 || nPaperCode == 13;
}

// With nDuplex 2, pages 2 and 4 are turned and pages 1 and 3 are not; the two paper codes turn
// every page whatever the duplex setting.
bool IsHalfTurnedPage(const JobSettings& js, uint64_t nPageNumber) {
  return (js.nDuplex == 2 && (nPageNumber & 1) == 0) || js.nPaperCode == 73 || js.nPaperCode == 80;
}

bool IsBlankTestOn(const JobSettings& js) {
  return js.pszSkipBlank != nullptr && std::strcmp(js.pszSkipBlank, "ON") == 0;
}

int IsBlankPage(const JobSettings* pJobSettings, JobState* pJobState) {
  const char* pszSkip = pJobSettings->pszSkipBlank;
  if (pszSkip == nullptr) return 0;
  pJobState->bSkipPage = false;
  if (std::strcmp(pszSkip, "ON") != 0) return 0;

  uint64_t nPageSize =
      static_cast<uint64_t>(static_cast<int64_t>(pJobSettings->nImageHeight)) * pJobSettings->nBytesPerLine;
  std::span<uint8_t> band = BandBytes(*pJobState->pBand);
  // Limits the comparison to the bytes the band holds, so memcmp cannot run past its end.
  nPageSize = std::min<uint64_t>(nPageSize, band.size());
  // A page without bytes does not count as blank, so its header is still written.
  if (nPageSize == 0) return 0;

  // Compare in blocks against a white block; stops at the first non-white block.
  static const std::array<uint8_t, 4096> kWhite = [] {
    std::array<uint8_t, 4096> a{};
    a.fill(0xFF);
    return a;
  }();
  const uint8_t* p = band.data();
  for (uint64_t nLeft = nPageSize; nLeft > 0;) {
    // The last block may be short: 10000 bytes are compared as 4096, 4096 and 1808.
    size_t nBlock = static_cast<size_t>(std::min<uint64_t>(nLeft, kWhite.size()));
    if (std::memcmp(p, kWhite.data(), nBlock) != 0) return 0;
    p += nBlock;
    nLeft -= nBlock;
  }
  pJobState->bSkipPage = true;
  return 1;
}

int16_t PwgStartPage(const JobSettings* pJobSettings, JobState* pJobState) {
  if (!FillBand(*pJobSettings, *pJobState)) return 1;
  // A blank page also returns 0, so the return value alone does not tell whether a header was
  // written; bSkipPage does.
  if (IsBlankPage(pJobSettings, pJobState) == 1) return 0;

  const JobSettings& js = *pJobSettings;
  bool bTurned = IsQuarterTurnPaper(js.nPaperCode);
  // A quarter turn swaps the sides: an image of 2480 by 3508 pixels is announced as 3508 by 2480.
  // The page size in points below is not swapped.
  uint32_t nWidth = Widen(bTurned ? js.nImageHeight : js.nImageWidth);
  uint32_t nHeight = Widen(bTurned ? js.nImageWidth : js.nImageHeight);
  bool bGray = js.nColorMode == 0;

  // Starts zeroed, so fields not set below go out as zero.
  uint8_t aHeader[kPwgHeaderSize] = {};
  std::memcpy(aHeader + kOffPwgRaster, "PwgRaster", 9);
  std::memcpy(aHeader + kOffMediaType, "auto", 4);
  PutBigEndian(aHeader, kOffResolutionX, kResolution);
  PutBigEndian(aHeader, kOffResolutionY, kResolution);
  PutBigEndian(aHeader, kOffPageSizeW, Widen(js.nPaperWidthPt));
  PutBigEndian(aHeader, kOffPageSizeH, Widen(js.nPaperHeightPt));
  PutBigEndian(aHeader, kOffWidth, nWidth);
  PutBigEndian(aHeader, kOffHeight, nHeight);
  PutBigEndian(aHeader, kOffBitsPerColor, 8);
  PutBigEndian(aHeader, kOffBitsPerPixel, bGray ? 8 : 24);
  // Follows the width after the turn: 3508 pixels give 3508 bytes in gray and 10524 in RGB.
  PutBigEndian(aHeader, kOffBytesPerLine, bGray ? nWidth : 3 * nWidth);
  PutBigEndian(aHeader, kOffColorSpace, bGray ? kColorSpaceSGray : kColorSpaceSRgb);
  PutBigEndian(aHeader, kOffNumColors, bGray ? 1 : 3);

  // A header that was not taken leaves the count unchanged, yet the function still returns 0; a
  // write failure stays recorded in the writer.
  if (WriteOutput(*pJobState->pOutput, aHeader, kPwgHeaderSize) == 1) ++pJobState->pWork->nPagesEmitted;
  return 0;
}

int16_t PwgEndPage(const JobSettings* /*pJobSettings*/, JobState* /*pJobState*/) { return 0; }
