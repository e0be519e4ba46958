// Writing a decoded page as a PNG image.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The PNG file of an 8-bit image: nChannels 1 (gray) or 3 (RGB),
// nHeight lines of nWidth * nChannels bytes in pixels.
std::vector<uint8_t> EncodePng(uint32_t nWidth, uint32_t nHeight, uint32_t nChannels,
                               std::span<const uint8_t> pixels);

// Writes bytes to a new file at path (replacing one that is there).
// Returns 0, or -1 with a message in error.
int WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error);
