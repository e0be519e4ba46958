// The gray value is B*0.11 + G*0.59, then + R*0.3: each product rounded to
// double, the sums rounded to double in this order, truncated.  The three
// products come from tables that hold exactly those rounded products, so
// the additions below give the same bits as the formula, and no compiler
// contraction into fused multiply-adds can creep in.
#include <array>
#include <cstring>

#include "raster_encoder.h"

namespace {

template <int kWeightIndex>
constexpr std::array<double, 256> MakeProducts() {
  constexpr double kWeights[] = {0.3, 0.59, 0.11};  // red, green, blue
  std::array<double, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = i * kWeights[kWeightIndex];
  return table;
}

constexpr std::array<double, 256> kRed = MakeProducts<0>();
constexpr std::array<double, 256> kGreen = MakeProducts<1>();
constexpr std::array<double, 256> kBlue = MakeProducts<2>();

inline uint8_t GrayOf(uint8_t r, uint8_t g, uint8_t b) {
  double dGray = kBlue[b] + kGreen[g];
  dGray = dGray + kRed[r];
  return static_cast<uint8_t>(dGray);
}

}  // namespace

void RgbToGray(uint8_t* pGray, const uint8_t* pRgb, int16_t nPixels) {
  if (nPixels > 0) RgbLineToGray(pGray, pRgb, static_cast<size_t>(nPixels));
}

void RgbLineToGray(uint8_t* pGray, const uint8_t* pRgb, size_t nPixels) {
  // Pages have long stretches of one colour (paper, text, fills): a pixel
  // equal to the one before takes its gray value without a lookup.
  uint32_t nLast = 0xFFFFFFFF;  // no pixel has this value
  uint8_t nLastGray = 0;
  for (size_t i = 0; i < nPixels; ++i, pRgb += 3) {
    uint32_t nPixel = uint32_t(pRgb[0]) | uint32_t(pRgb[1]) << 8 | uint32_t(pRgb[2]) << 16;
    if (nPixel != nLast) {
      nLast = nPixel;
      nLastGray = GrayOf(pRgb[0], pRgb[1], pRgb[2]);
    }
    pGray[i] = nLastGray;
  }
}
