// The image settings judged on printed pages, for both front ends: a test
// photo (a gray ramp and colour patches filling the page), one table of
// settings with how each must change the page, page measures (channel
// means, mean level, chroma, spread, ink, near-black share) and the
// documented formulas applied to the page printed without settings, to
// which the printed page with the setting must come close.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cups_test_support.h"

namespace cupstest {

// PostScript of an A6 page (298 x 420 points) filled by the test photo:
// the upper half a ramp of 64 grays from black to white, the lower half
// twelve patches (red, green, blue, cyan, magenta, yellow, orange, skin,
// sky, near-black, dark gray, mid gray).
std::string SettingsPhotoPostScript();

// The settings of one job, as the user sets them.
struct JobImageSettings {
  int nBrightness = 0, nContrast = 0, nRedKey = 0, nGreenKey = 0, nBlueKey = 0, nSaturation = 0;
  bool bVivid = false, bGray = false, bEnhanceBlack = false, bTonerSave = false;
  bool bNormalMatching = false;  // QVColorMatching Normal: prints as Auto
};

// What is measured on a page.
struct PageMeasures {
  double adChannel[3] = {0, 0, 0};  // mean of each channel
  double dLevel = 0;                // mean of the three
  double dChroma = 0;               // mean of max - min
  double dSpread = 0;               // standard deviation of the pixels' levels
  double dInk = 0;                  // 255 - level: ink coverage
  double dNearBlack = 0;            // share of pixels darker than 49 but not black
};
PageMeasures Measure(const DecodedPage& page);

// One row of the table: the settings, and the measure that must move, in
// which direction, by at least dMinimum against the page without settings.
struct SettingsCase {
  const char* pszName;
  JobImageSettings settings;
  std::function<double(const PageMeasures&)> measure;
  int nDirection;  // +1 up, -1 down, 0: the page's bytes must not change
  double dMinimum;
};
const std::vector<SettingsCase>& SettingsCases();

// The PPD options ("Brightness=20") and the IPP job attributes (ipptool
// lines) of the settings.
std::vector<std::string> PpdOptions(const JobImageSettings& settings);
std::vector<std::string> IppAttributes(const JobImageSettings& settings);

// Checks a printed page against the page printed without settings: the
// case's measure moved as the case says, and every measure is within a
// level of the documented formulas applied to the page without settings.
::testing::AssertionResult SettingsChangedThePage(const SettingsCase& test, const DecodedPage& neutral,
                                                  const DecodedPage& printed);

}  // namespace cupstest
