// Writing a decoded page as a PNG image, with libpng.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The PNG file of an 8-bit image: nChannels 1 (gray) or 3 (RGB),
// nHeight lines of nWidth * nChannels bytes in pixels.  Empty when libpng
// fails (it can only run out of memory here).
std::vector<uint8_t> EncodePng(uint32_t nWidth, uint32_t nHeight, uint32_t nChannels, std::span<const uint8_t> pixels);
