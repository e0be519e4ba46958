// The band buffer: the memory that holds one sheet's pixels while the
// printer operations run.  The driver opens a band for every sheet and
// closes it after the raster; the memory behind it is kept from band to
// band for the whole job, because touching fresh page-sized memory costs
// more than the work on the page: every band of a job has the same size,
// so it is obtained once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

// Frees memory obtained with malloc/realloc/posix_memalign.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

struct BandBuffer {
  std::unique_ptr<uint8_t, FreeDeleter> pMemory;  // kept for the job
  uint64_t nCapacity = 0;                         // its size
  uint64_t nSize = 0;                             // the open band's bytes, or 0
  size_t nRows = 0;                               // the open band's rows
  bool bOpen = false;
};

// Opens a band of nBytesPerLine * nRows bytes.  Its bytes are not cleared
// (they may hold the previous sheet's pixels): the operations fill the
// whole band from the page source.  Returns 0, or 1 after printing why not.
int AllocBandBuffer(BandBuffer& band, uint64_t nBytesPerLine, int nRows);

// Closes the band; the memory stays for the next one.  Does nothing when no
// band is open.
void FreeBandBuffer(BandBuffer& band);

// Gives the memory back (at the end of the job).
void ReleaseBandMemory(BandBuffer& band);

// The open band's bytes; empty when none is open.
std::span<uint8_t> BandBytes(const BandBuffer& band);
