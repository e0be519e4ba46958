#include "band_buffer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "printer_ops.h"
#include "raster_encoder.h"

namespace {

std::unique_ptr<uint8_t, FreeDeleter> g_pBandBuffer;
uint64_t g_nBandSize = 0;

}  // namespace

std::span<uint8_t> GetBandBuffer() {
  if (!g_pBandBuffer) return {};
  return {g_pBandBuffer.get(), static_cast<size_t>(g_nBandSize)};
}

int AllocBandBuffer(uint64_t nBytesPerLine, int nRows) {
  if (nBytesPerLine == 0) {
    std::fputs("Invalid Parameter(s).\n", stderr);
    return 1;
  }
  FreeBandBuffer();
  uint64_t nSize = 0;
  // Sizes that cannot be addressed (a negative width read from the paper
  // table gives a huge line) are refused like any failed allocation.
  bool bTooLarge = nRows < 0 || __builtin_mul_overflow(nBytesPerLine, static_cast<uint64_t>(nRows), &nSize) ||
                   nSize > static_cast<uint64_t>(PTRDIFF_MAX);
  void* pBuffer = bTooLarge ? nullptr : std::calloc(nSize ? nSize : 1, 1);
  if (pBuffer == nullptr) {
    std::fputs("ERROR: Insufficient memory!\n", stderr);
    return 1;
  }
  g_pBandBuffer.reset(static_cast<uint8_t*>(pBuffer));
  g_nBandSize = nSize;
  return 0;
}

void FreeBandBuffer() {
  g_pBandBuffer.reset();
  g_nBandSize = 0;
}
