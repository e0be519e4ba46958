// Turning pages: the quarter turn, made a strip of lines at a time so that
// no second page-sized buffer is needed, and the pixel reversal of single
// lines that, with the lines sent last to first, makes a half turn.
#pragma once

#include <cstddef>
#include <cstdint>

// Lines per strip of the quarter turn: the strip (a few hundred KiB for
// the tallest pages) stays in the cache while its lines are encoded.
constexpr size_t kTurnStripLines = 32;

// Writes nLines lines of the RGB page (nHeight lines of nWidth pixels)
// turned a quarter turn clockwise, starting with turned line nFirstLine,
// into pStrip, one line every nPitch bytes.  Turned line y is source column
// y read from the bottom line up.  With bReversed each line's pixels come
// in reverse order (source column y read from the top down), which is the
// turned line as a half turn sends it.  nPitch must be at least
// 3 * nHeight + 4: the copy writes up to 4 bytes behind each line.
void TurnStrip(const uint8_t* pPage, size_t nWidth, size_t nHeight, size_t nFirstLine, size_t nLines, bool bReversed,
               uint8_t* pStrip, size_t nPitch);

// Rows per chunk when a page is turned as it is read: a chunk of the widest
// rows stays in the cache while it is spread over the turned lines, and
// each turned line receives 3 * 64 bytes at a time, whole cache lines.
constexpr size_t kTurnChunkRows = 64;

// Puts nRows source rows (nWidth RGB pixels each, one after the other from
// pRows), which are rows nFirstRow on of a page of nHeight rows, into the
// turned page pTurned: nWidth lines of nHeight pixels, 3 * nHeight bytes
// each.  Turned line y is source column y from the bottom row up; with
// bReversed it is column nWidth - 1 - y from the top row down (the turned
// page in a half turn as well).  pRows must have 4 readable bytes behind
// its last row.
void TurnRowsIntoPage(uint8_t* pTurned, const uint8_t* pRows, size_t nWidth, size_t nHeight, size_t nFirstRow,
                      size_t nRows, bool bReversed);

// Columns per flag of NoteRepeatedColumns.
constexpr size_t kRepeatBlockColumns = 64;

// Clears the flags (one per kRepeatBlockColumns columns, as many as
// (nWidth + 62) / 64) of the blocks whose columns do not each equal the
// column to their right in all nRows rows at pRows.  Flags already clear
// are not checked again, so pages with few repeats cost little.
void NoteRepeatedColumns(const uint8_t* pRows, size_t nWidth, size_t nRows, uint8_t* pFlags);

// Copies the nPixels RGB pixels of pSrc to pDst in reverse order.
void ReverseRgbLine(uint8_t* pDst, const uint8_t* pSrc, size_t nPixels);
