#include "page_turn.h"

#include <algorithm>
#include <cstring>

namespace {

// A pixel copied as a 4-byte word: the fourth byte read belongs to the next
// pixel of the source, and the fourth byte written is overwritten by the
// next pixel of the destination (or lands in its slack).
inline void CopyPixelWord(uint8_t* pDst, const uint8_t* pSrc) {
  uint32_t nWord;
  std::memcpy(&nWord, pSrc, 4);
  std::memcpy(pDst, &nWord, 4);
}

// The strip copy for a fixed (kLines > 0) or a run-time number of lines.
// Destination position d walks each strip line front to back; the source
// row of d is nHeight - 1 - d (from the bottom up), or d when reversed.
// The strip's last column is copied with exact 3-byte moves, so no source
// byte beyond the strip's last pixel of a row is read.
template <size_t kLines>
void TurnStripLines(const uint8_t* pPage, size_t nWidth, size_t nHeight, size_t nFirstLine, size_t nRuntimeLines,
                    bool bReversed, uint8_t* pStrip, size_t nPitch) {
  const size_t nLines = kLines ? kLines : nRuntimeLines;
  const size_t nRowBytes = nWidth * 3;
  const uint8_t* pColumn = pPage + nFirstLine * 3;
  const ptrdiff_t nRowStep = bReversed ? ptrdiff_t(nRowBytes) : -ptrdiff_t(nRowBytes);
  const uint8_t* pRow = pColumn + (bReversed ? 0 : (nHeight - 1) * nRowBytes);
  for (size_t d = 0; d < nHeight; ++d, pRow += nRowStep) {
    uint8_t* pDst = pStrip + d * 3;
    for (size_t s = 0; s + 1 < nLines; ++s) CopyPixelWord(pDst + s * nPitch, pRow + s * 3);
    std::memcpy(pDst + (nLines - 1) * nPitch, pRow + (nLines - 1) * 3, 3);
  }
}

}  // namespace

void TurnStrip(const uint8_t* pPage, size_t nWidth, size_t nHeight, size_t nFirstLine, size_t nLines, bool bReversed,
               uint8_t* pStrip, size_t nPitch) {
  if (nLines == 0 || nHeight == 0) return;
  if (nLines == kTurnStripLines)
    TurnStripLines<kTurnStripLines>(pPage, nWidth, nHeight, nFirstLine, nLines, bReversed, pStrip, nPitch);
  else
    TurnStripLines<0>(pPage, nWidth, nHeight, nFirstLine, nLines, bReversed, pStrip, nPitch);
}

void TurnRowsIntoPage(uint8_t* pTurned, const uint8_t* pRows, size_t nWidth, size_t nHeight, size_t nFirstRow,
                      size_t nRows, bool bReversed) {
  if (nRows == 0 || nWidth == 0) return;
  const size_t nRowBytes = nWidth * 3;
  const size_t nLineBytes = nHeight * 3;
  // Every turned line gets the chunk's pixels of one column as one
  // contiguous stretch: in row order at nFirstRow when reversed, else in
  // reverse row order ending at nHeight - 1 - nFirstRow.
  const size_t nStart = bReversed ? nFirstRow : nHeight - nFirstRow - nRows;
  const uint8_t* pFirst = bReversed ? pRows : pRows + (nRows - 1) * nRowBytes;
  const ptrdiff_t nRowStep = bReversed ? ptrdiff_t(nRowBytes) : -ptrdiff_t(nRowBytes);
  for (size_t c = 0; c < nWidth; ++c) {
    size_t nLine = bReversed ? nWidth - 1 - c : c;
    uint8_t* pDst = pTurned + nLine * nLineBytes + nStart * 3;
    const uint8_t* pSrc = pFirst + c * 3;
    // Word copies but for the last pixel, which must not spill into the
    // next stretch of the line (or past the page).
    for (size_t i = 0; i + 1 < nRows; ++i, pSrc += nRowStep) CopyPixelWord(pDst + i * 3, pSrc);
    std::memcpy(pDst + (nRows - 1) * 3, pSrc, 3);
  }
}

void NoteRepeatedColumns(const uint8_t* pRows, size_t nWidth, size_t nRows, uint8_t* pFlags) {
  if (nWidth < 2) return;
  const size_t nPairs = nWidth - 1;  // column j against column j + 1
  const size_t nBlocks = (nPairs + kRepeatBlockColumns - 1) / kRepeatBlockColumns;
  size_t nSet = 0;
  for (size_t b = 0; b < nBlocks; ++b) nSet += pFlags[b];
  for (size_t r = 0; r < nRows && nSet > 0; ++r) {
    const uint8_t* pRow = pRows + r * nWidth * 3;
    for (size_t b = 0; b < nBlocks; ++b) {
      if (!pFlags[b]) continue;
      size_t nFirst = b * kRepeatBlockColumns;
      size_t nCount = std::min(kRepeatBlockColumns, nPairs - nFirst);
      if (std::memcmp(pRow + nFirst * 3, pRow + nFirst * 3 + 3, nCount * 3) != 0) {
        pFlags[b] = 0;
        --nSet;
      }
    }
  }
}

void ReverseRgbLine(uint8_t* pDst, const uint8_t* pSrc, size_t nPixels) {
  if (nPixels == 0) return;
  // The first and last pixels with exact moves, the others as words: no
  // byte outside either line is touched.
  const uint8_t* p = pSrc + (nPixels - 1) * 3;
  std::memcpy(pDst, p, 3);
  for (size_t i = 1; i + 1 < nPixels; ++i) CopyPixelWord(pDst + i * 3, p - i * 3);
  if (nPixels > 1) std::memcpy(pDst + (nPixels - 1) * 3, pSrc, 3);
}
