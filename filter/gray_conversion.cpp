// The gray value is B*0.11 + G*0.59, then + R*0.3: each product rounded to
// double, the sums rounded to double in this order, truncated.
//
// The exact value of that sum is v / 100 with v = 30R + 59G + 11B, a whole
// number.  Unless v is a multiple of 100, the exact value lies at least
// 0.01 away from the next whole number, far beyond the rounding error of
// three products and two sums below 256, so the truncated double equals
// v / 100 rounded down.  When v is a multiple of 100 the rounded sum can
// land just below the whole number, so those colours (one in a hundred)
// take the formula itself; white, the one such colour common on pages,
// gives 255 either way.  A test checks all 16.7 million colours.
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster_encoder.h"

namespace {

template <int kWeightIndex>
constexpr std::array<double, 256> MakeProducts() {
  constexpr double kWeights[] = {0.3, 0.59, 0.11};  // red, green, blue
  std::array<double, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = i * kWeights[kWeightIndex];
  return table;
}

// The rounded products, from tables, so that no compiler contraction into
// fused multiply-adds can creep in.
constexpr std::array<double, 256> kRed = MakeProducts<0>();
constexpr std::array<double, 256> kGreen = MakeProducts<1>();
constexpr std::array<double, 256> kBlue = MakeProducts<2>();

// The formula itself.
inline uint8_t GrayByFormula(const uint8_t* pRgb) {
  double dGray = kBlue[pRgb[2]] + kGreen[pRgb[1]];
  dGray = dGray + kRed[pRgb[0]];
  return static_cast<uint8_t>(dGray);
}

constexpr uint32_t kWhiteSum = 25500;  // v of white

// v / 100 for v up to 25500: (v * 5243) >> 19.
inline uint8_t GrayOf(const uint8_t* pRgb) {
  uint32_t v = 30u * pRgb[0] + 59u * pRgb[1] + 11u * pRgb[2];
  uint32_t q = (v * 5243u) >> 19;
  if (v == q * 100u && v != kWhiteSum) return GrayByFormula(pRgb);
  return static_cast<uint8_t>(q);
}

#if defined(__SSE2__)
// SSE2 is part of every x86-64 processor; other machines convert pixel by
// pixel.  32 pixels are split into their red, green and blue bytes, and v
// is made for 8 pixels at a time in 16-bit lanes.

inline __m128i WeightedSum(__m128i r, __m128i g, __m128i b) {
  return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(30)), _mm_mullo_epi16(g, _mm_set1_epi16(59))),
                       _mm_mullo_epi16(b, _mm_set1_epi16(11)));
}

// Lanes whose v is a multiple of 100 other than white's.
inline __m128i NeedsFormula(__m128i v, __m128i q) {
  __m128i whole = _mm_cmpeq_epi16(_mm_mullo_epi16(q, _mm_set1_epi16(100)), v);
  return _mm_andnot_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<int16_t>(kWhiteSum))), whole);
}

// v / 100 of the 16-bit lanes.
inline __m128i DivideBy100(__m128i v) { return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(5243)), 3); }

// Converts the 32 pixels (96 bytes) at pRgb.
inline void Gray32(uint8_t* pGray, const uint8_t* pRgb) {
  const __m128i kZero = _mm_setzero_si128();
  const __m128i kOnes = _mm_set1_epi8(-1);
  __m128i c[6];
  for (int k = 0; k < 6; ++k) c[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRgb + 16 * k));
  // White stretches (paper) are common: 32 white pixels in one compare.
  __m128i all =
      _mm_and_si128(_mm_and_si128(_mm_and_si128(c[0], c[1]), _mm_and_si128(c[2], c[3])), _mm_and_si128(c[4], c[5]));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, kOnes)) == 0xFFFF) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pGray), kOnes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pGray + 16), kOnes);
    return;
  }
  // Five rounds of interleaving the registers' halves leave the 96 bytes
  // sorted by colour: c[0], c[1] red, c[2], c[3] green, c[4], c[5] blue.
  for (int nRound = 0; nRound < 5; ++nRound) {
    __m128i o[6] = {_mm_unpacklo_epi8(c[0], c[3]), _mm_unpackhi_epi8(c[0], c[3]), _mm_unpacklo_epi8(c[1], c[4]),
                    _mm_unpackhi_epi8(c[1], c[4]), _mm_unpacklo_epi8(c[2], c[5]), _mm_unpackhi_epi8(c[2], c[5])};
    for (int k = 0; k < 6; ++k) c[k] = o[k];
  }
  for (int h = 0; h < 2; ++h) {
    const __m128i r = c[h], g = c[2 + h], b = c[4 + h];
    __m128i vLow = WeightedSum(_mm_unpacklo_epi8(r, kZero), _mm_unpacklo_epi8(g, kZero), _mm_unpacklo_epi8(b, kZero));
    __m128i vHigh = WeightedSum(_mm_unpackhi_epi8(r, kZero), _mm_unpackhi_epi8(g, kZero), _mm_unpackhi_epi8(b, kZero));
    __m128i qLow = DivideBy100(vLow), qHigh = DivideBy100(vHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pGray + 16 * h), _mm_packus_epi16(qLow, qHigh));
    unsigned nNeed =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(NeedsFormula(vLow, qLow), NeedsFormula(vHigh, qHigh))));
    for (; nNeed != 0; nNeed &= nNeed - 1) {
      int k = 16 * h + __builtin_ctz(nNeed);
      pGray[k] = GrayByFormula(pRgb + 3 * k);
    }
  }
}
#endif

}  // namespace

void RgbToGray(uint8_t* pGray, const uint8_t* pRgb, int16_t nPixels) {
  if (nPixels > 0) RgbLineToGray(pGray, pRgb, static_cast<size_t>(nPixels));
}

void RgbLineToGray(uint8_t* pGray, const uint8_t* pRgb, size_t nPixels) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 32 <= nPixels; i += 32) Gray32(pGray + i, pRgb + 3 * i);
#endif
  for (; i < nPixels; ++i) pGray[i] = GrayOf(pRgb + 3 * i);
}
