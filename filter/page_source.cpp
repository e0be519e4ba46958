#include "page_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The temporary file took fewer bytes than it was given: the page is
// printed once.
void SaveToTempFile(PageSource& source, const uint8_t* pData, size_t nSize) {
  TempRasterFile& temp = *source.pTemp;
  if (temp.nFd == -1 || WriteTempRows(temp, pData, nSize) == nSize) return;
  std::fputs(
      "ERROR: Writing raster data to temporary file failed,"
      "just ONE copy will be printed!\n",
      stderr);
  DropTempFile(temp);
}

// Fills pData with nSize bytes of the page from the input, white where the
// input has ended, and saves them to the temporary file.  bFirst: these are
// the page's first bytes.  False when the source stopped.
bool TakeFromInput(PageSource& source, uint8_t* pData, size_t nSize, bool bFirst) {
  size_t nRead = source.bInputEnded ? 0 : InputRead(*source.pInput, pData, nSize);
  // A cancel that arrived while waiting (even if the input ended at the
  // same moment) stops the page.
  if (source.pInput->bInterrupted || CancelPending(*source.pCancel)) {
    source.eStop = PageStop::kCancelled;
    return false;
  }
  if (bFirst && nRead == 0) {
    std::fputs("ERROR:   Reading pixels failed\n", stderr);
    source.eStop = PageStop::kNoPixels;
    return false;
  }
  if (nRead < nSize) {
    // A renderer that died in the middle of a page: the rest of the sheet
    // stays paper-white rather than solid black.
    std::memset(pData + nRead, 0xFF, nSize - nRead);
    source.bInputEnded = true;
  }
  SaveToTempFile(source, pData, nSize);
  return true;
}

bool TakeFromTempFile(PageSource& source, uint8_t* pData, size_t nSize) {
  switch (ReadTempRows(*source.pTemp, pData, nSize, *source.pCancel)) {
    case TempReadResult::kOk:
      return true;
    case TempReadResult::kCancelled:
      source.eStop = PageStop::kCancelled;
      return false;
    case TempReadResult::kFailed:
      break;
  }
  std::fputs("ERROR: Reading raster data from temporary file failed!\n", stderr);
  source.eStop = PageStop::kTempFileFailed;
  return false;
}

}  // namespace

void BeginPageCopy(PageSource& source, uint64_t nRowBytes, size_t nRows, bool bFromTempFile) {
  source.nRowBytes = nRowBytes;
  source.nRows = nRows;
  source.nRowsRead = 0;
  source.bFromTempFile = bFromTempFile;
  source.bInputEnded = false;
  source.eStop = PageStop::kNone;
}

size_t ReadPageRows(PageSource& source, uint8_t* pRows, size_t nRows) {
  if (source.eStop != PageStop::kNone) return 0;
  nRows = std::min(nRows, source.nRows - source.nRowsRead);
  if (nRows == 0) return 0;
  const size_t nSize = nRows * source.nRowBytes;
  bool bRead = source.bFromTempFile ? TakeFromTempFile(source, pRows, nSize)
                                    : TakeFromInput(source, pRows, nSize, source.nRowsRead == 0);
  if (!bRead) return 0;
  source.nRowsRead += nRows;
  return nRows;
}

void ReadRestOfPage(PageSource& source) {
  if (source.bFromTempFile || source.eStop != PageStop::kNone) return;
  uint8_t aScratch[16384];
  uint64_t nLeft = (source.nRows - source.nRowsRead) * source.nRowBytes;
  for (bool bFirst = source.nRowsRead == 0; nLeft > 0; bFirst = false) {
    size_t nTake = static_cast<size_t>(std::min<uint64_t>(nLeft, sizeof aScratch));
    if (!TakeFromInput(source, aScratch, nTake, bFirst)) return;
    nLeft -= nTake;
  }
  source.nRowsRead = source.nRows;
}
