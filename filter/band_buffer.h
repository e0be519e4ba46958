// The driver's band buffer: the pixels of the band being printed, allocated
// afresh (zeroed) for every band and released after it.
#pragma once

#include <cstdint>

// Allocates nBytesPerLine * nRows zero bytes as the band buffer.  Returns 0,
// or 1 after printing why not.
int AllocBandBuffer(uint64_t nBytesPerLine, int nRows);

// Releases the band buffer; does nothing when there is none.
void FreeBandBuffer();
