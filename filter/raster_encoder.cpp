#include "raster_encoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "band_fill.h"
#include "line_compressor.h"
#include "output_writer.h"
#include "page_header.h"
#include "page_turn.h"

namespace {

constexpr size_t kMaxGroupLines = 256;  // a count byte of 0xFF

void EnsureSize(std::vector<uint8_t>& buffer, size_t nSize) {
  if (buffer.size() < nSize) buffer.resize(nSize);
}

// The lines of one page on their way out.  Each line is known in two
// forms: its source line (the RGB pixels it comes from, before reversal or
// gray conversion) and its sent line (what is compressed).  Equal source
// lines give equal sent lines, so a line whose source equals the line
// before is counted into the open group without being converted or
// compressed.  The open group's compressed line is built straight in the
// output writer's buffer and handed to it when the group is complete.
struct LineSender {
  OutputWriter* pOutput = nullptr;     // where the groups go
  RasterWork* pWork = nullptr;         // line buffers and compressor memory
  size_t nSentBytes = 0;               // bytes of a sent line
  size_t nRawBytes = 0;                // bytes of a source line
  bool bGray = false;                  // sent lines are gray (1 byte a pixel)
  const uint8_t* pLastRaw = nullptr;   // the line before, its source
  const uint8_t* pLastSent = nullptr;  // the line before, as sent
  uint8_t* pGroup = nullptr;           // the open group, in the writer's buffer
  size_t nGroupLength = 0;             // its length, count byte included
  bool bOpen = false;                  // a group is open
  bool bFailed = false;                // a write failed: the page ends
};

// Hands the open group to the writer.
bool CloseGroup(LineSender& sender) {
  sender.bOpen = false;
  if (CommitOutput(*sender.pOutput, sender.nGroupLength) != 1) sender.bFailed = true;
  return !sender.bFailed;
}

// Opens a new group with the sent line pSent: compressed into the writer's
// buffer, count byte 0.
bool OpenGroup(LineSender& sender, const uint8_t* pSent) {
  uint8_t* pOut = ReserveOutput(*sender.pOutput, 2 * sender.nSentBytes + 64);
  if (pOut == nullptr) {
    sender.bFailed = true;
    return false;
  }
  pOut[0] = 0;
  std::vector<uint64_t>& aBits = sender.pWork->aNeighbours;
  size_t nPacked = sender.bGray ? PackLine<1>(pSent, sender.nSentBytes, pOut + 1, aBits)
                                : PackLine<3>(pSent, sender.nSentBytes / 3, pOut + 1, aBits);
  sender.pGroup = pOut;
  sender.nGroupLength = nPacked + 1;
  sender.bOpen = true;
  sender.pLastSent = pSent;
  return true;
}

// The next line equals the line before: one more line in the open group;
// a group of 256 lines is complete and the next line opens a new one.
bool RepeatLine(LineSender& sender) {
  if (!sender.bOpen) return OpenGroup(sender, sender.pLastSent);
  if (sender.pGroup[0] + 1u < kMaxGroupLines - 1) {
    ++sender.pGroup[0];
    return true;
  }
  sender.pGroup[0] = 0xFF;
  return CloseGroup(sender);
}

// The next line, from source line pRaw, differs from the source line
// before (or is the first).  MakeSent produces its sent line; a gray line can still
// equal the line before.
template <typename MakeSentFn>
bool NewLine(LineSender& sender, const uint8_t* pRaw, MakeSentFn makeSent) {
  if (sender.pLastRaw != nullptr && std::memcmp(pRaw, sender.pLastRaw, sender.nRawBytes) == 0) {
    sender.pLastRaw = pRaw;
    return RepeatLine(sender);
  }
  sender.pLastRaw = pRaw;
  const uint8_t* pSent = makeSent();
  if (sender.bGray && sender.bOpen && std::memcmp(pSent, sender.pLastSent, sender.nSentBytes) == 0) {
    sender.pLastSent = pSent;
    return RepeatLine(sender);
  }
  if (sender.bOpen && !CloseGroup(sender)) return false;
  return OpenGroup(sender, pSent);
}

// The sent line made from RGB line pRgb of nPixels pixels: reversed when asked,
// gray when asked.  Written to the line buffer not holding the last sent
// line; pRgb itself when it needs no change.
const uint8_t* MakeSentLine(const LineSender& sender, const uint8_t* pRgb, size_t nPixels, bool bReverse) {
  RasterWork& work = *sender.pWork;
  std::vector<uint8_t>& line = sender.pLastSent == work.aLine[0].data() ? work.aLine[1] : work.aLine[0];
  if (bReverse) {
    uint8_t* pTarget = sender.bGray ? work.rgbLine.data() : line.data();
    ReverseRgbLine(pTarget, pRgb, nPixels);
    pRgb = pTarget;
  }
  if (!sender.bGray) return pRgb;
  RgbLineToGray(line.data(), pRgb, nPixels);
  return line.data();
}

// A line kept as "the line before" that lies in the strip about to be
// refilled moves to the carry buffer.
void KeepOutOfStrip(RasterWork& work, const uint8_t*& pLine, size_t nBytes) {
  const uint8_t* pStrip = work.strip.data();
  if (pLine == nullptr || pLine < pStrip || pLine >= pStrip + work.strip.size()) return;
  std::memcpy(work.carry.data(), pLine, nBytes);
  pLine = work.carry.data();
}

// True when the nCount turned lines from nFirst on all equal the turned
// line sent before them: the one before nFirst, or in a half turn the one
// after the strip.  Turned lines are source columns, so the columns from
// that line's to the strip's far end must be equal in every row: each row
// is compared with itself shifted by one pixel.  Stops at the first row
// that differs.
bool StripRepeatsLastLine(const uint8_t* pPage, size_t nWidth, size_t nHeight, size_t nFirst, size_t nCount,
                          bool bHalf) {
  size_t nFrom = bHalf ? nFirst : nFirst - 1;  // first of the nCount + 1 columns
  if (!bHalf && nFirst == 0) return false;
  if (nFrom + nCount >= nWidth) return false;
  const uint8_t* pRow = pPage + nFrom * 3;
  for (size_t r = 0; r < nHeight; ++r, pRow += nWidth * 3)
    if (std::memcmp(pRow, pRow + 3, nCount * 3) != 0) return false;
  return true;
}

// Sends a page held as rows that is turned a quarter turn: strips of
// turned lines are made from the band and encoded before the next strip
// is made.
// In a half turn the strips run from the page's right edge (the last
// turned line) to its left, each holding its lines reversed.
bool SendQuarterTurned(LineSender& sender, const uint8_t* pPage, size_t nWidth, size_t nHeight, bool bHalf) {
  const size_t nLines = nWidth;    // turned lines
  const size_t nPixels = nHeight;  // pixels per turned line
  const size_t nPitch = nPixels * 3 + 8;
  RasterWork& work = *sender.pWork;
  EnsureSize(work.strip, nPitch * kTurnStripLines);
  for (size_t nDone = 0; nDone < nLines && !sender.bFailed; nDone += kTurnStripLines) {
    size_t nCount = std::min(kTurnStripLines, nLines - nDone);
    size_t nFirst = bHalf ? nLines - nDone - nCount : nDone;
    // Lines that all equal the line before (margins, blank areas): the
    // strip need not be made.
    if (sender.pLastSent != nullptr && StripRepeatsLastLine(pPage, nWidth, nHeight, nFirst, nCount, bHalf)) {
      for (size_t n = 0; n < nCount; ++n)
        if (!RepeatLine(sender)) return false;
      continue;
    }
    KeepOutOfStrip(work, sender.pLastRaw, sender.nRawBytes);
    if (!sender.bGray) sender.pLastSent = sender.pLastRaw;
    TurnStrip(pPage, nWidth, nHeight, nFirst, nCount, bHalf, work.strip.data(), nPitch);
    for (size_t n = 0; n < nCount; ++n) {
      const uint8_t* pRaw = work.strip.data() + (bHalf ? nCount - 1 - n : n) * nPitch;
      if (!NewLine(sender, pRaw, [&] { return MakeSentLine(sender, pRaw, nPixels, false); })) return false;
    }
  }
  return !sender.bFailed;
}

// Lines of a band turned while it was read that are known to equal their
// neighbours, from the column flags noted on the way (BandFill).
struct KnownRepeats {
  const uint8_t* pFlags = nullptr;  // one flag a block of columns; null: none known
  size_t nFlags = 0;
  size_t nColumns = 0;           // source columns, the turned lines
  bool bReversedLayout = false;  // the band is BandLayout::kTurnedReversed

  // True when turned lines l and l + 1 are known to be equal.
  bool Pair(size_t l) const {
    if (pFlags == nullptr) return false;
    size_t j = bReversedLayout ? nColumns - 2 - l : l;  // columns j and j + 1
    size_t b = j / kRepeatBlockColumns;
    return b < nFlags && pFlags[b] != 0;
  }
};

// Sends a page in its own orientation, or in a half turn: lines from the
// last to the first, each line's pixels reversed.  Lines that known tells
// equal to the line sent before are counted without a comparison.  A page
// sent while it is read gets its rows from the band as they arrive.
bool SendUpright(LineSender& sender, JobState& st, const uint8_t* pPage, size_t nWidth, size_t nHeight, bool bHalf,
                 const KnownRepeats& known = {}) {
  const size_t nRowBytes = nWidth * 3;
  size_t nReady = 0;  // rows known to hold their pixels (lines in order only)
  for (size_t q = 0; q < nHeight; ++q) {
    if (!bHalf && q >= nReady) {
      nReady = BandRowsReady(st, std::min(nHeight, q + 1));
      if (q >= nReady) return false;
    }
    const size_t nLine = bHalf ? nHeight - 1 - q : q;
    const uint8_t* pRaw = pPage + nLine * nRowBytes;
    if (q > 0 && sender.pLastRaw != nullptr && known.Pair(bHalf ? nLine : nLine - 1)) {
      sender.pLastRaw = pRaw;
      if (!RepeatLine(sender)) return false;
      continue;
    }
    if (!NewLine(sender, pRaw, [&] { return MakeSentLine(sender, pRaw, nWidth, bHalf); })) return false;
  }
  return true;
}

}  // namespace

// Sends the page as Q lines of P pixels: turned a quarter for the paper
// codes that need it, sent last line first with reversed pixels for the
// back sides of long-edge duplex jobs and for two envelope sizes, in gray
// for monochrome jobs.  The band is only read.
int16_t PwgWriteRaster(const JobSettings* pJobSettings, JobState* pJobState) {
  if (pJobState->bSkipPage) return 0;
  const JobSettings& js = *pJobSettings;
  if (js.nImageWidth <= 0 || js.nImageHeight <= 0) return 0;

  size_t nWidth = static_cast<size_t>(js.nImageWidth);
  size_t nHeight = static_cast<size_t>(js.nImageHeight);
  std::span<uint8_t> band = BandBytes(*pJobState->pBand);
  if (band.size() < nWidth * nHeight * 3) return 0;

  bool bQuarter = IsQuarterTurnPaper(js.nPaperCode);
  bool bHalf = IsHalfTurnedPage(js, pJobState->pWork->nPagesEmitted);
  size_t nPixels = bQuarter ? nHeight : nWidth;  // P
  RasterWork& work = pJobState->pWork->raster;
  const BandFill& fill = pJobState->pWork->fill;

  LineSender sender;
  sender.pOutput = pJobState->pOutput;
  sender.pWork = &work;
  sender.bGray = js.nColorMode == 0;
  sender.nRawBytes = nPixels * 3;
  sender.nSentBytes = sender.bGray ? nPixels : nPixels * 3;
  for (std::vector<uint8_t>& line : work.aLine) EnsureSize(line, nPixels * 3);
  EnsureSize(work.rgbLine, nPixels * 3);
  EnsureSize(work.carry, nPixels * 3);

  // A page turned while it was read is sent line by line; when the half
  // turn baked into it is not the one wanted, a half turn undoes it.  Only
  // pages sent upright in reading order are still being read (FillBand).
  const BandLayout layout = fill.eLayout;
  bool bSent;
  if (bQuarter && layout != BandLayout::kRows) {
    const std::vector<uint8_t>& aRepeats = fill.aColumnRepeats;
    KnownRepeats known{aRepeats.empty() ? nullptr : aRepeats.data(), aRepeats.size(), nWidth,
                       layout == BandLayout::kTurnedReversed};
    bSent = SendUpright(sender, *pJobState, band.data(), nHeight, nWidth,
                        bHalf != (layout == BandLayout::kTurnedReversed), known);
  } else if (bQuarter) {
    bSent = SendQuarterTurned(sender, band.data(), nWidth, nHeight, bHalf);
  } else {
    bSent = SendUpright(sender, *pJobState, band.data(), nWidth, nHeight, bHalf);
  }
  if (bSent && sender.bOpen) CloseGroup(sender);
  return 0;
}
