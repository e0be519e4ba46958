// The image settings of a job, applied to its page images (RGB, 8 bits a
// channel, as pwgfilter reads them) before they reach pwgfilter.
//
// Each numeric setting v acts through t = v / R, where R is the larger
// magnitude of the model's bounds for it (50 for the sample model's -50 to
// 50), so that the model's extremes are the formula's extremes (t = -1
// and 1).  The steps, in this order, for a channel value x = in / 255:
//
//   1. brightness       x^g with g = 2^-t        (t = 1: g = 0.5, lighter)
//   2. contrast         x^a / (x^a + (1-x)^a) with a = 2^t   (an S curve
//                       about the middle; t = 1: a = 2, more contrast)
//   3. red, green, blue keys   x^g on that channel alone, g = 2^-t
//   4. saturation       c' = Y + (c - Y) * s per channel, s = 1 + 0.8 t,
//                       Y = (77 R + 151 G + 28 B) / 256
//   5. gray printing    R = G = B = Y (colour inks, gray page)
//   6. black enhancement   a pixel whose three channels are all at most 48
//                          becomes pure black (0, 0, 0)
//   7. toner save       255 - (255 - in) * 0.6: 60% of the ink
//
// Colour matching Vivid multiplies a by 1.25 and s by 1.4.  Auto, Normal
// and None leave the page as rendered: the page images are sRGB, which the
// printer takes as they are, so there is nothing to match them to and the
// three render alike.
//
// Every step keeps white (255, 255, 255) white and, but for toner save,
// black black (the curves fix 0 and 1); each is the identity at 0 or OFF
// and monotonic in its value.  Steps 1 to 3 and 7 are per channel and run
// as one table per channel; 4 to 6 need the whole pixel and run in
// whole-number arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct AdjustSettings {
  int nBrightness = 0, nContrast = 0;  // current values
  int nRedKey = 0, nGreenKey = 0, nBlueKey = 0;
  int nSaturation = 0;
  int nBrightnessRange = 50, nContrastRange = 50;  // R of each: the larger
  int nRedRange = 50, nGreenRange = 50;            // magnitude of the
  int nBlueRange = 50, nSaturationRange = 50;      // model's two bounds
  bool bVivid = false;                             // colour matching Vivid
  bool bGray = false;                              // QVGray ON
  bool bEnhanceBlack = false;                      // QVEnhanceBlkPrt ON
  bool bTonerSave = false;                         // TonerSaveMode ON
};

// The tables of one job, made once.
struct PageAdjust {
  bool bIdentity = true;                             // every setting neutral: the pages pass unchanged
  bool bPixelStep = false;                           // steps 4 to 6 are needed
  std::array<std::array<uint8_t, 256>, 3> aCurve{};  // steps 1 to 3 (and 7 when there is no pixel step)
  int nSaturation = 256;                             // s in 256ths
  bool bGray = false;
  bool bEnhanceBlack = false;
  std::array<uint8_t, 256> aInk{};  // step 7, after the pixel step
};

// Makes the tables of the settings.
PageAdjust MakePageAdjust(const AdjustSettings& settings);

// Adjusts nPixels RGB pixels in place.
void AdjustPixels(const PageAdjust& adjust, uint8_t* pPixels, size_t nPixels);
