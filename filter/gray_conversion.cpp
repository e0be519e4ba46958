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
// pixel.  v is made for every byte position j of 16 pixels as
// 30 * byte j + 59 * byte j + 1 + 11 * byte j + 2 in 16-bit lanes; the
// positions 3k are the pixels.

inline __m128i WeightedSum(__m128i r, __m128i g, __m128i b) {
  return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(30)), _mm_mullo_epi16(g, _mm_set1_epi16(59))),
                       _mm_mullo_epi16(b, _mm_set1_epi16(11)));
}

// Lanes whose v is a multiple of 100 other than white's.
inline __m128i NeedsFormula(__m128i v, __m128i q) {
  __m128i whole = _mm_cmpeq_epi16(_mm_mullo_epi16(q, _mm_set1_epi16(100)), v);
  return _mm_andnot_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<int16_t>(kWhiteSum))), whole);
}

// Converts 16 pixels at pRgb, reading 50 bytes.
inline void Gray16(uint8_t* pGray, const uint8_t* pRgb) {
  const __m128i kZero = _mm_setzero_si128();
  const __m128i kOnes = _mm_set1_epi8(-1);
  // White stretches (paper) are common: 16 white pixels in one compare.
  __m128i all = _mm_and_si128(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pRgb)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRgb + 16))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRgb + 32)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, kOnes)) == 0xFFFF) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pGray), kOnes);
    return;
  }
  alignas(16) uint8_t aQuotient[48];  // v / 100 of every byte position
  uint64_t nFormula = 0;              // positions that need the formula
  for (int h = 0; h < 3; ++h) {
    const uint8_t* p = pRgb + 16 * h;
    __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    __m128i vLow = WeightedSum(_mm_unpacklo_epi8(a0, kZero), _mm_unpacklo_epi8(a1, kZero), _mm_unpacklo_epi8(a2, kZero));
    __m128i vHigh = WeightedSum(_mm_unpackhi_epi8(a0, kZero), _mm_unpackhi_epi8(a1, kZero), _mm_unpackhi_epi8(a2, kZero));
    __m128i qLow = _mm_srli_epi16(_mm_mulhi_epu16(vLow, _mm_set1_epi16(5243)), 3);
    __m128i qHigh = _mm_srli_epi16(_mm_mulhi_epu16(vHigh, _mm_set1_epi16(5243)), 3);
    __m128i need = _mm_packs_epi16(NeedsFormula(vLow, qLow), NeedsFormula(vHigh, qHigh));
    nFormula |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(need))) << (16 * h);
    _mm_store_si128(reinterpret_cast<__m128i*>(aQuotient + 16 * h), _mm_packus_epi16(qLow, qHigh));
  }
  for (int k = 0; k < 16; ++k) pGray[k] = aQuotient[3 * k];
  for (uint64_t x = nFormula & 0x249249249249ull; x != 0; x &= x - 1) {
    int nPos = __builtin_ctzll(x);
    pGray[nPos / 3] = GrayByFormula(pRgb + nPos);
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
  // Blocks of 16 while the 50 bytes they read lie inside the line.
  for (; i + 17 <= nPixels; i += 16) Gray16(pGray + i, pRgb + 3 * i);
#endif
  for (; i < nPixels; ++i) pGray[i] = GrayOf(pRgb + 3 * i);
}
