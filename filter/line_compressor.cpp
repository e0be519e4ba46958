#include "line_compressor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "raster_encoder.h"

namespace {

constexpr size_t kMaxRun = 128;
constexpr size_t kMinOutputSize = 65536;

inline uint64_t LoadWord(const uint8_t* p) {
  uint64_t nWord;
  std::memcpy(&nWord, p, 8);
  return nWord;
}

// Index, in memory order, of the first non-zero byte of a non-zero word.
inline size_t FirstNonZeroByte(uint64_t nWord) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<size_t>(std::countr_zero(nWord)) / 8;
  else
    return static_cast<size_t>(std::countl_zero(nWord)) / 8;
}

// Masks of the first and the second 3-byte pixel of a word, memory order.
constexpr bool kLittle = std::endian::native == std::endian::little;
constexpr uint64_t kFirstPixel = kLittle ? 0x0000000000FFFFFFull : 0xFFFFFF0000000000ull;
constexpr uint64_t kSecondPixel = kLittle ? 0x0000FFFFFF000000ull : 0x000000FFFFFF0000ull;

// 0x80 in every byte of nWord that is zero, 0 in every other byte.
inline uint64_t ZeroBytes(uint64_t nWord) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((nWord & kLow7) + kLow7) | nWord | kLow7);
}

inline bool PixelsEqual3(const uint8_t* p, size_t a, size_t b) {
  return std::memcmp(p + a * 3, p + b * 3, 3) == 0;
}

// First j in [j, nTo) whose pixel equals pixel j + 1, or nTo.  nTo is at
// most the index of the line's last pixel; nBytes is the line's size.
size_t FindEqualNeighbours3(const uint8_t* p, size_t j, size_t nTo, size_t nBytes) {
  // Four pixels a round: two words hold the differences of pixels j..j+3
  // with their successors (bytes 3j up to 3j + 16 are read).
  while (j + 4 <= nTo && 3 * j + 17 <= nBytes) {
    uint64_t x0 = LoadWord(p + 3 * j) ^ LoadWord(p + 3 * j + 3);
    uint64_t x1 = LoadWord(p + 3 * j + 6) ^ LoadWord(p + 3 * j + 9);
    bool e0 = (x0 & kFirstPixel) == 0, e1 = (x0 & kSecondPixel) == 0;
    bool e2 = (x1 & kFirstPixel) == 0, e3 = (x1 & kSecondPixel) == 0;
    if (e0 | e1 | e2 | e3) return j + (e0 ? 0 : e1 ? 1 : e2 ? 2 : 3);
    j += 4;
  }
  for (; j < nTo; ++j)
    if (PixelsEqual3(p, j, j + 1)) return j;
  return nTo;
}

size_t FindEqualNeighbours1(const uint8_t* p, size_t j, size_t nTo, size_t nBytes) {
  while (j + 8 <= nTo && j + 9 <= nBytes) {
    uint64_t nZero = ZeroBytes(LoadWord(p + j) ^ LoadWord(p + j + 1));
    if (nZero != 0) return j + FirstNonZeroByte(nZero);
    j += 8;
  }
  for (; j < nTo; ++j)
    if (p[j] == p[j + 1]) return j;
  return nTo;
}

// Number of pixels from pixel i on that equal pixel i, counting no pixel
// at or beyond nLimit.  All of them equal pixel i exactly when every byte
// equals the byte one pixel further on, so the scan compares the line
// with itself shifted by one pixel, a word at a time.
template <size_t kBpp>
size_t RunLength(const uint8_t* p, size_t i, size_t nLimit, size_t nBytes) {
  size_t m = i * kBpp;
  const size_t nEnd = (nLimit - 1) * kBpp;  // bytes compared: [i*kBpp, nEnd)
  while (m < nEnd && m + kBpp + 8 <= nBytes) {
    uint64_t nDiff = LoadWord(p + m) ^ LoadWord(p + m + kBpp);
    if (nDiff != 0) {
      m += FirstNonZeroByte(nDiff);
      return m >= nEnd ? nLimit - i : m / kBpp - i + 1;
    }
    m += 8;
  }
  while (m < nEnd && p[m] == p[m + kBpp]) ++m;
  return m >= nEnd ? nLimit - i : m / kBpp - i + 1;
}

}  // namespace

template <size_t kBpp>
size_t PackLine(const uint8_t* pLine, size_t nPixels, uint8_t* pOut) {
  const size_t nBytes = nPixels * kBpp;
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
    if (std::memcmp(pPixel, pPixel + kBpp, kBpp) == 0) {
      size_t k = RunLength<kBpp>(pLine, i, std::min(nPixels, i + kMaxRun), nBytes);
      *o++ = static_cast<uint8_t>(k - 1);
      std::memcpy(o, pPixel, kBpp);
      o += kBpp;
      i += k;
    } else {
      // The run ends before the first pixel that equals its successor, at
      // 128 pixels, or at the last pixel, which it takes when there is room.
      size_t nTo = std::min(nPixels - 1, i + kMaxRun);
      size_t j = kBpp == 1 ? FindEqualNeighbours1(pLine, i + 1, nTo, nBytes)
                           : FindEqualNeighbours3(pLine, i + 1, nTo, nBytes);
      size_t k = j - i;
      if (j == nPixels - 1 && k < kMaxRun) ++k;
      *o++ = static_cast<uint8_t>(1 - k);
      std::memcpy(o, pPixel, k * kBpp);
      o += k * kBpp;
      i += k;
    }
  }
  return static_cast<size_t>(o - pOut);
}

template size_t PackLine<1>(const uint8_t*, size_t, uint8_t*);
template size_t PackLine<3>(const uint8_t*, size_t, uint8_t*);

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
