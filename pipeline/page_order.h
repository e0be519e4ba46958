// The order in which a job's pages go to the printer when the job asks for
// reverse order.
#pragma once

#include <cstddef>
#include <vector>

// Stands for a white page added to fill the back of the last sheet.
constexpr int kPadPage = -1;

// The pages given (their numbers, in the order read) last to first.  One
// sided, every page is a sheet.  Two sided, pages go in sheets of two from
// the first: the sheets are reversed, and each keeps its front and back in
// their place; with an odd number of pages the last sheet has no back, so
// it gets a white pad page for one (kPadPage) and then comes first.
std::vector<int> ReversedPageOrder(const std::vector<int>& pages, bool bTwoSided);

// Uncollated copies on two-sided paper: each sheet of the order (one page
// one-sided; two pages two-sided, a last page alone getting a kPadPage
// back) nCopies times in a row.
std::vector<int> RepeatedSheets(const std::vector<int>& order, bool bTwoSided, int nCopies);
