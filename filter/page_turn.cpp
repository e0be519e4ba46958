#include "page_turn.h"

#include <new>

std::unique_ptr<uint8_t[]> TurnPageQuarter(const uint8_t* pPage, size_t nWidth, size_t nHeight) {
  std::unique_ptr<uint8_t[]> pTurned(new (std::nothrow) uint8_t[nWidth * nHeight * 3]);
  if (!pTurned) return nullptr;
  // Source line r becomes pixel nHeight - 1 - r of every turned line.
  for (size_t r = 0; r < nHeight; ++r) {
    const uint8_t* pSrc = pPage + r * nWidth * 3;
    uint8_t* pDst = pTurned.get() + (nHeight - 1 - r) * 3;
    for (size_t y = 0; y < nWidth; ++y, pSrc += 3, pDst += nHeight * 3) {
      pDst[0] = pSrc[0];
      pDst[1] = pSrc[1];
      pDst[2] = pSrc[2];
    }
  }
  return pTurned;
}

void ReverseRgbLine(uint8_t* pDst, const uint8_t* pSrc, size_t nPixels) {
  const uint8_t* p = pSrc + nPixels * 3;
  for (size_t i = 0; i < nPixels; ++i, pDst += 3) {
    p -= 3;
    pDst[0] = p[0];
    pDst[1] = p[1];
    pDst[2] = p[2];
  }
}
