// The working memory of the PWG raster operations, kept for the whole job
// in the job's working record and only ever grown: nothing is allocated
// per line, and page-sized memory is touched once per page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// How the band holds the page.  A page that is sent turned a quarter turn
// is turned while it is read (the input keeps flowing meanwhile) and held
// as its turned lines; every layout holds the same number of bytes, so
// that the blank test reads any of them alike.
enum class BandLayout {
  kRows,            // the rows as read, top to bottom
  kTurned,          // turned a quarter turn clockwise: nImageWidth lines of
                    // nImageHeight pixels, line y is column y from the bottom up
  kTurnedReversed,  // the same turned page in a half turn as well: line y is
                    // column nImageWidth - 1 - y from the top down
};

// How the current page was put into the band.
struct BandFill {
  BandLayout eLayout = BandLayout::kRows;
  bool bStreamed = false;  // the page is sent while it is read
  size_t nRowsReady = 0;   // rows of the band that hold their pixels
  // What the turned read learnt about columns that repeat: flag b set
  // means that in every row each pixel of columns 64 * b to 64 * b + 63
  // equals the pixel to its right (so the turned lines made of those
  // columns repeat their neighbours).  A clear flag tells nothing; empty
  // when the page was not turned as it was read.
  std::vector<uint8_t> aColumnRepeats;
  std::unique_ptr<uint8_t[]> pChunk;  // a chunk of rows on its way into the turned band
  uint64_t nChunkSize = 0;
};

// Buffers of the line encoder: two sent lines used in turn (the line sent
// before stays intact for the comparison with the next one), a reversed
// RGB line, the strip of the quarter turn, a copy of the last line of a
// strip that the next strip overwrites, and the neighbour bits of the
// compressor.
struct RasterWork {
  std::vector<uint8_t> aLine[2];
  std::vector<uint8_t> rgbLine;
  std::vector<uint8_t> strip;
  std::vector<uint8_t> carry;
  std::vector<uint64_t> aNeighbours;
};
