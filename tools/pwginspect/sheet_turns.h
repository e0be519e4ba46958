// The pages as the printed sheets show them.  The filter sends some pages
// turned: a quarter turn for the paper sizes it feeds short edge first, a
// half turn for two envelope sizes and for the back sides of duplex jobs
// bound on the long edge.  This works out from the job which turns a page
// was sent with, and turns it back upright.
#pragma once

#include <string>
#include <vector>

#include "pjl_reader.h"
#include "pwg_header.h"
#include "raster_decoder.h"

// The edge duplex sheets are bound on.  The job does not record it (its
// PJL says only "DUPLEX=ON"); the user names it.
enum class Binding { kLongEdge, kShortEdge };

// What the PJL job header says about the turns of every page.
struct JobTurns {
  bool bQuarterTurnPaper = false;  // a paper the filter feeds turned a quarter
  bool bHalfTurnPaper = false;     // a paper the filter sends in a half turn
  bool bDuplex = false;            // "@PJL SET DUPLEX=ON"
};

// Reads the paper and duplex commands of the job header.
JobTurns TurnsOfJob(const std::vector<PjlItem>& header);

// The turns one page was sent with.
struct PageTurns {
  bool bQuarter = false;
  bool bHalf = false;
};

// The turns of page nPage (1 for the job's first page header): the quarter
// turn when the paper is one the filter turns and the header's pixels lie
// across its page size (so a page of such a paper that was not turned is
// left alone); the half turn for the half-turn papers and, in duplex jobs
// bound on the long edge, for every even page.
PageTurns TurnsOfPage(const JobTurns& job, Binding binding, const PwgPageHeader& header, int nPage);

// The page turned back upright: the half turn undone, then the quarter
// turn (the filter turned a quarter clockwise, so this turns a quarter
// counter-clockwise).
DecodedPage UprightPage(const DecodedPage& page, PageTurns turns);

// A short text of what was undone, e.g. "quarter and half turn undone".
std::string DescribeTurns(PageTurns turns);
