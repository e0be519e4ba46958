// Writing a decoded page as a netpbm image (PGM "P5" or PPM "P6").
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The PGM (nChannels 1) or PPM (nChannels 3) file of an 8-bit image.
std::vector<uint8_t> EncodePnm(uint32_t nWidth, uint32_t nHeight, uint32_t nChannels, std::span<const uint8_t> pixels);
