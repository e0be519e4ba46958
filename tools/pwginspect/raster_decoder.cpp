// Decoding the compressed lines of one PWG raster page.
#include "raster_decoder.h"

#include <cstdio>
#include <cstring>

namespace {

// A message with numbers, for the error record.
template <typename... Args>
std::string Format(const char* pszFormat, Args... args) {
  // A message longer than the buffer is cut short, not overrun.
  char sz[200];
  std::snprintf(sz, sizeof(sz), pszFormat, args...);
  return sz;
}

// Decodes one line in PackBits form from pos into pLine.  Returns false
// with error filled when the line is cut off or a run passes its end.
bool DecodeLine(std::span<const uint8_t> data, size_t& pos, uint8_t* pLine, const DecodedPage& page, uint8_t nWhite,
                uint32_t nLineNumber, InspectError& error) {
  const size_t nPixelBytes = page.nBytesPerPixel;
  size_t nPixelsLeft = page.nWidth;
  uint8_t* pOut = pLine;
  while (nPixelsLeft > 0) {
    if (pos >= data.size()) {
      error = {pos,
               Format("the job ends inside line %u of the page (%zu of %u pixels decoded)", nLineNumber + 1,
                      page.nWidth - nPixelsLeft, page.nWidth),
               true};
      return false;
    }
    size_t nRunOffset = pos;
    uint8_t nCode = data[pos++];
    if (nCode == 128) {
      // Code 128 has no pixel data behind it, and it ends the line at once.
      std::memset(pOut, nWhite, nPixelsLeft * nPixelBytes);
      return true;
    }
    // Code 2 gives 3 pixels, all equal; code 254 also gives 3 pixels, each sent separately. The
    // count lies between 1 and 128, so each pass makes progress.
    size_t nCount = nCode < 128 ? size_t{nCode} + 1 : size_t{257} - nCode;
    // Tested before anything is written, as pOut has room for only nPixelsLeft pixels. Runs may
    // not continue into the next line.
    if (nCount > nPixelsLeft) {
      error = {nRunOffset, Format("a run of %zu pixels passes the end of line %u (%zu pixels left)", nCount,
                                  nLineNumber + 1, nPixelsLeft)};
      return false;
    }
    // For RGB, code 2 is followed by 3 bytes and code 254 by 9.
    size_t nNeeded = nCode < 128 ? nPixelBytes : nCount * nPixelBytes;
    if (data.size() - pos < nNeeded) {
      error = {pos, Format("the job ends inside a run of %zu pixels in line %u", nCount, nLineNumber + 1), true};
      return false;
    }
    if (nCode < 128) {
      for (size_t i = 0; i < nCount; ++i) std::memcpy(pOut + i * nPixelBytes, &data[pos], nPixelBytes);
    } else {
      std::memcpy(pOut, &data[pos], nNeeded);
    }
    pos += nNeeded;
    pOut += nCount * nPixelBytes;
    nPixelsLeft -= nCount;
  }
  return true;
}

}  // namespace

bool DecodePwgRaster(std::span<const uint8_t> data, size_t& pos, const PwgPageHeader& header, DecodedPage& page,
                     InspectError& error) {
  page.nWidth = header.nWidth;
  page.nHeight = header.nHeight;
  page.nBytesPerPixel = header.nNumColors;
  page.nBytesPerLine = header.nBytesPerLine;
  page.nGroups = 0;
  page.nLinesDone = 0;
  // Lines not reached before a fault stay zero. The size relies on CheckPwgHeader having limited
  // it.
  page.pixels.assign(page.nBytesPerLine * page.nHeight, 0);
  const uint8_t nWhite = IsAdditiveColorSpace(header.nColorSpace) ? 0xff : 0x00;

  uint32_t nLine = 0;
  while (nLine < page.nHeight) {
    if (pos >= data.size()) {
      error = {pos, Format("the job ends after line %u of %u of the page", nLine, page.nHeight), true};
      return false;
    }
    size_t nRepeatOffset = pos;
    // The stored byte is one less than the count, so 0 means a single line and 255 means 256
    // lines.
    uint32_t nRepeat = uint32_t{data[pos++]} + 1;
    // nLine is below nHeight here, so the subtraction cannot wrap; the test keeps the copies below
    // inside the pixels.
    if (nRepeat > page.nHeight - nLine) {
      error = {nRepeatOffset, Format("a group of %u lines passes the end of the page at line %u "
                                     "(%u lines left)",
                                     nRepeat, nLine + 1, page.nHeight - nLine)};
      return false;
    }
    uint8_t* pLine = page.pixels.data() + size_t{nLine} * page.nBytesPerLine;
    if (!DecodeLine(data, pos, pLine, page, nWhite, nLine, error)) return false;
    // Starts at 1 because the decoded line is itself the first of the group.
    for (uint32_t i = 1; i < nRepeat; ++i) {
      std::memcpy(pLine + i * page.nBytesPerLine, pLine, page.nBytesPerLine);
    }
    nLine += nRepeat;
    // Updated only after the whole group is in place, so after a fault it still counts complete
    // lines only.
    page.nLinesDone = nLine;
    ++page.nGroups;
  }
  return true;
}
