#include "band_fill.h"

#include <algorithm>
#include <new>

#include "band_buffer.h"
#include "page_header.h"
#include "page_source.h"
#include "page_turn.h"

namespace {

// The layout the raster wants: turned as it will send it when the band is
// the whole page of a paper that is sent turned a quarter turn (in a half
// turn too when the page header about to be written makes an even page of
// a long-edge duplex job), the rows as read otherwise.
BandLayout PlanBandLayout(const JobSettings& js, const JobState& st, size_t nRows) {
  if (!IsQuarterTurnPaper(js.nPaperCode) || js.nImageWidth <= 0 || nRows != static_cast<size_t>(js.nImageHeight) ||
      js.nBytesPerLine != static_cast<uint64_t>(js.nImageWidth) * 3)
    return BandLayout::kRows;
  // The page header of this page comes next and counts itself.
  bool bHalf = IsHalfTurnedPage(js, st.pWork->nPagesEmitted + 1);
  return bHalf ? BandLayout::kTurnedReversed : BandLayout::kTurned;
}

// True when the page can be sent while it is read: the band is the whole
// page, sent upright and line by line in reading order, no blank test
// needs the whole page before the page header, and the rows come from the
// input (the temporary file is read at once).
bool CanSendWhileReading(const JobSettings& js, const JobState& st, size_t nRows) {
  return !IsQuarterTurnPaper(js.nPaperCode) && nRows == static_cast<size_t>(js.nImageHeight) &&
         !IsHalfTurnedPage(js, st.pWork->nPagesEmitted + 1) && !IsBlankTestOn(js) && !st.pSource->bFromTempFile;
}

// Memory for the chunks of the turned read, kept for the job.  False when
// it cannot be had: the page is then read as rows.
bool EnsureChunkMemory(BandFill& fill, uint64_t nRowBytes) {
  uint64_t nSize = kTurnChunkRows * nRowBytes + 8;  // word reads past the last row
  if (fill.pChunk && fill.nChunkSize >= nSize) return true;
  fill.pChunk.reset(new (std::nothrow) uint8_t[nSize]);
  fill.nChunkSize = fill.pChunk ? nSize : 0;
  return fill.pChunk != nullptr;
}

// Reads the page a chunk of rows at a time, turning each chunk into the
// band as it arrives: the sender keeps filling the pipe while a chunk is
// turned.  Turned lines that repeat the line before are noted on the way,
// so that the raster need not compare them after the read.
bool FillTurned(const JobSettings& js, JobState& st, uint8_t* pBand) {
  BandFill& fill = st.pWork->fill;
  const size_t nWidth = static_cast<size_t>(js.nImageWidth);
  const size_t nHeight = static_cast<size_t>(js.nImageHeight);
  const bool bReversed = fill.eLayout == BandLayout::kTurnedReversed;
  uint8_t* pChunk = fill.pChunk.get();
  fill.aColumnRepeats.assign(nWidth > 1 ? (nWidth - 1 + kRepeatBlockColumns - 1) / kRepeatBlockColumns : 0, 1);
  for (size_t nRow = 0; nRow < nHeight; nRow += kTurnChunkRows) {
    const size_t nRows = ReadPageRows(*st.pSource, pChunk, kTurnChunkRows);
    if (nRows == 0) return false;
    NoteRepeatedColumns(pChunk, nWidth, nRows, fill.aColumnRepeats.data());
    TurnRowsIntoPage(pBand, pChunk, nWidth, nHeight, nRow, nRows, bReversed);
  }
  return true;
}

}  // namespace

bool FillBand(const JobSettings& js, JobState& st) {
  BandFill& fill = st.pWork->fill;
  BandBuffer& band = *st.pBand;
  fill.aColumnRepeats.clear();
  fill.bStreamed = false;
  fill.nRowsReady = 0;
  fill.eLayout = PlanBandLayout(js, st, band.nRows);
  if (fill.eLayout != BandLayout::kRows && !EnsureChunkMemory(fill, js.nBytesPerLine)) fill.eLayout = BandLayout::kRows;
  if (fill.eLayout != BandLayout::kRows) {
    if (!FillTurned(js, st, band.pMemory.get())) return false;
    fill.nRowsReady = band.nRows;
    return true;
  }
  // The page header goes out once the page has pixels: a page sent while
  // it is read starts with its first chunk.
  fill.bStreamed = CanSendWhileReading(js, st, band.nRows);
  size_t nFirst = band.nRows;
  if (fill.bStreamed) nFirst = std::max<size_t>(1, kStreamChunkBytes / js.nBytesPerLine);
  fill.nRowsReady = ReadPageRows(*st.pSource, band.pMemory.get(), nFirst);
  return fill.nRowsReady > 0;
}

size_t BandRowsReady(JobState& st, size_t nRows) {
  BandFill& fill = st.pWork->fill;
  if (!fill.bStreamed) return nRows;  // the whole page is in the band
  const BandBuffer& band = *st.pBand;
  const size_t nRowBytes = st.pSource->nRowBytes;
  const size_t nChunkRows = std::max<size_t>(1, kStreamChunkBytes / nRowBytes);
  nRows = std::min(nRows, band.nRows);
  while (fill.nRowsReady < nRows) {
    const size_t nWant = std::max(nRows, fill.nRowsReady + nChunkRows) - fill.nRowsReady;
    const size_t nRead = ReadPageRows(*st.pSource, band.pMemory.get() + fill.nRowsReady * nRowBytes, nWant);
    if (nRead == 0) break;
    fill.nRowsReady += nRead;
  }
  return fill.nRowsReady;
}
