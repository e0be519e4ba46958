// The 1796-byte PWG raster page header, and the blank-page test that drops
// entirely white pages when QVSkipBlank is ON.
#pragma once

#include <cstdint>

#include "printer_ops.h"

constexpr uint32_t kPwgHeaderSize = 1796;

// Writes the page header unless the page is blank; counts written headers
// in nPagesEmitted.  Always returns 0.
int16_t PwgStartPage(const JobSettings* pJobSettings, JobState* pJobState);

// 1 (and bSkipPage set) when QVSkipBlank is ON and every byte of the page
// in the band buffer is 0xFF; else 0 with bSkipPage cleared.
int IsBlankPage(const JobSettings* pJobSettings, JobState* pJobState);

// True when QVSkipBlank is ON: the blank test then needs the whole page
// before its header can be written.
bool IsBlankTestOn();

// End of a page: nothing to write.  Returns 0.
int16_t PwgEndPage(const JobSettings* pJobSettings, JobState* pJobState);

// True for the paper codes whose pages are sent turned a quarter turn.
bool IsQuarterTurnPaper(int16_t nPaperCode);
