// A small zlib compressor for the PNG previews.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Compresses data into a zlib stream (RFC 1950): one deflate block
// (RFC 1951) with the fixed Huffman codes, holding literals and matches
// found through a hash of three bytes within the 32 KiB window.  Filtered
// image lines are mostly runs of zeros and repeats of the line above,
// which matches catch well; fixed codes keep the encoder short.
std::vector<uint8_t> ZlibCompress(std::span<const uint8_t> data);
