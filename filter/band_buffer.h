// The driver's band buffer: the pixels of the band being printed.  A band
// begins with AllocBandBuffer and ends with FreeBandBuffer.  The memory
// behind it is kept from band to band for the whole job, because touching
// fresh page-sized memory costs more than the work on the page: every band
// of a job has the same size, so it is obtained once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Begins a band of nBytesPerLine * nRows bytes.  Its bytes are not cleared
// (they may hold the previous band's pixels): the driver fills the whole
// band, zeroing what a short read leaves.  Returns 0, or 1 after printing
// why not.
int AllocBandBuffer(uint64_t nBytesPerLine, int nRows);

// Ends the band; the memory stays for the next band.  Does nothing when no
// band is open.
void FreeBandBuffer();

// Gives the memory back (at the end of the job).
void ReleaseBandMemory();

// How the open band holds the page.  A page that is sent turned a quarter
// turn can be turned while it is read (the input keeps flowing meanwhile),
// and is then held as its turned lines; every layout holds the same number
// of bytes, so that the blank test reads any of them alike.
enum class BandLayout {
  kRows,            // the rows as read, top to bottom
  kTurned,          // turned a quarter turn clockwise: nImageWidth lines of
                    // nImageHeight pixels, line y is column y from the bottom up
  kTurnedReversed,  // the same turned page in a half turn as well: line y is
                    // column nImageWidth - 1 - y from the top down
};

// A band can be sent while it is still being read: the driver then fills
// its rows on demand.  The filler is asked to make the first nRows rows
// hold their pixels and returns how many rows do (fewer only when the
// band cannot be filled further: a cancel).  Without a filler (as when a
// band begins) every row holds its pixels.
using BandFiller = size_t (*)(size_t nRows);
void SetBandFiller(BandFiller pfnFill);

// Makes the first nRows rows of the open band hold their pixels; returns
// how many rows do, at least nRows unless the filling stopped.
size_t FillBandRows(size_t nRows);

// What is known, from reading the band, about columns that repeat: flag b
// set means that in every row each pixel of columns 64 * b to 64 * b + 63
// equals the pixel to its right (so the turned lines made of those columns
// repeat their neighbours).  A flag that is clear tells nothing.  Empty
// when a band begins.
std::vector<uint8_t>& BandColumnRepeats();

// The layout of the open band; kRows when a band begins.
BandLayout GetBandLayout();
void SetBandLayout(BandLayout layout);
