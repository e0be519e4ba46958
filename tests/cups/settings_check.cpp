// The image settings judged on printed pages.
#include "settings_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace cupstest {

// The page is 298 by 420 points in two halves: the gray ramp fills the upper one, from y 210 up,
// and the colour patches fill the lower one in three rows of four. PostScript's y axis points up,
// so the first patches are in the bottom row.
std::string SettingsPhotoPostScript() {
  std::string ps = "%!PS\n<< /PageSize [298 420] >> setpagedevice\n";
  // The ramp: 64 bars of 4.65 points, black to white.
  for (int k = 0; k < 64; ++k) {
    // Dividing by 63 makes the last of the 64 bars exactly white. Each bar is 0.1 points wider
    // than its pitch, so that rounding leaves no white seam; the next bar paints over the excess.
    ps += std::to_string(k / 63.0) + " setgray " + std::to_string(k * 298.0 / 64) + " 210 " +
          std::to_string(298.0 / 64 + 0.1) + " 210 rectfill\n";
  }
  // The patch 0.1 0.1 0.12 is about 26 26 31 on a scale of 255, under the limit of 48 for black
  // enhancement, while 0.3 is about 77 and stays above it.
  constexpr std::array<std::array<double, 3>, 12> kPatches = {{{1, 0, 0},
                                                               {0, 1, 0},
                                                               {0, 0, 1},
                                                               {0, 1, 1},
                                                               {1, 0, 1},
                                                               {1, 1, 0},
                                                               {1, 0.5, 0},
                                                               {0.9, 0.7, 0.6},
                                                               {0.4, 0.6, 0.9},
                                                               {0.1, 0.1, 0.12},
                                                               {0.3, 0.3, 0.3},
                                                               {0.5, 0.5, 0.5}}};
  for (size_t k = 0; k < kPatches.size(); ++k) {
    // Integer division gives the row: patch 6 is in column 2 of row 1, at x 149 and y 70.
    const double dX = (k % 4) * 74.5, dY = (k / 4) * 70.0;
    ps += std::to_string(kPatches[k][0]) + " " + std::to_string(kPatches[k][1]) + " " + std::to_string(kPatches[k][2]) +
          " setrgbcolor " + std::to_string(dX) + " " + std::to_string(dY) + " 74.6 70.1 rectfill\n";
  }
  return ps + "showpage\n";
}

namespace {

// The pixels of a page as RGB triples (a gray page's value three times).
template <typename F>
void ForEachPixel(const DecodedPage& page, F f) {
  const bool bGray = page.header.cupsBitsPerPixel == 8;
  const size_t nStep = bGray ? 1 : 3;
  // The pixels are read as one run without padding between rows. An incomplete pixel at the end is
  // left out, and an empty page makes no calls.
  for (size_t k = 0; k + nStep <= page.pixels.size(); k += nStep) {
    // Read as unsigned bytes, because a signed char would turn 200 into -56.
    const auto* p = reinterpret_cast<const uint8_t*>(page.pixels.data() + k);
    f(bGray ? std::array<int, 3>{p[0], p[0], p[0]} : std::array<int, 3>{p[0], p[1], p[2]});
  }
}

// Sums of the measures, pixel by pixel.
struct MeasureSums {
  double adChannel[3] = {0, 0, 0};
  double dChroma = 0, dLevelSquares = 0, dNearBlack = 0;
  size_t nPixels = 0;
  void Add(const std::array<int, 3>& rgb) {
    for (int c = 0; c < 3; ++c) adChannel[c] += rgb[c];
    // Chroma is the distance between the largest and smallest channel: 0 for any gray, 255 for
    // pure red.
    dChroma += std::max({rgb[0], rgb[1], rgb[2]}) - std::min({rgb[0], rgb[1], rgb[2]});
    const double dLevel = (rgb[0] + rgb[1] + rgb[2]) / 3.0;
    dLevelSquares += dLevel * dLevel;
    const int nMax = std::max({rgb[0], rgb[1], rgb[2]});
    // Full black does not count as near black. That is how black enhancement shows: a pixel 26 26
    // 31 counts, and once it is turned into 0 0 0 it no longer does.
    dNearBlack += nMax > 0 && nMax <= 48 ? 1 : 0;
    ++nPixels;
  }
  PageMeasures Result() const {
    PageMeasures m;
    // An empty page is divided by 1 rather than 0, so its sums stay 0 instead of becoming NaN.
    const double n = nPixels > 0 ? static_cast<double>(nPixels) : 1;
    for (int c = 0; c < 3; ++c) m.adChannel[c] = adChannel[c] / n;
    m.dLevel = (m.adChannel[0] + m.adChannel[1] + m.adChannel[2]) / 3;
    m.dChroma = dChroma / n;
    // The standard deviation of the level, as the root of the mean square less the squared mean.
    // Half black and half white gives 32512.5 - 16256.25, so 127.5. On a uniform page rounding can
    // take the difference just below 0, which max keeps from the root.
    m.dSpread = std::sqrt(std::max(0.0, dLevelSquares / n - m.dLevel * m.dLevel));
    m.dInk = 255 - m.dLevel;
    m.dNearBlack = dNearBlack / n;
    return m;
  }
};

// The documented formulas, written out from the manual: t = v / 50 over
// the sample model's range; per channel brightness x^(2^-t), contrast
// x^a / (x^a + (1-x)^a) with a = 2^t, the colour keys x^(2^-t) on their
// channel; then saturation Y + (c - Y) s with s = 1 + 0.8 t and
// Y = (77 R + 151 G + 28 B) / 256, gray printing R = G = B = Y, black
// enhancement (every channel at most 48 gives black) and toner save
// 255 - 0.6 (255 - x).  Vivid multiplies a by 1.25 and s by 1.4.
class Reference {
 public:
  // Brightness, contrast and the colour key act on one channel at a time, so they are worked out
  // once for the 256 possible values. With neutral settings all the exponents are 1 and the table
  // maps each value to itself.
  explicit Reference(const JobImageSettings& s) : m_settings(s) {
    const double dBrightness = std::pow(2.0, -s.nBrightness / 50.0);
    const double dContrast = std::pow(2.0, s.nContrast / 50.0) * (s.bVivid ? 1.25 : 1.0);
    const int anKeys[3] = {s.nRedKey, s.nGreenKey, s.nBlueKey};
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < 256; ++i) {
        double x = std::pow(i / 255.0, dBrightness);
        // The curve keeps 0, 1 and the middle where they are. Contrast 50 gives the exponent 2,
        // which takes 0.25 to 0.0625 / (0.0625 + 0.5625) = 0.1 and 0.75 to 0.9.
        x = std::pow(x, dContrast) / (std::pow(x, dContrast) + std::pow(1 - x, dContrast));
        m_aCurve[c][i] = static_cast<int>(std::lround(255 * std::pow(x, std::pow(2.0, -anKeys[c] / 50.0))));
      }
    }
    m_dSaturation = (1 + 0.8 * s.nSaturation / 50.0) * (s.bVivid ? 1.4 : 1.0);
  }

  // The channels index the curves, so they must be from 0 to 255. The order of the steps matters,
  // as each works on the result of the one before.
  std::array<int, 3> operator()(const std::array<int, 3>& in) const {
    double adRgb[3];
    for (int c = 0; c < 3; ++c) adRgb[c] = m_aCurve[c][in[c]];
    // The weights add up to 256, so a gray pixel keeps its value.
    const double dY = std::floor((77 * adRgb[0] + 151 * adRgb[1] + 28 * adRgb[2]) / 256);
    for (double& d : adRgb) {
      if (m_settings.bGray) {
        d = dY;
      } else {
        // With saturation 50 the factor is 1.8. Curve values 200 100 100 have Y 130, so red goes
        // to 256 and is clamped to 255, and the others go to 76.
        d = std::clamp(std::round(dY + (d - dY) * m_dSaturation), 0.0, 255.0);
      }
    }
    // This must come before toner save, which lifts black to 102 and would leave no channel at or
    // below 48.
    if (m_settings.bEnhanceBlack && std::max({adRgb[0], adRgb[1], adRgb[2]}) <= 48) adRgb[0] = adRgb[1] = adRgb[2] = 0;
    std::array<int, 3> out;
    for (int c = 0; c < 3; ++c) {
      out[c] =
          static_cast<int>(m_settings.bTonerSave ? std::lround(255 - 0.6 * (255 - adRgb[c])) : std::lround(adRgb[c]));
    }
    return out;
  }

 private:
  JobImageSettings m_settings;
  std::array<std::array<int, 256>, 3> m_aCurve{};
  double m_dSaturation = 1;
};

// The ink is left out, since it is 255 minus the level.
std::string Describe(const PageMeasures& m) {
  char szText[200];
  std::snprintf(szText, sizeof szText, "R %.2f G %.2f B %.2f level %.2f chroma %.2f spread %.2f near-black %.4f",
                m.adChannel[0], m.adChannel[1], m.adChannel[2], m.dLevel, m.dChroma, m.dSpread, m.dNearBlack);
  return szText;
}

}  // namespace

PageMeasures Measure(const DecodedPage& page) {
  MeasureSums sums;
  ForEachPixel(page, [&](const std::array<int, 3>& rgb) { sums.Add(rgb); });
  return sums.Result();
}

const std::vector<SettingsCase>& SettingsCases() {
  const auto level = [](const PageMeasures& m) { return m.dLevel; };
  const auto spread = [](const PageMeasures& m) { return m.dSpread; };
  const auto chroma = [](const PageMeasures& m) { return m.dChroma; };
  const auto ink = [](const PageMeasures& m) { return m.dInk; };
  // Each case holds a name, the settings that differ from neutral, the measure to watch, the
  // direction it must move in and the least movement. Movements are in steps of the 0 to 255
  // scale, except for black enhancement, where 0.02 is a share of the page's pixels. Direction 0
  // means that the page must not change.
  static const std::vector<SettingsCase> cases = {
      {"brightness -50", {.nBrightness = -50}, level, -1, 15},
      {"brightness 50", {.nBrightness = 50}, level, +1, 15},
      {"contrast -50", {.nContrast = -50}, spread, -1, 8},
      {"contrast 50", {.nContrast = 50}, spread, +1, 8},
      {"red key -50", {.nRedKey = -50}, [](const PageMeasures& m) { return m.adChannel[0]; }, -1, 15},
      {"green key 50", {.nGreenKey = 50}, [](const PageMeasures& m) { return m.adChannel[1]; }, +1, 15},
      {"blue key 50", {.nBlueKey = 50}, [](const PageMeasures& m) { return m.adChannel[2]; }, +1, 15},
      {"saturation -50", {.nSaturation = -50}, chroma, -1, 15},
      {"saturation 50", {.nSaturation = 50}, chroma, +1, 3},  // the pure colours are at their limit
      {"vivid", {.bVivid = true}, spread, +1, 4},
      {"gray printing", {.bGray = true}, chroma, -1, 40},
      {"black enhancement", {.bEnhanceBlack = true}, [](const PageMeasures& m) { return m.dNearBlack; }, -1, 0.02},
      {"toner save", {.bTonerSave = true}, ink, -1, 30},
      {"all at once",
       {.nBrightness = 20,
        .nContrast = 10,
        .nBlueKey = -20,
        .nSaturation = -30,
        .bVivid = true,
        .bEnhanceBlack = true,
        .bTonerSave = true},
       ink,
       -1,
       30},
      {"normal colour matching", {.bNormalMatching = true}, level, 0, 0},
  };
  return cases;
}

// Settings at their neutral value are left out, so neutral settings give an empty list and the
// queue's defaults apply. Numbers carry no plus sign, as in the PPD's choice names: 50, not +50.
std::vector<std::string> PpdOptions(const JobImageSettings& s) {
  std::vector<std::string> options;
  const std::pair<const char*, int> aNumbers[] = {{"Brightness", s.nBrightness}, {"Contrast", s.nContrast},
                                                  {"RedKey", s.nRedKey},         {"GreenKey", s.nGreenKey},
                                                  {"BlueKey", s.nBlueKey},       {"Saturation", s.nSaturation}};
  for (const auto& [pszName, nValue] : aNumbers) {
    if (nValue != 0) options.push_back(std::string(pszName) + "=" + std::to_string(nValue));
  }
  if (s.bVivid) options.push_back("QVColorMatching=Vivid");
  if (s.bNormalMatching) options.push_back("QVColorMatching=Normal");
  if (s.bGray) options.push_back("QVGray=ON");
  if (s.bEnhanceBlack) options.push_back("QVEnhanceBlkPrt=ON");
  if (s.bTonerSave) options.push_back("TonerSaveMode=ON");
  return options;
}

// The same settings as in PpdOptions, as typed attribute lines. A setting added to one belongs in
// the other too, or the two ways of printing are tested with different jobs.
std::vector<std::string> IppAttributes(const JobImageSettings& s) {
  std::vector<std::string> lines;
  const std::pair<const char*, int> aNumbers[] = {{"brightness", s.nBrightness}, {"contrast", s.nContrast},
                                                  {"red-key", s.nRedKey},        {"green-key", s.nGreenKey},
                                                  {"blue-key", s.nBlueKey},      {"saturation", s.nSaturation}};
  for (const auto& [pszName, nValue] : aNumbers) {
    if (nValue != 0) lines.push_back(std::string("ATTR integer ") + pszName + " " + std::to_string(nValue));
  }
  if (s.bVivid) lines.push_back("ATTR keyword color-matching vivid");
  if (s.bNormalMatching) lines.push_back("ATTR keyword color-matching normal");
  if (s.bGray) lines.push_back("ATTR boolean gray-printing true");
  if (s.bEnhanceBlack) lines.push_back("ATTR boolean black-enhancement true");
  if (s.bTonerSave) lines.push_back("ATTR boolean toner-save true");
  return lines;
}

::testing::AssertionResult SettingsChangedThePage(const SettingsCase& test, const DecodedPage& neutral,
                                                  const DecodedPage& printed) {
  if (test.nDirection == 0) {
    if (printed.pixels == neutral.pixels) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the page changed";
  }
  // The comparison needs both pages in the same size and pixel format: a gray page of one byte per
  // pixel fails here against a neutral page of three.
  if (printed.pixels.size() != neutral.pixels.size()) {
    return ::testing::AssertionFailure() << "the page has " << printed.pixels.size() << " bytes, not "
                                         << neutral.pixels.size();
  }
  const PageMeasures before = Measure(neutral), after = Measure(printed);
  const Reference reference(test.settings);
  MeasureSums expectedSums;
  // The formulas are applied to the neutral print, not to the colours in the PostScript, so
  // whatever rendering did to the page is in both sides of the comparison.
  ForEachPixel(neutral, [&](const std::array<int, 3>& rgb) { expectedSums.Add(reference(rgb)); });
  const PageMeasures expected = expectedSums.Result();

  // The sign makes a movement in the wanted direction positive: a level falling from 140 to 110
  // with direction -1 counts as 30.
  const double dMoved = (test.measure(after) - test.measure(before)) * test.nDirection;
  // Level and ink need no entry, as they follow from the channel means. The near-black share is
  // scaled by 255, so the tolerance of 1.0 below allows it a difference of about 0.004.
  const double aDifferences[] = {
      after.adChannel[0] - expected.adChannel[0], after.adChannel[1] - expected.adChannel[1],
      after.adChannel[2] - expected.adChannel[2], after.dChroma - expected.dChroma,
      after.dSpread - expected.dSpread,           (after.dNearBlack - expected.dNearBlack) * 255};
  const bool bClose =
      std::all_of(std::begin(aDifferences), std::end(aDifferences), [](double d) { return std::fabs(d) <= 1.0; });
  // Both conditions are needed: the movement shows that the setting had a clear effect, the
  // closeness that it had the right strength.
  if (dMoved >= test.dMinimum && bClose) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "moved by " << dMoved << " (at least " << test.dMinimum << " wanted)\n"
                                       << "  without settings: " << Describe(before) << "\n"
                                       << "  printed:          " << Describe(after) << "\n"
                                       << "  by the formulas:  " << Describe(expected);
}

}  // namespace cupstest
