// The page source: the one reader of a page's pixels.  For the first copy
// of a page it reads the input and copies what it reads into the temporary
// raster file (when the page has one); for later copies it reads that file
// back.  It hands out rows in page order, pads a page whose data ends early
// with white, reports the failed reads, and stops when a cancel arrives
// while it waits.  The printer operations ask it for rows; nothing else
// reads pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input_stream.h"
#include "temp_raster_file.h"
#include "termination.h"

// Why a page source stopped handing out rows before the page's end.
enum class PageStop {
  kNone,            // it did not stop
  kNoPixels,        // the input held not a single byte of the page
  kTempFileFailed,  // the temporary file could not be read back
  kCancelled,       // a cancel arrived while it waited
};

struct PageSource {
  InputStream* pInput = nullptr;    // the job's input
  TempRasterFile* pTemp = nullptr;  // the job's temporary file
  const CancelState* pCancel = nullptr;
  uint64_t nRowBytes = 0;      // bytes of one row
  size_t nRows = 0;            // rows of the page
  size_t nRowsRead = 0;        // rows handed out so far
  bool bFromTempFile = false;  // a later copy: rows come from the file
  bool bInputEnded = false;    // the input ended inside the page
  PageStop eStop = PageStop::kNone;
};

// Begins a copy of a page of nRows rows of nRowBytes bytes: the first copy
// (bFromTempFile false) reads the input, later copies the temporary file,
// which the driver has rewound.
void BeginPageCopy(PageSource& source, uint64_t nRowBytes, size_t nRows, bool bFromTempFile);

// Puts the page's next rows into pRows: nRows of them, or the rows the page
// has left when they are fewer.  Rows past the end of the input's data are
// white (0xFF in every byte).  Returns the rows put there; 0 when the page
// has no rows left or the source stopped (eStop says why, and its message,
// if it has one, is printed).  A temporary file that fails to take the rows
// is dropped with its message; the rows are handed out all the same.
size_t ReadPageRows(PageSource& source, uint8_t* pRows, size_t nRows);

// Reads the rows of the first copy that no one asked for (the raster of
// the page stopped early, or the page was dropped): the next page starts
// behind them, and later copies need them in the temporary file.  Does
// nothing for later copies or a stopped source.
void ReadRestOfPage(PageSource& source);
