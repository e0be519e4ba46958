// Tables and pixel loop of the image settings.
#include "page_adjust.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The settings' effect at the model's extremes: saturation moves by 0.8,
// Vivid strengthens contrast by 1.25 and saturation by 1.4, black
// enhancement takes channels up to 48, toner save keeps 60% of the ink.
constexpr double kSaturationSpan = 0.8;
constexpr double kVividContrast = 1.25;
constexpr double kVividSaturation = 1.4;
constexpr int kNearBlack = 48;
constexpr int kTonerSaveInk = 154;  // 60% in 256ths

// Pixels looked at together for white; a block of white pixels stays white.
constexpr size_t kBlockPixels = 16;

// t = v / R, within -1 and 1.
double Strength(int nValue, int nRange) {
  if (nRange <= 0) nRange = 50;
  return std::clamp(static_cast<double>(nValue) / nRange, -1.0, 1.0);
}

using Curve = std::array<uint8_t, 256>;

Curve IdentityCurve() {
  Curve curve;
  for (int i = 0; i < 256; ++i) curve[i] = static_cast<uint8_t>(i);
  return curve;
}

// Puts every entry of curve through f, a function of [0, 1] onto itself.
template <typename F>
void Apply(Curve& curve, F f) {
  for (uint8_t& value : curve) {
    const double dOut = 255.0 * f(value / 255.0);
    value = static_cast<uint8_t>(std::clamp(std::lround(dOut), 0L, 255L));
  }
}

void ApplyGamma(Curve& curve, double dGamma) {
  Apply(curve, [dGamma](double x) { return std::pow(x, dGamma); });
}

void ApplySCurve(Curve& curve, double dA) {
  Apply(curve, [dA](double x) {
    const double dLow = std::pow(x, dA), dHigh = std::pow(1.0 - x, dA);
    return dLow / (dLow + dHigh);
  });
}

Curve TonerSaveCurve() {
  Curve curve;
  for (int i = 0; i < 256; ++i) curve[i] = static_cast<uint8_t>(255 - ((255 - i) * kTonerSaveInk + 128) / 256);
  return curve;
}

inline bool IsWhiteBlock(const uint8_t* p) {
  uint64_t aWords[kBlockPixels * 3 / 8];
  std::memcpy(aWords, p, sizeof aWords);
  uint64_t nAll = ~0ULL;
  for (uint64_t nWord : aWords) nAll &= nWord;
  return nAll == ~0ULL;
}

inline int Clamp255(int n) { return std::min(std::max(n, 0), 255); }

// What the pixel loop reads, in locals: stores of pixel bytes could alias
// the tables' fields, which the loop would then read again for every pixel.
struct PixelTables {
  const uint8_t* pRed;
  const uint8_t* pGreen;
  const uint8_t* pBlue;
  const uint8_t* pInk;
  int nSaturation;
};

// Steps 1 to 7 for one pixel; the pixel step's parts are chosen once per
// call of AdjustPixels, so that the loop has no branches of its own.
template <bool kPixelStep, bool kGray, bool kSaturate, bool kEnhanceBlack>
inline void AdjustPixel(const PixelTables t, uint8_t* p) {
  int nR = t.pRed[p[0]], nG = t.pGreen[p[1]], nB = t.pBlue[p[2]];
  if constexpr (kPixelStep) {
    const int nY = (77 * nR + 151 * nG + 28 * nB) >> 8;
    if constexpr (kGray) {
      nR = nG = nB = nY;
    } else if constexpr (kSaturate) {
      // Y + (c - Y) s, as c s + Y (1 - s) in 256ths.
      const int nYPart = nY * (256 - t.nSaturation) + 128;
      nR = Clamp255((nR * t.nSaturation + nYPart) >> 8);
      nG = Clamp255((nG * t.nSaturation + nYPart) >> 8);
      nB = Clamp255((nB * t.nSaturation + nYPart) >> 8);
    }
    if constexpr (kEnhanceBlack) {
      const int nKeep = std::max(std::max(nR, nG), nB) > kNearBlack ? -1 : 0;
      nR &= nKeep;
      nG &= nKeep;
      nB &= nKeep;
    }
    nR = t.pInk[nR];
    nG = t.pInk[nG];
    nB = t.pInk[nB];
  }
  p[0] = static_cast<uint8_t>(nR);
  p[1] = static_cast<uint8_t>(nG);
  p[2] = static_cast<uint8_t>(nB);
}

inline uint32_t PixelValue(const uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16); }

// The last pixel adjusted and what it became.  Fills, lines and text are
// runs of one colour, so a pixel like the one before it is only copied.
struct LastPixel {
  uint32_t nIn = ~0U;  // no pixel has this value
  uint8_t aOut[3] = {};
};

template <bool kPixelStep, bool kGray, bool kSaturate, bool kEnhanceBlack>
inline void AdjustOrRepeat(const PixelTables t, uint8_t* p, LastPixel& last) {
  const uint32_t nIn = PixelValue(p);
  if (nIn == last.nIn) {
    std::memcpy(p, last.aOut, 3);
    return;
  }
  AdjustPixel<kPixelStep, kGray, kSaturate, kEnhanceBlack>(t, p);
  last.nIn = nIn;
  std::memcpy(last.aOut, p, 3);
}

template <bool kPixelStep, bool kGray, bool kSaturate, bool kEnhanceBlack>
void AdjustRun(const PageAdjust& adjust, uint8_t* pPixels, size_t nPixels) {
  const PixelTables tables = {adjust.aCurve[0].data(), adjust.aCurve[1].data(), adjust.aCurve[2].data(),
                              adjust.aInk.data(), adjust.nSaturation};
  LastPixel last;
  size_t nPixel = 0;
  // Pages are mostly white paper: blocks of white pass untouched.
  for (; nPixel + kBlockPixels <= nPixels; nPixel += kBlockPixels) {
    uint8_t* pBlock = pPixels + nPixel * 3;
    if (IsWhiteBlock(pBlock)) continue;
    for (size_t k = 0; k < kBlockPixels; ++k) {
      AdjustOrRepeat<kPixelStep, kGray, kSaturate, kEnhanceBlack>(tables, pBlock + k * 3, last);
    }
  }
  for (; nPixel < nPixels; ++nPixel)
    AdjustOrRepeat<kPixelStep, kGray, kSaturate, kEnhanceBlack>(tables, pPixels + nPixel * 3, last);
}

template <bool kGray, bool kSaturate>
void AdjustWithPixelStep(const PageAdjust& adjust, uint8_t* pPixels, size_t nPixels) {
  if (adjust.bEnhanceBlack) {
    AdjustRun<true, kGray, kSaturate, true>(adjust, pPixels, nPixels);
  } else {
    AdjustRun<true, kGray, kSaturate, false>(adjust, pPixels, nPixels);
  }
}

}  // namespace

PageAdjust MakePageAdjust(const AdjustSettings& settings) {
  PageAdjust adjust;
  const double dBrightness = Strength(settings.nBrightness, settings.nBrightnessRange);
  const double dContrast = Strength(settings.nContrast, settings.nContrastRange);
  const double adKeys[3] = {Strength(settings.nRedKey, settings.nRedRange),
                            Strength(settings.nGreenKey, settings.nGreenRange),
                            Strength(settings.nBlueKey, settings.nBlueRange)};
  const double dSaturation = Strength(settings.nSaturation, settings.nSaturationRange);

  const double dA = std::exp2(dContrast) * (settings.bVivid ? kVividContrast : 1.0);
  const double dS = (1.0 + kSaturationSpan * dSaturation) * (settings.bVivid ? kVividSaturation : 1.0);
  adjust.nSaturation = static_cast<int>(std::lround(256.0 * dS));
  adjust.bGray = settings.bGray;
  adjust.bEnhanceBlack = settings.bEnhanceBlack;
  adjust.bPixelStep = adjust.nSaturation != 256 || adjust.bGray || adjust.bEnhanceBlack;
  adjust.aInk = settings.bTonerSave ? TonerSaveCurve() : IdentityCurve();

  for (int nChannel = 0; nChannel < 3; ++nChannel) {
    Curve curve = IdentityCurve();
    if (dBrightness != 0.0) ApplyGamma(curve, std::exp2(-dBrightness));
    if (dA != 1.0) ApplySCurve(curve, dA);
    if (adKeys[nChannel] != 0.0) ApplyGamma(curve, std::exp2(-adKeys[nChannel]));
    // Without a pixel step, toner save joins the channel's table.
    if (!adjust.bPixelStep) {
      for (uint8_t& value : curve) value = adjust.aInk[value];
    }
    adjust.aCurve[nChannel] = curve;
  }
  const Curve identity = IdentityCurve();
  adjust.bIdentity = !adjust.bPixelStep && adjust.aCurve[0] == identity && adjust.aCurve[1] == identity &&
                     adjust.aCurve[2] == identity;
  return adjust;
}

void AdjustPixels(const PageAdjust& adjust, uint8_t* pPixels, size_t nPixels) {
  if (adjust.bIdentity) return;
  if (!adjust.bPixelStep) {
    AdjustRun<false, false, false, false>(adjust, pPixels, nPixels);
  } else if (adjust.bGray) {
    AdjustWithPixelStep<true, false>(adjust, pPixels, nPixels);
  } else if (adjust.nSaturation != 256) {
    AdjustWithPixelStep<false, true>(adjust, pPixels, nPixels);
  } else {
    AdjustWithPixelStep<false, false>(adjust, pPixels, nPixels);
  }
}
