// The start of a PWG raster page: the page is read into the band, tested
// for a blank page when QVSkipBlank is ON, and its 1796-byte header is
// written unless it is blank.
#pragma once

#include <cstdint>

#include "printer_ops.h"

constexpr uint32_t kPwgHeaderSize = 1796;

// Reads the page from the page source into the band (FillBand), then writes
// the page header unless the page is blank; counts written headers in
// nPagesEmitted.  Returns 0, or 1 when the page source stopped before the
// page was in the band (nothing was written).
int16_t PwgStartPage(const JobSettings* pJobSettings, JobState* pJobState);

// 1 (and bSkipPage set) when QVSkipBlank is ON and every byte of the page
// in the band buffer is 0xFF; else 0 with bSkipPage cleared.
int IsBlankPage(const JobSettings* pJobSettings, JobState* pJobState);

// True when QVSkipBlank is ON: the blank test then needs the whole page
// before its header can be written.
bool IsBlankTestOn(const JobSettings& js);

// End of a page: nothing to write.  Returns 0.
int16_t PwgEndPage(const JobSettings* pJobSettings, JobState* pJobState);

// True for the paper codes whose pages are sent turned a quarter turn.
bool IsQuarterTurnPaper(int16_t nPaperCode);

// True when the page whose header is page header nPageNumber of the job
// (from 1) is sent in a half turn: the back sides of long-edge duplex
// jobs, and always for two envelope sizes.
bool IsHalfTurnedPage(const JobSettings& jobSettings, uint64_t nPageNumber);
