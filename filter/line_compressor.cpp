#include "line_compressor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster_encoder.h"

namespace {

constexpr size_t kMaxRun = 128;
constexpr size_t kMinOutputSize = 65536;

// The word helpers below serve the word-compare path, which SSE2 machines
// do not compile in.
[[maybe_unused]] inline uint64_t LoadWord(const uint8_t* p) {
  uint64_t nWord;
  std::memcpy(&nWord, p, 8);
  return nWord;
}

// Masks of the first and the second 3-byte pixel of a word, memory order.
constexpr bool kLittle = std::endian::native == std::endian::little;
[[maybe_unused]] constexpr uint64_t kFirstPixel = kLittle ? 0x0000000000FFFFFFull : 0xFFFFFF0000000000ull;
[[maybe_unused]] constexpr uint64_t kSecondPixel = kLittle ? 0x0000FFFFFF000000ull : 0x000000FFFFFF0000ull;

// 0x80 in every byte of nWord that is zero, 0 in every other byte.
[[maybe_unused]] inline uint64_t ZeroBytes(uint64_t nWord) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((nWord & kLow7) + kLow7) | nWord | kLow7);
}

inline uint64_t Bit(bool b, size_t nShift) { return static_cast<uint64_t>(b) << nShift; }

#if defined(__SSE2__)
// SSE2 is part of every x86-64 processor; other machines use the word
// compares below.

// Bit k (k from 0 to 15) set when byte k at p equals byte k + 1.  Reads
// 17 bytes.
inline uint64_t EqualBytes16(const uint8_t* p) {
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
}

// Bit k (k from 0 to 15) set when 3-byte pixel k at p equals pixel k + 1.
// Reads 51 bytes.  The byte compares give one bit a byte; a pixel is equal
// when its three bits are, and every third bit is then gathered.
inline uint64_t EqualPixels16(const uint8_t* p) {
  uint64_t m = 0;
  for (int n = 0; n < 3; ++n) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * n));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * n + 3));
    m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))) << (16 * n);
  }
  uint64_t x = m & (m >> 1) & (m >> 2) & 0x249249249249ull;  // bits 0, 3, 6, ..., 45
  x = (x | x >> 2) & 0x0C30C30C30C3ull;
  x = (x | x >> 4) & 0x00F00F00F00Full;
  x = (x | x >> 8) & 0x0000FF0000FFull;
  return (x | x >> 16) & 0xFFFFull;
}
#endif

// The line's neighbour bits: bit j (of word j / 64, from its least
// significant bit) tells whether pixel j equals pixel j + 1, for j from 0
// to nPixels - 2.  Made in one pass without branches; the runs are then
// found by scanning bits.  Fills aNeighbours for a line of nPixels (>= 1)
// pixels of kBpp bytes.
template <size_t kBpp>
void MarkEqualNeighbours(const uint8_t* p, size_t nPixels, std::vector<uint64_t>& aNeighbours) {
  const size_t nBytes = nPixels * kBpp;
  const size_t nPairs = nPixels - 1;  // bits to make
  if (aNeighbours.size() < nPixels / 64 + 2) aNeighbours.resize(nPixels / 64 + 2);
  uint64_t* const pBits = aNeighbours.data();
  size_t j = 0;
  // Whole words of 64 bits while every load stays inside the line.
  for (; j + 64 <= nPairs && (j + 64) * kBpp + 8 <= nBytes; j += 64) {
    uint64_t nBits = 0;
#if defined(__SSE2__)
    if constexpr (kBpp == 3) {
      for (size_t b = 0; b < 64; b += 16) nBits |= EqualPixels16(p + 3 * (j + b)) << b;
    } else {
      for (size_t b = 0; b < 64; b += 16) nBits |= EqualBytes16(p + j + b) << b;
    }
#else
    if constexpr (kBpp == 3) {
      for (size_t b = 0; b < 64; b += 2) {
        uint64_t x = LoadWord(p + 3 * (j + b)) ^ LoadWord(p + 3 * (j + b) + 3);
        nBits |= Bit((x & kFirstPixel) == 0, b) | Bit((x & kSecondPixel) == 0, b + 1);
      }
    } else {
      for (size_t b = 0; b < 64; b += 8) {
        uint64_t nZero = ZeroBytes(LoadWord(p + j + b) ^ LoadWord(p + j + b + 1));
        // Gather the 0x80 flags of the 8 bytes into 8 bits, memory order.
        for (size_t k = 0; k < 8; ++k) {
          size_t nByte = kLittle ? k : 7 - k;
          nBits |= Bit(((nZero >> (nByte * 8 + 7)) & 1) != 0, b + k);
        }
      }
    }
#endif
    pBits[j / 64] = nBits;
  }
  // The rest pixel by pixel.
  uint64_t nBits = 0;
  for (; j < nPairs; ++j) {
    nBits |= Bit(std::memcmp(p + j * kBpp, p + (j + 1) * kBpp, kBpp) == 0, j % 64);
    if (j % 64 == 63) {
      pBits[j / 64] = nBits;
      nBits = 0;
    }
  }
  pBits[j / 64] = nBits;
}

// The 64 neighbour bits from bit j on.  Bits from nPixels - 1 on are left
// from longer lines: the scans below never look at them.
// pBits is the vector's data, held in a local: stores of output bytes
// could otherwise alias the vector and force a reload for every run.
inline uint64_t BitsFrom(const uint64_t* pBits, size_t j) {
  size_t nWord = j / 64, nShift = j % 64;
  // (x << 1) << (63 - n) is x << (64 - n) without the undefined shift by 64.
  return (pBits[nWord] >> nShift) | ((pBits[nWord + 1] << 1) << (63 - nShift));
}

// First j in [j, nTo) whose bit is set, or nTo.
inline size_t NextSet(const uint64_t* pBits, size_t j, size_t nTo) {
  while (j < nTo) {
    uint64_t nBits = BitsFrom(pBits, j);
    if (nBits != 0) return std::min(nTo, j + static_cast<size_t>(std::countr_zero(nBits)));
    j += 64;
  }
  return nTo;
}

// First j in [j, nTo) whose bit is clear, or nTo.
inline size_t NextClear(const uint64_t* pBits, size_t j, size_t nTo) {
  while (j < nTo) {
    uint64_t nBits = ~BitsFrom(pBits, j);
    if (nBits != 0) return std::min(nTo, j + static_cast<size_t>(std::countr_zero(nBits)));
    j += 64;
  }
  return nTo;
}

// Copies the n bytes of a literal run in 32-byte blocks when the line has
// the bytes to read; the last block may write up to 31 bytes past the run
// into the output's spare room.
inline void CopyRun(uint8_t* pOut, const uint8_t* pSrc, size_t n, size_t nReadable) {
  if (n + 31 <= nReadable) {
    for (size_t c = 0; c < n; c += 32) {
      uint8_t aBlock[32];
      std::memcpy(aBlock, pSrc + c, 32);
      std::memcpy(pOut + c, aBlock, 32);
    }
  } else {
    std::memcpy(pOut, pSrc, n);
  }
}

}  // namespace

template <size_t kBpp>
size_t PackLine(const uint8_t* pLine, size_t nPixels, uint8_t* pOut, std::vector<uint64_t>& aNeighbours) {
  if (nPixels == 0) return 0;
  const size_t nBytes = nPixels * kBpp;
  MarkEqualNeighbours<kBpp>(pLine, nPixels, aNeighbours);
  const uint64_t* const pBits = aNeighbours.data();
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
    // Most runs end within the 64 bits at hand.
    const uint64_t nBits = BitsFrom(pBits, i);
    size_t k;
    if ((nBits & 1) != 0) {
      // A repeat run: pixel i and the pixels after it while each equals
      // its successor, at most 128.
      const size_t nLimit = std::min(nPixels - 1, i + kMaxRun - 1);
      size_t nOnes = static_cast<size_t>(std::countr_one(nBits));
      size_t nEnd = nOnes < 64 ? i + nOnes : NextClear(pBits, i + 64, nLimit);
      k = std::min(nEnd, nLimit) - i + 1;
      *o++ = static_cast<uint8_t>(k - 1);
      std::memcpy(o, pPixel, kBpp);
      o += kBpp;
    } else {
      // A literal run ends before the first pixel that equals its
      // successor, at 128 pixels, or at the last pixel, which it takes
      // when there is room.
      const size_t nTo = std::min(nPixels - 1, i + kMaxRun);
      uint64_t nAfter = nBits >> 1;  // bits of pixels i + 1 to i + 63
      size_t j = nAfter != 0 ? i + 1 + static_cast<size_t>(std::countr_zero(nAfter)) : NextSet(pBits, i + 64, nTo);
      j = std::min(j, nTo);
      k = j - i;
      if (j == nPixels - 1 && k < kMaxRun) ++k;
      *o++ = static_cast<uint8_t>(1 - k);
      CopyRun(o, pPixel, k * kBpp, nBytes - i * kBpp);
      o += k * kBpp;
      i += k;
      // A literal run mostly stops at a pixel that equals its successor:
      // the repeat run from there is made at once when it ends within the
      // bits at hand (otherwise the next round makes it).
      if (k < 64 && i < nPixels - 1 && ((nBits >> k) & 1) != 0) {
        size_t nOnes = static_cast<size_t>(std::countr_one(nBits >> k));
        if (nOnes < 64 - k) {
          const size_t nLimit = std::min(nPixels - 1, i + kMaxRun - 1);
          size_t r = std::min(i + nOnes, nLimit) - i + 1;
          *o++ = static_cast<uint8_t>(r - 1);
          std::memcpy(o, pLine + i * kBpp, kBpp);
          o += kBpp;
          i += r;
        }
      }
      continue;
    }
    i += k;
  }
  return static_cast<size_t>(o - pOut);
}

template size_t PackLine<1>(const uint8_t*, size_t, uint8_t*, std::vector<uint64_t>&);
template size_t PackLine<3>(const uint8_t*, size_t, uint8_t*, std::vector<uint64_t>&);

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
  size_t nPacked = pEncoder->nBytesPerPixel == 1 ? PackLine<1>(pLine, nPixels, pOut + 1, pEncoder->aNeighbours)
                                                 : PackLine<3>(pLine, nPixels, pOut + 1, pEncoder->aNeighbours);
  return static_cast<int64_t>(nPacked + 1);
}
