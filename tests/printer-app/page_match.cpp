/*
 * Compares decoded printer pages with expected pixels and builds those expected pages from a
 * reference rendering. FittedReference and CoveringReference each call RenderReference and copy
 * its rows into page images of the wanted size, one by padding, the other by cropping. NearPixels
 * then judges a decoded page against such bytes with a tolerance, while PixelAt reads a single
 * pixel for spot checks. Images hold three bytes per pixel with no row padding; decoded pages are
 * addressed by the row length in their header.
 */
#include "page_match.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace apptest {

::testing::AssertionResult NearPixels(const cupstest::DecodedPage& page, const std::string& expected, int nTolerance,
                                      double fMaxShare) {
  // Refusing empty input here also keeps the divisions by expected.size() below from dividing by
  // zero.
  if (page.pixels.size() != expected.size() || expected.empty()) {
    return ::testing::AssertionFailure() << "page has " << page.pixels.size() << " bytes, expected " << expected.size();
  }
  size_t nBeyond = 0, nFirst = 0;
  double fSum = 0;
  for (size_t k = 0; k < expected.size(); ++k) {
    // Without the casts, a signed char would make 0xff and 0x00 differ by 1 instead of 255.
    const int nDiff = std::abs(static_cast<unsigned char>(page.pixels[k]) - static_cast<unsigned char>(expected[k]));
    fSum += nDiff;
    // The counter moves only for bytes beyond the tolerance, so it is 0 just once and nFirst keeps
    // the first offset.
    if (nDiff > nTolerance && nBeyond++ == 0) nFirst = k;
  }
  const double fShare = static_cast<double>(nBeyond) / static_cast<double>(expected.size());
  ::testing::AssertionResult result =
      fShare <= fMaxShare ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
  result << fShare * 100 << "% of the bytes differ by more than " << nTolerance << " (at most " << fMaxShare * 100
         << "% allowed), mean difference " << fSum / static_cast<double>(expected.size());
  const size_t nLineBytes = page.header.cupsBytesPerLine;
  if (nBeyond > 0 && nLineBytes > 0) {
    result << ", first at line " << nFirst / nLineBytes << ", byte " << nFirst % nLineBytes << " of " << nLineBytes;
  }
  return result;
}

std::vector<cupstest::Image> FittedReference(const std::string& document, int nWidth, int nHeight, int nMargin) {
  std::vector<cupstest::Image> pages;
  for (const cupstest::Image& area : cupstest::RenderReference(document, nWidth - 2 * nMargin, nHeight - 2 * nMargin)) {
    cupstest::Image page{nWidth, nHeight, std::string(static_cast<size_t>(nWidth) * nHeight * 3, '\xff')};
    for (int y = 0; y < area.nHeight; ++y) {
      // Equal lengths are replaced, so the sheet keeps its size; with width 1748 and margin 38,
      // row 0 starts at byte (38 * 1748 + 38) * 3 = 199386.
      page.rgb.replace((static_cast<size_t>(y + nMargin) * nWidth + nMargin) * 3, area.nWidth * 3u, area.rgb,
                       static_cast<size_t>(y) * area.nWidth * 3, area.nWidth * 3u);
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

std::string PixelAt(const cupstest::DecodedPage& page, int nUprightWidth, int x, int y) {
  const cups_page_header2_t& header = page.header;
  size_t nX = static_cast<size_t>(x), nY = static_cast<size_t>(y);
  // A turn shows only as a changed width, so a square page counts as upright. With upright width
  // 1748 and cupsWidth 2480, (874, 620) is read at (1859, 874).
  if (static_cast<int>(header.cupsWidth) != nUprightWidth) {
    // Turned a quarter clockwise: upright (x, y) lands at (H-1-y, x).
    nX = header.cupsWidth - 1 - static_cast<size_t>(y);
    nY = static_cast<size_t>(x);
  }
  return page.pixels.substr(nY * header.cupsBytesPerLine + nX * 3, 3);
}

std::vector<cupstest::Image> CoveringReference(const std::string& document, double dPageWidth, double dPageHeight,
                                               int nWidth, int nHeight) {
  // Rendered at the size whose width or height meets the page image's, the
  // other one larger, then cut to the page image around the middle.
  const double dScale = std::max(nWidth / dPageWidth, nHeight / dPageHeight);
  const bool bWidthMeets = nWidth / dPageWidth >= nHeight / dPageHeight;
  const int nFullWidth = bWidthMeets ? nWidth : static_cast<int>(std::lround(dPageWidth * dScale));
  const int nFullHeight = bWidthMeets ? static_cast<int>(std::lround(dPageHeight * dScale)) : nHeight;
  // For 595 x 842 points on 1312 x 1820 pixels the width meets, the full height is 1857, and nTop
  // is 37 / 2 = 18, leaving the odd row to the bottom.
  const int nLeft = (nFullWidth - nWidth) / 2, nTop = (nFullHeight - nHeight) / 2;
  std::vector<cupstest::Image> pages;
  for (const cupstest::Image& full : cupstest::RenderReference(document, nFullWidth, nFullHeight)) {
    cupstest::Image page{nWidth, nHeight, ""};
    for (int y = 0; y < nHeight; ++y) {
      // The row offset relies on the rendering being exactly nFullWidth pixels wide; another width
      // would shear the picture.
      page.rgb.append(full.rgb, (static_cast<size_t>(y + nTop) * nFullWidth + nLeft) * 3, nWidth * 3u);
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace apptest
