#include "band_buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>

#include "printer_ops.h"
#include "raster_encoder.h"

namespace {

std::unique_ptr<uint8_t, FreeDeleter> g_pBandMemory;  // kept for the job
uint64_t g_nCapacity = 0;                             // its size
uint64_t g_nBandSize = 0;                             // the open band, or 0
bool g_bBandOpen = false;
BandLayout g_Layout = BandLayout::kRows;
BandFiller g_pfnFill = nullptr;
std::vector<uint8_t> g_aColumnRepeats;

// Memory for a band.  Page-sized bands go on 2 MiB boundaries and ask for
// huge pages where the system has them: the quarter turn reads the page
// down its columns, one row (and with small pages one TLB entry) after the
// other.  Its bytes are left as they come; the driver fills every band.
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

std::span<uint8_t> GetBandBuffer() {
  if (!g_bBandOpen) return {};
  return {g_pBandMemory.get(), static_cast<size_t>(g_nBandSize)};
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
  if (!bTooLarge && (nSize > g_nCapacity || !g_pBandMemory)) {
    ReleaseBandMemory();
    void* pMemory = AllocatePageMemory(nSize);
    if (pMemory != nullptr) {
      g_pBandMemory.reset(static_cast<uint8_t*>(pMemory));
      g_nCapacity = nSize;
    }
  }
  if (bTooLarge || !g_pBandMemory) {
    std::fputs("ERROR: Insufficient memory!\n", stderr);
    return 1;
  }
  g_nBandSize = nSize;
  g_bBandOpen = true;
  g_Layout = BandLayout::kRows;
  g_pfnFill = nullptr;
  g_aColumnRepeats.clear();
  return 0;
}

void FreeBandBuffer() {
  g_bBandOpen = false;
  g_pfnFill = nullptr;
  g_nBandSize = 0;
}

void ReleaseBandMemory() {
  FreeBandBuffer();
  g_pBandMemory.reset();
  g_nCapacity = 0;
}

BandLayout GetBandLayout() { return g_Layout; }

void SetBandLayout(BandLayout layout) { g_Layout = layout; }

void SetBandFiller(BandFiller pfnFill) { g_pfnFill = pfnFill; }

size_t FillBandRows(size_t nRows) { return g_pfnFill ? g_pfnFill(nRows) : nRows; }

std::vector<uint8_t>& BandColumnRepeats() { return g_aColumnRepeats; }
