// Pages and sheets last to first, and sheets repeated.
#include "page_order.h"

// Builds page lists for printing last to first and for repeating sheets; two-sided sheets take two
// entries, with kPadPage for a missing back. Two-sided pages 1, 2, 3 give 3, pad, 1, 2: sheets are
// reversed, not their sides.
std::vector<int> ReversedPageOrder(const std::vector<int>& pages, bool bTwoSided) {
  std::vector<int> order;
  order.reserve(pages.size() + 1);
  if (!bTwoSided) {
    order.assign(pages.rbegin(), pages.rend());
    return order;
  }
  const size_t nSheets = (pages.size() + 1) / 2;
  for (size_t nSheet = nSheets; nSheet-- > 0;) {
    order.push_back(pages[nSheet * 2]);
    order.push_back(nSheet * 2 + 1 < pages.size() ? pages[nSheet * 2 + 1] : kPadPage);
  }
  return order;
}

std::vector<int> RepeatedSheets(const std::vector<int>& order, bool bTwoSided, int nCopies) {
  const size_t nSheetPages = bTwoSided ? 2 : 1;
  std::vector<int> sheets;
  // A negative count cast to size_t would ask for a huge reservation.
  sheets.reserve((order.size() + 1) * static_cast<size_t>(nCopies > 0 ? nCopies : 1));
  for (size_t nFirst = 0; nFirst < order.size(); nFirst += nSheetPages) {
    // Copies of a sheet stay together; a count of 0 or less gives an empty list.
    for (int nCopy = 0; nCopy < nCopies; ++nCopy) {
      sheets.push_back(order[nFirst]);
      if (bTwoSided) sheets.push_back(nFirst + 1 < order.size() ? order[nFirst + 1] : kPadPage);
    }
  }
  return sheets;
}
