// The two checksums of a PNG file: CRC-32 over each chunk and Adler-32
// over the uncompressed image data of the zlib stream.
#pragma once

#include <cstdint>
#include <span>

// CRC-32 (polynomial 0xedb88320) of data, continued from nCrc (0 to start).
uint32_t Crc32(std::span<const uint8_t> data, uint32_t nCrc = 0);

// Adler-32 of data, continued from nAdler (1 to start).
uint32_t Adler32(std::span<const uint8_t> data, uint32_t nAdler = 1);
