// PackBits of single raster lines with pixel-sized units.  The scans for
// runs compare the line in 8-byte words rather than pixel by pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Compresses one line of nPixels pixels of kBytesPerPixel (1 or 3) bytes
// into pOut, without the line repeat byte: repeat runs of 2 to 128 equal
// pixels (count byte k - 1), literal runs of 1 to 128 pixels (count byte
// 1 - k).  A literal run stops before a pixel that equals its successor,
// except for the line's last pixel when there is room for it.  Returns the
// bytes written, at most 4/3 of the line's bytes plus 2.  pOut needs room
// for that and 32 bytes more, which the copy of literal runs may overwrite.
// Reads no byte outside the line.  aNeighbours is the compressor's working
// memory (the line's equal-neighbour bits), grown for longer lines only.
template <size_t kBytesPerPixel>
size_t PackLine(const uint8_t* pLine, size_t nPixels, uint8_t* pOut, std::vector<uint64_t>& aNeighbours);

extern template size_t PackLine<1>(const uint8_t*, size_t, uint8_t*, std::vector<uint64_t>&);
extern template size_t PackLine<3>(const uint8_t*, size_t, uint8_t*, std::vector<uint64_t>&);
