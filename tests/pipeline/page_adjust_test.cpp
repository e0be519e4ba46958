// The image settings on a test page of a gray ramp and colour patches,
// measured as a print would be judged: mean level, channel means, chroma
// and ink coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "page_adjust.h"
#include "ppm_stream_adjust.h"

namespace {

// 256 gray levels, then every mix of the levels 0, 64, 128, 192, 255 in the
// three channels (125 colours), as one row of pixels.
std::vector<uint8_t> TestPixels() {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 256; ++i) pixels.insert(pixels.end(), 3, static_cast<uint8_t>(i));
  constexpr int kLevels[] = {0, 64, 128, 192, 255};
  for (int r : kLevels) {
    for (int g : kLevels) {
      for (int b : kLevels) pixels.insert(pixels.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
    }
  }
  return pixels;
}

struct Measures {
  double adChannel[3] = {0, 0, 0};  // channel means
  double dLevel = 0;                // mean of the three
  double dChroma = 0;               // mean of max - min over the colour patches
  double dInk = 0;                  // mean of 255 - value: ink coverage
  size_t nRampLevels = 0;           // distinct levels left of the gray ramp
};

Measures Measure(const std::vector<uint8_t>& pixels) {
  Measures m;
  const size_t nPixels = pixels.size() / 3;
  for (size_t k = 0; k < nPixels; ++k) {
    for (int c = 0; c < 3; ++c) m.adChannel[c] += pixels[k * 3 + c];
  }
  for (double& d : m.adChannel) d /= nPixels;
  m.dLevel = (m.adChannel[0] + m.adChannel[1] + m.adChannel[2]) / 3;
  m.dInk = 255 - m.dLevel;
  for (size_t k = 256; k < nPixels; ++k) {
    const uint8_t* p = &pixels[k * 3];
    m.dChroma += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
  }
  m.dChroma /= (nPixels - 256);
  std::set<int> levels;
  for (size_t k = 0; k < 256; ++k) levels.insert(pixels[k * 3] * 65536 + pixels[k * 3 + 1] * 256 + pixels[k * 3 + 2]);
  m.nRampLevels = levels.size();
  return m;
}

std::vector<uint8_t> Adjusted(const AdjustSettings& settings) {
  std::vector<uint8_t> pixels = TestPixels();
  AdjustPixels(MakePageAdjust(settings), pixels.data(), pixels.size() / 3);
  return pixels;
}

TEST(PageAdjust, NeutralSettingsLeaveThePageAlone) {
  const PageAdjust adjust = MakePageAdjust(AdjustSettings{});
  EXPECT_TRUE(adjust.bIdentity);
  std::vector<uint8_t> pixels = TestPixels();
  AdjustPixels(adjust, pixels.data(), pixels.size() / 3);
  EXPECT_EQ(TestPixels(), pixels);
}

// One setting at a time at the model's low and high end; what moves, and
// by how much, against the untouched page.
struct SettingCase {
  const char* pszName;
  std::function<void(AdjustSettings&)> set;
  std::function<void(const Measures& base, const Measures& got)> check;
};

const SettingCase kCases[] = {
    {"brightness +50", [](AdjustSettings& s) { s.nBrightness = 50; },
     [](const Measures& base, const Measures& got) { EXPECT_GT(got.dLevel, base.dLevel + 25); }},
    {"brightness -50", [](AdjustSettings& s) { s.nBrightness = -50; },
     [](const Measures& base, const Measures& got) { EXPECT_LT(got.dLevel, base.dLevel - 25); }},
    {"contrast +50", [](AdjustSettings& s) { s.nContrast = 50; },
     [](const Measures& base, const Measures& got) {
       // An S curve: the mean stays near the middle, the patches spread.
       EXPECT_NEAR(got.dLevel, base.dLevel, 6);
       EXPECT_GT(got.dChroma, base.dChroma + 10);
     }},
    {"contrast -50", [](AdjustSettings& s) { s.nContrast = -50; },
     [](const Measures& base, const Measures& got) {
       EXPECT_NEAR(got.dLevel, base.dLevel, 6);
       EXPECT_LT(got.dChroma, base.dChroma - 10);
     }},
    {"red key +50", [](AdjustSettings& s) { s.nRedKey = 50; },
     [](const Measures& base, const Measures& got) {
       EXPECT_GT(got.adChannel[0], base.adChannel[0] + 25);
       EXPECT_EQ(got.adChannel[1], base.adChannel[1]);
       EXPECT_EQ(got.adChannel[2], base.adChannel[2]);
     }},
    {"green key -50", [](AdjustSettings& s) { s.nGreenKey = -50; },
     [](const Measures& base, const Measures& got) {
       EXPECT_LT(got.adChannel[1], base.adChannel[1] - 25);
       EXPECT_EQ(got.adChannel[0], base.adChannel[0]);
     }},
    {"blue key +50", [](AdjustSettings& s) { s.nBlueKey = 50; },
     [](const Measures& base, const Measures& got) { EXPECT_GT(got.adChannel[2], base.adChannel[2] + 25); }},
    {"saturation +50", [](AdjustSettings& s) { s.nSaturation = 50; },
     // 1.8 times, less where a channel reaches 0 or 255.
     [](const Measures& base, const Measures& got) { EXPECT_GT(got.dChroma, base.dChroma * 1.2); }},
    {"saturation -50", [](AdjustSettings& s) { s.nSaturation = -50; },
     [](const Measures& base, const Measures& got) {
       // A fifth of the colour is left: paler, not gray.
       EXPECT_NEAR(got.dChroma, base.dChroma * 0.2, base.dChroma * 0.05);
     }},
    {"gray printing", [](AdjustSettings& s) { s.bGray = true; },
     [](const Measures& base, const Measures& got) {
       EXPECT_EQ(0, got.dChroma);
       EXPECT_NEAR(got.dLevel, base.dLevel, 8);
     }},
    {"toner save", [](AdjustSettings& s) { s.bTonerSave = true; },
     [](const Measures& base, const Measures& got) { EXPECT_NEAR(got.dInk, base.dInk * 0.6, 1.0); }},
    {"black enhancement", [](AdjustSettings& s) { s.bEnhanceBlack = true; },
     [](const Measures& base, const Measures& got) {
       EXPECT_GT(got.dInk, base.dInk);
       EXPECT_LT(got.dInk, base.dInk + 4);  // near-black only
     }},
    {"vivid", [](AdjustSettings& s) { s.bVivid = true; },
     [](const Measures& base, const Measures& got) { EXPECT_GT(got.dChroma, base.dChroma * 1.15); }},
};

TEST(PageAdjust, EachSettingMovesThePageItsWay) {
  const Measures base = Measure(TestPixels());
  for (const SettingCase& item : kCases) {
    SCOPED_TRACE(item.pszName);
    AdjustSettings settings;
    item.set(settings);
    EXPECT_FALSE(MakePageAdjust(settings).bIdentity);
    const std::vector<uint8_t> pixels = Adjusted(settings);
    const Measures got = Measure(pixels);
    item.check(base, got);
    // Paper stays paper, and the page keeps its detail.
    EXPECT_EQ(255, pixels[255 * 3]);
    EXPECT_EQ(255, pixels[255 * 3 + 1]);
    EXPECT_EQ(255, pixels[255 * 3 + 2]);
    EXPECT_GT(got.nRampLevels, 100u);
  }
}

TEST(PageAdjust, StepsFollowTheirValueMonotonically) {
  struct Series {
    const char* pszName;
    int AdjustSettings::*pValue;
    std::function<double(const Measures&)> measure;
  };
  const Series kSeries[] = {
      {"brightness: level", &AdjustSettings::nBrightness, [](const Measures& m) { return m.dLevel; }},
      {"red key: red", &AdjustSettings::nRedKey, [](const Measures& m) { return m.adChannel[0]; }},
      {"saturation: chroma", &AdjustSettings::nSaturation, [](const Measures& m) { return m.dChroma; }},
      {"contrast: chroma", &AdjustSettings::nContrast, [](const Measures& m) { return m.dChroma; }},
  };
  for (const Series& series : kSeries) {
    SCOPED_TRACE(series.pszName);
    double dLast = -1;
    for (int v = -50; v <= 50; ++v) {
      AdjustSettings settings;
      settings.*series.pValue = v;
      const double d = series.measure(Measure(Adjusted(settings)));
      EXPECT_GE(d, dLast) << "at " << v;
      dLast = d;
    }
  }
}

TEST(PageAdjust, ModelRangeScalesTheEffect) {
  // A model whose brightness runs from -10 to 10 reaches the same extreme
  // at 10 as the sample model at 50.
  AdjustSettings wide, narrow;
  wide.nBrightness = 50;
  narrow.nBrightness = 10;
  narrow.nBrightnessRange = 10;
  EXPECT_EQ(Adjusted(wide), Adjusted(narrow));
}

TEST(PageAdjust, StepsRunInTheDocumentedOrder) {
  // Black enhancement before toner save: near-black text becomes black and
  // then carries 60% ink, the same as black itself.
  AdjustSettings settings;
  settings.bEnhanceBlack = true;
  settings.bTonerSave = true;
  std::vector<uint8_t> pixels = {20, 30, 40, 0, 0, 0, 200, 200, 200};
  AdjustPixels(MakePageAdjust(settings), pixels.data(), 3);
  EXPECT_EQ((std::vector<uint8_t>{102, 102, 102, 102, 102, 102, 222, 222, 222}), pixels);
  // Gray after saturation: a saturated page printed gray has no colour.
  settings = AdjustSettings{};
  settings.nSaturation = 50;
  settings.bGray = true;
  pixels = {255, 0, 0};
  AdjustPixels(MakePageAdjust(settings), pixels.data(), 1);
  EXPECT_EQ(pixels[0], pixels[1]);
  EXPECT_EQ(pixels[1], pixels[2]);
}

// Pixels in runs of one colour (as fills and text give), between blocks of
// white and with a run that goes on after white, come out as each pixel
// adjusted alone, for every kind of pass over the pixels.
TEST(PageAdjust, RunsOfOneColourComeOutAsSinglePixels) {
  const std::vector<std::vector<uint8_t>> colours = {{10, 200, 30}, {11, 200, 30},   {10, 200, 31},
                                                     {40, 40, 40},  {255, 255, 254}, {0, 0, 0}};
  const int anRuns[][2] = {{0, 20}, {1, 1}, {0, 3}, {-1, 32}, {0, 5}, {2, 17}, {3, 2}, {-1, 5}, {4, 9}, {5, 4}, {3, 1}};
  std::vector<uint8_t> row;
  for (const auto& [nColour, nCount] : anRuns) {
    for (int k = 0; k < nCount; ++k) {
      if (nColour < 0) {
        row.insert(row.end(), 3, 255);
      } else {
        const std::vector<uint8_t>& colour = colours[static_cast<size_t>(nColour)];
        row.insert(row.end(), colour.begin(), colour.end());
      }
    }
  }
  AdjustSettings curves, gray, saturated, black;
  curves.nBrightness = 30;
  curves.bTonerSave = true;
  gray.bGray = true;
  saturated.nSaturation = -25;
  saturated.nContrast = 20;
  black.bEnhanceBlack = true;
  black.nRedKey = 15;
  for (const AdjustSettings& settings : {curves, gray, saturated, black}) {
    const PageAdjust adjust = MakePageAdjust(settings);
    std::vector<uint8_t> whole = row, single = row;
    AdjustPixels(adjust, whole.data(), whole.size() / 3);
    for (size_t k = 0; k < single.size(); k += 3) AdjustPixels(adjust, &single[k], 1);
    ASSERT_NE(row, single);
    EXPECT_EQ(single, whole);
  }
}

// A stream of two pages of 5 x 3 pixels, the second header with a comment.
std::string TwoPageStream() {
  std::string stream = "P6\n5 3\n255\n";
  for (int k = 0; k < 15; ++k) stream += std::string{char(10 * k), char(100), char(250 - k)};
  stream += "P6\n#comment\n5 3\n255\n";
  for (int k = 0; k < 15; ++k) stream += std::string{char(255), char(3 * k), char(77)};
  return stream;
}

// The stream through the adjuster in pieces of nPiece bytes, the way a
// relay passes it: the bytes held back go in front of the next piece.
std::string Relay(const PageAdjust& adjust, std::string stream, size_t nPiece) {
  PpmStreamAdjust adjuster(adjust, 5, 3);
  std::string out, held;
  for (size_t nAt = 0; nAt < stream.size(); nAt += nPiece) {
    std::string piece = held + stream.substr(nAt, nPiece);
    const size_t nReady = adjuster.Process(reinterpret_cast<uint8_t*>(piece.data()), piece.size());
    EXPECT_LE(piece.size() - nReady, 2u);
    out += piece.substr(0, nReady);
    held = piece.substr(nReady);
  }
  return out + held;
}

TEST(PpmStreamAdjust, PagesAreAdjustedWhateverThePieces) {
  AdjustSettings settings;
  settings.nSaturation = 40;
  settings.nBrightness = -20;
  const PageAdjust adjust = MakePageAdjust(settings);
  // The expected stream: headers as they were, pixels adjusted.
  std::string expected = TwoPageStream();
  const size_t anPixels[] = {11, 11 + 45 + 20};
  for (size_t nStart : anPixels) AdjustPixels(adjust, reinterpret_cast<uint8_t*>(&expected[nStart]), 15);
  ASSERT_NE(TwoPageStream(), expected);
  for (size_t nPiece = 1; nPiece <= TwoPageStream().size(); ++nPiece) {
    ASSERT_EQ(expected, Relay(adjust, TwoPageStream(), nPiece)) << "pieces of " << nPiece;
  }
}

TEST(PpmStreamAdjust, WhatPwgfilterWouldRefusePassesUnchanged) {
  AdjustSettings settings;
  settings.bGray = true;
  const PageAdjust adjust = MakePageAdjust(settings);
  const std::string kStreams[] = {
      "P5\n5 3\n255\n" + std::string(45, 'x'),                           // not P6
      "P6\n\n5 3\n255\n" + std::string(45, 'x'),                         // an empty field
      "P6 " + std::string(80, '9') + " 3 255\n" + std::string(45, 'x'),  // a field too long
  };
  for (const std::string& stream : kStreams) EXPECT_EQ(stream, Relay(adjust, stream, 7));
}

}  // namespace
