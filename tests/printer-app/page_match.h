// Comparing a printed page with an expected one where a second renderer or
// decoder made the expected bytes and may round differently.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cups_test_support.h"

namespace apptest {

// Succeeds when the page has as many bytes as expected and at most
// fMaxShare of them differ from the expected byte by more than nTolerance;
// otherwise describes the share, the mean difference and the first byte
// beyond the tolerance.
::testing::AssertionResult NearPixels(const cupstest::DecodedPage& page, const std::string& expected, int nTolerance,
                                      double fMaxShare);

// The pages of a document as Ghostscript renders them fitted into a sheet
// of nWidth x nHeight pixels less nMargin pixels on every side, centred,
// white around: a renderer's print-scaling "fit" onto a bordered sheet.
std::vector<cupstest::Image> FittedReference(const std::string& document, int nWidth, int nHeight, int nMargin);

// The pages of a document whose pages are dPageWidth x dPageHeight points
// as Ghostscript renders them covering a page image of nWidth x nHeight
// pixels, the side that sticks out cut evenly: a renderer's print-scaling
// "fill" onto borderless paper.
std::vector<cupstest::Image> CoveringReference(const std::string& document, double dPageWidth, double dPageHeight,
                                               int nWidth, int nHeight);

// The RGB value of a decoded colour page at (x, y) of the upright page
// image, nUprightWidth wide: pwgfilter sends some sizes a quarter turn
// clockwise.
std::string PixelAt(const cupstest::DecodedPage& page, int nUprightWidth, int x, int y);

}  // namespace apptest
