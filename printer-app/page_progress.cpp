// Pages of a printer job counted as they go to the device (page_progress.h).
#include "page_progress.h"

#include <string_view>

namespace {

// The first field of a PWG raster page header, with its terminating zero.
constexpr std::string_view kPageHeader{"PwgRaster\0", 10};

}  // namespace

int PageProgress::Feed(const char* pData, size_t nLength) {
  // The tail holds fewer bytes than a header, so no header is counted twice.
  std::string window = m_tail;
  window.append(pData, nLength);
  int nFound = 0;
  for (size_t nAt = window.find(kPageHeader); nAt != std::string::npos; nAt = window.find(kPageHeader, nAt + 1)) {
    ++nFound;
  }
  const size_t nKeep = kPageHeader.size() - 1;
  m_tail = window.size() > nKeep ? window.substr(window.size() - nKeep) : window;
  m_nPages += nFound;
  return nFound;
}
