// A single page given to "submit -o page-ranges=N".
//
// PAPPL's submit sub-command reads page-ranges as FIRST[-LAST] and, when
// no "-" follows the number, sends the range FIRST to the end of the
// document, so "-o page-ranges=1" printed every page (none filed; the same
// up to 1.4.11).  A single number is that one page, as lp reads it; it is
// handed on as "N-N".
#pragma once

#include <string>

// The value of one "-o" argument with each "page-ranges=N" (one number,
// nothing after it) written as "page-ranges=N-N"; other options as they are.
std::string SinglePageRanges(const std::string& options);
