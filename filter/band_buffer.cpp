#include "band_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>

namespace {

// Memory for a band.  Page-sized bands go on 2 MiB boundaries and ask for
// huge pages where the system has them: the quarter turn writes the page
// down its columns, one line (and with small pages one TLB entry) after
// the other.  Its bytes are left as they come; every band is filled.
void* AllocatePageMemory(uint64_t nSize) {
  constexpr size_t kHugePage = 2 * 1024 * 1024;
  if (nSize < kHugePage) return std::malloc(nSize ? nSize : 1);
  size_t nRounded = (static_cast<size_t>(nSize) + kHugePage - 1) / kHugePage * kHugePage;
  void* pMemory = nullptr;
  if (posix_memalign(&pMemory, kHugePage, nRounded) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(pMemory, nRounded, MADV_HUGEPAGE);  // a refusal changes nothing
#endif
  return pMemory;
}

}  // namespace

int AllocBandBuffer(BandBuffer& band, uint64_t nBytesPerLine, int nRows) {
  if (nBytesPerLine == 0) {
    std::fputs("Invalid Parameter(s).\n", stderr);
    return 1;
  }
  FreeBandBuffer(band);
  uint64_t nSize = 0;
  // Sizes that cannot be addressed (a negative width read from the paper
  // table gives a huge line) are refused like any failed allocation.
  bool bTooLarge = nRows < 0 || __builtin_mul_overflow(nBytesPerLine, static_cast<uint64_t>(nRows), &nSize) ||
                   nSize > static_cast<uint64_t>(PTRDIFF_MAX);
  if (!bTooLarge && (nSize > band.nCapacity || !band.pMemory)) {
    ReleaseBandMemory(band);
    void* pMemory = AllocatePageMemory(nSize);
    if (pMemory != nullptr) {
      band.pMemory.reset(static_cast<uint8_t*>(pMemory));
      band.nCapacity = nSize;
    }
  }
  if (bTooLarge || !band.pMemory) {
    std::fputs("ERROR: Insufficient memory!\n", stderr);
    return 1;
  }
  band.nSize = nSize;
  band.nRows = static_cast<size_t>(nRows);
  band.bOpen = true;
  return 0;
}

void FreeBandBuffer(BandBuffer& band) {
  band.bOpen = false;
  band.nSize = 0;
  band.nRows = 0;
}

void ReleaseBandMemory(BandBuffer& band) {
  FreeBandBuffer(band);
  band.pMemory.reset();
  band.nCapacity = 0;
}

std::span<uint8_t> BandBytes(const BandBuffer& band) {
  if (!band.bOpen) return {};
  return {band.pMemory.get(), static_cast<size_t>(band.nSize)};
}
