// Pages and sheets last to first.
#include "page_order.h"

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
