// The model library in process: the one table of job settings, a model
// read from its folder (the sample model and broken copies of it), and the
// PWG names of page sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "model.h"
#include "pwg_media.h"
#include "qvfiletool.h"
#include "run_program.h"

namespace {

const std::string kSampleDir = std::string(QV_SOURCE_DIR) + "/model/sample";

// Every row of the settings table that a job may choose is in the table
// once; every offered row has a dialog label, a known group and an IPP
// attribute of its own; its tool option is the settings table's.
TEST(SettingRows, EveryJobSettingOnceWithLabelKeywordAndToolOption) {
  constexpr RcRow kNotJobSettings[] = {kRowCopies, kRowCollate, kRowLanguage};
  std::set<int> rows;
  std::set<std::string_view> attributes;
  for (const SettingRow& row : kSettingRows) {
    SCOPED_TRACE(row.nRow);
    EXPECT_TRUE(rows.insert(row.nRow).second) << "listed twice";
    EXPECT_EQ(FindSettingRow(row.nRow), &row);
    ASSERT_NE(row.pszToolOption, nullptr);
    EXPECT_STREQ(row.pszToolOption, g_RcInfo.pParams[row.nRow].pszOption);
    if (!row.bOffered) continue;
    ASSERT_NE(row.pszLabel, nullptr);
    EXPECT_NE(std::string_view(row.pszLabel), "");
    ASSERT_NE(row.pszIpp, nullptr);
    EXPECT_NE(std::string_view(row.pszIpp), "");
    EXPECT_TRUE(attributes.insert(row.pszIpp).second) << row.pszIpp << " twice";
    const std::string_view group = row.pszGroup;
    EXPECT_TRUE(group == "General" || group == "Quality" || group == "Color") << group;
  }
  for (int nRow = 0; nRow < kParamCount; ++nRow) {
    bool bExcluded = false;
    for (RcRow excluded : kNotJobSettings) bExcluded |= excluded == nRow;
    EXPECT_EQ(rows.count(nRow), bExcluded ? 0u : 1u) << "row " << nRow;
  }
}

// The sample model as its files describe it.
TEST(LoadModel, ReadsTheSampleModel) {
  Model model;
  std::string error;
  ASSERT_TRUE(LoadModel("sample", kSampleDir, model, error)) << error;
  EXPECT_EQ(model.name, "sample");
  EXPECT_EQ(model.defaultPaper, "A4");
  ASSERT_EQ(model.settings.size(), std::size(kSettingRows));
  for (size_t k = 0; k < model.settings.size(); ++k) EXPECT_EQ(model.settings[k].pRow, &kSettingRows[k]);

  // A4 as PaperDimension and ImagingArea give it, in points.
  const ModelPageSize* pA4 = nullptr;
  for (const ModelPageSize& paper : model.papers) {
    if (paper.name == "A4") pA4 = &paper;
  }
  ASSERT_NE(pA4, nullptr);
  EXPECT_EQ(pA4->nWidthPt, 595);
  EXPECT_EQ(pA4->nHeightPt, 842);
  EXPECT_GT(pA4->anArea[2], pA4->anArea[0]);
  EXPECT_GT(pA4->anArea[3], pA4->anArea[1]);

  const ModelSetting* pDuplex = FindSetting(model, kRowDuplex);
  ASSERT_NE(pDuplex, nullptr);
  ASSERT_EQ(pDuplex->values.size(), 3u);
  EXPECT_EQ(pDuplex->values[0].name, "None");
  EXPECT_EQ(pDuplex->defaultValue, "None");
  const ModelSetting* pBrightness = FindSetting(model, kRowBrightness);
  ASSERT_NE(pBrightness, nullptr);
  EXPECT_TRUE(pBrightness->bNumeric);
  EXPECT_EQ(pBrightness->nMin, -50);
  EXPECT_EQ(pBrightness->nMax, 50);
  EXPECT_EQ(pBrightness->defaultValue, "0");
  EXPECT_EQ(FindSetting(model, kRowCopies), nullptr);
  EXPECT_EQ(model.nCopiesMin, 1);
  EXPECT_EQ(model.nCopiesMax, 999);
}

// A copy of the sample model with one file changed: the model is refused,
// saying why.
TEST(LoadModel, RefusesABrokenModelSayingWhy) {
  struct Case {
    const char* pszFile;
    const char* pszFrom;  // text replaced in the file (nullptr: the file is removed)
    const char* pszTo;
    const char* pszError;  // the start of the error
  };
  const Case cases[] = {
      {"qvsamplefunc", nullptr, nullptr, "cannot read the function list "},
      {"ImagingArea", nullptr, nullptr, "the paper tables of sample do not cover every page size"},
      {"qvsamplefunc", "QVDuplex = {None, ", "QVDuplex = {", "the rc file's QVDuplex \"None\" is not offered"},
      {"qvsamplerc", "Brightness=0", "Brightness=80", "the rc file's Brightness \"80\" is not offered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pszFile) + " " + c.pszError);
    qvtest::TempDir dir;
    for (const char* pszName : {"qvsamplefunc", "qvsamplerc", "paperinfij2", "ImagingArea", "PaperDimension"}) {
      std::string text = qvtest::ReadFile(kSampleDir + "/" + pszName);
      if (c.pszFile == std::string(pszName)) {
        if (c.pszFrom == nullptr) continue;
        const size_t nAt = text.find(c.pszFrom);
        ASSERT_NE(nAt, std::string::npos);
        text.replace(nAt, std::strlen(c.pszFrom), c.pszTo);
      }
      qvtest::WriteFile(dir / pszName, text);
    }
    Model model;
    std::string error;
    EXPECT_FALSE(LoadModel("sample", dir.path(), model, error));
    EXPECT_EQ(error.rfind(c.pszError, 0), 0u) << error;
  }
}

// Sizes to PWG names: the standard name within libcups' tolerance (A4 in
// whole points is not exactly 210 x 297 mm), a custom name otherwise, made
// of the model's value name and the size in the "other" class of its unit,
// which the same name in the custom class still asks for.
TEST(PwgMedia, NamesTheSizes) {
  EXPECT_EQ(PointsToHmm(595), 20990);
  EXPECT_EQ(PointsToHmm(842), 29704);
  EXPECT_EQ(PointsToHmm(612), 21590);
  struct Case {
    const char* pszValue;
    int nWidth, nLength;
    const char* pszName;
  };
  const Case cases[] = {
      {"A4", 20990, 29704, "iso_a4_210x297mm"},        {"QvA4_B", 21000, 29700, "iso_a4_210x297mm"},
      {"Letter", 21590, 27940, "na_letter_8.5x11in"},  {"Qv Odd_B", 12300, 23400, "om_qv-odd-b_123x234mm"},
      {"Qv Card", 12700, 19050, "oe_qv-card_5x7.5in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszValue);
    EXPECT_EQ(PwgMediaName(c.pszValue, c.nWidth, c.nLength), c.pszName);
  }
  EXPECT_TRUE(SameMediaName("om_qv-odd-b_123x234mm", "custom_qv-odd-b_123x234mm"));
  EXPECT_FALSE(SameMediaName("om_qv-odd-b_123x234mm", "custom_qv-odd-b_123x235mm"));
  EXPECT_FALSE(SameMediaName("iso_a4_210x297mm", "custom_a4_210x297mm"));
}

}  // namespace
