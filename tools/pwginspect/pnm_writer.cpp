// Writing a decoded page as a netpbm image.
#include "pnm_writer.h"

#include <cstdio>

// The file is a short text header followed by the pixels exactly as given; 255 is the largest
// sample value, which makes each sample one byte.
std::vector<uint8_t> EncodePnm(uint32_t nWidth, uint32_t nHeight, uint32_t nChannels, std::span<const uint8_t> pixels) {
  char szHeader[64];
  int nLength =
      std::snprintf(szHeader, sizeof(szHeader), "%s\n%u %u\n255\n", nChannels == 1 ? "P5" : "P6", nWidth, nHeight);
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(nLength) + pixels.size());
  out.insert(out.end(), szHeader, szHeader + nLength);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}
