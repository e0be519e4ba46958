// CRC-32 and Adler-32.
#include "checksums.h"

#include <array>

namespace {

// The byte table of CRC-32, built at compile time.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t Crc32(std::span<const uint8_t> data, uint32_t nCrc) {
  uint32_t c = nCrc ^ 0xffffffffu;
  for (uint8_t b : data) c = kCrcTable[(c ^ b) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

uint32_t Adler32(std::span<const uint8_t> data, uint32_t nAdler) {
  constexpr uint32_t kBase = 65521;
  // 5552 bytes is the most that can be summed before the 32-bit sums
  // must be reduced.
  constexpr size_t kBlock = 5552;
  uint32_t a = nAdler & 0xffff;
  uint32_t b = nAdler >> 16;
  size_t i = 0;
  while (i < data.size()) {
    size_t nEnd = data.size() - i < kBlock ? data.size() : i + kBlock;
    for (; i < nEnd; ++i) {
      a += data[i];
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return (b << 16) | a;
}
