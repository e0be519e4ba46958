// Built with floating-point contraction off: the gray value must be the sum
// of exactly rounded products, added in this order, to match the printer's
// reference output bit for bit.
#include "raster_encoder.h"

void RgbToGray(uint8_t* pGray, const uint8_t* pRgb, int16_t nPixels) {
  for (int i = 0; i < nPixels; ++i, pRgb += 3) {
    double dGray = pRgb[2] * 0.11 + pRgb[1] * 0.59;
    dGray = dGray + pRgb[0] * 0.3;
    pGray[i] = static_cast<uint8_t>(dGray);
  }
}
