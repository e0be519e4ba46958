/*
 * Pins the built-in settings table as ResetRcInfo leaves it: names, options, defaults, value
 * lists, constraint texts and the sets that group rows by kind. Expected data stands in two
 * constant tables, one with an entry per row and one with selected values, and the tests walk them
 * and compare each entry with g_RcInfo. Row ids are positions in the table, so inserting or moving
 * a row breaks these checks as well as other tests that use the numbers.
 */
#include <cstring>
#include <string>

#include "lib_fixture.h"

namespace {

using ParamTable = LibTest;

// What one row must look like after a reset. A selection row has a default value name and a count
// above 0; a numeric row has count 0, a null name and a default number.
struct RowDefault {
  int nId;
  const char* pszName;
  // Null for Language, which has no command line option.
  const char* pszOption;
  int nCount;
  const char* pszDefault;  // value name of the default, nullptr for numeric rows
  int nValue;              // default number of a numeric row
};

// The table as the printer family defines it.
constexpr RowDefault kRows[] = {
    {0, "MediaType", "-md", 19, "Plain", 0},
    {1, "PageSize", "-pt", 43, "A3", 0},
    {2, "InputSlot", "-inslot", 5, "AutoSelect", 0},
    {3, "QVResolution", "-reso", 3, "Normal", 0},
    {4, "Copies", "-copies", 0, nullptr, 1},
    {5, "Collate", "-collate", 2, "OFF", 0},
    {6, "QVReverse", "-rev", 2, "OFF", 0},
    {7, "QVMonoColor", "-corm", 3, "Auto", 0},
    {8, "QVColorMatching", "-cm", 4, "Auto", 0},
    {9, "QVGray", "-gray", 2, "OFF", 0},
    {10, "QVEnhanceBlkPrt", "-bp", 2, "OFF", 0},
    {11, "TonerSaveMode", "-ts", 2, "OFF", 0},
    {12, "QVImproveOutput", "-improve", 3, "OFF", 0},
    {13, "Brightness", "-brit", 0, nullptr, 0},
    {14, "Contrast", "-cont", 0, nullptr, 0},
    {15, "RedKey", "-red", 0, nullptr, 0},
    {16, "GreenKey", "-green", 0, nullptr, 0},
    {17, "BlueKey", "-blue", 0, nullptr, 0},
    {18, "Saturation", "-satu", 0, nullptr, 0},
    {19, "QVDuplex", "-duplex", 3, "None", 0},
    {20, "QVSkipBlank", "-sb", 2, "OFF", 0},
    {21, "Language", nullptr, 3, "us", 0},
};

// The two kinds of row keep their current value in different fields: a selection row in nIndex
// with nValue 0, a numeric row in nValue with nIndex -1.
TEST_F(ParamTable, RowsAndDefaults) {
  ASSERT_EQ(g_RcInfo.nParamCount, 22);
  EXPECT_STREQ(g_RcInfo.szModelName, "");
  EXPECT_STREQ(g_RcInfo.szPrinterName, "");
  for (const RowDefault& want : kRows) {
    SCOPED_TRACE(want.pszName);
    const RcParam& row = Row(want.nId);
    EXPECT_STREQ(row.pszName, want.pszName);
    if (want.pszOption)
      EXPECT_STREQ(row.pszOption, want.pszOption);
    else
      EXPECT_EQ(row.pszOption, nullptr);
    EXPECT_EQ(row.nCount, want.nCount);
    if (want.pszDefault) {
      // Must stop the test here, because the next line uses nIndex to look into the value list.
      ASSERT_GE(row.nIndex, 0);
      EXPECT_STREQ(row.ppszValue[row.nIndex], want.pszDefault);
      EXPECT_EQ(row.nValue, 0);
      EXPECT_TRUE(IsRowIn(kSelectionRows, want.nId));
    } else {
      EXPECT_EQ(row.nIndex, -1);
      EXPECT_EQ(row.nValue, want.nValue);
      EXPECT_TRUE(IsRowIn(kNumericRows, want.nId));
    }
    // The table sets no bounds; they are 0..0 for every row, so a test that needs a range has to
    // fill it in first.
    EXPECT_EQ(row.nMin, 0);
    EXPECT_EQ(row.nMax, 0);
    // Only QVSkipBlank and Language start with their values enabled.
    bool bAllOn = want.nId == kRowSkipBlank || want.nId == kRowLanguage;
    // The flags behind the last value are checked too and must be 0. For QVSkipBlank, with two
    // values, flags 0 and 1 are set and the rest are clear.
    for (int k = 0; k < kMaxValues; ++k) EXPECT_EQ(row.anEnable[k], (bAllOn && k < row.nCount) ? 1 : 0) << "flag " << k;
  }
}

// One value of one row, seen in the three parallel lists: value name, display text and inner
// number.
struct ValueCase {
  int nId;
  int nIndex;
  const char* pszValue;
  const char* pszDisplay;
  // The number GetPjpInnerValue returns when this value is current. It need not be unique: both
  // Postcard entries, 25 and 34, have 43.
  int nInner;
};

// Values whose inner numbers or display texts do not follow the index.
constexpr ValueCase kValues[] = {
    {0, 4, "BOND", "Bond Paper", 6},
    {0, 5, "Recycled", "Recycled Paper", 5},
    {0, 18, "PlainHagakiAddr", "Plain HagakiAtena", 19},
    {1, 0, "A3", "A3", 8},
    {1, 2, "B4_S", "JB4", 12},
    {1, 8, "QvLetter_B", "US Letter (Borderless)", 1},
    {1, 25, "Postcard", "Postcard 1", 43},
    {1, 34, "Postcard", "Hagaki", 43},
    {1, 36, "EnvChou3", "Envelope MAX", 73},
    {1, 38, "EnvYou2", "Y2 Envelope", 306},
    {1, 42, "IndianLegal", "India Legal", 79},
    {2, 0, "AutoSelect", "Auto Select", 7},
    {2, 4, "MPTray", "MP Tray", 4},
    {3, 2, "Fine", "Fine", 2},
    {7, 0, "Auto", "Auto", 2},
    {7, 2, "Mono", "Mono", 0},
    {8, 0, "Auto", "Auto", 3},
    {8, 3, "None", "None", 0},
    {12, 0, "OFF", "off", 0},
    {12, 2, "QVFixIntensity", "Improve Toner Fixing", 2},
    {19, 1, "DuplexTumble", "Shot-edged binding", 1},
    {19, 2, "DuplexNoTumble", "Long-edged binding", 2},
    {20, 1, "ON", "ON", 1},
    {21, 0, "us", "LANG_USA", 1},
    {21, 2, "other", "LANG_OTHER", 0},
};

// The three lists are tied together by index alone, so an entry added to or left out of one of
// them shifts all that follow. B4_S, for example, must have JB4 and 12 at index 2 of the other
// lists.
TEST_F(ParamTable, ValueListsBelongTogetherByIndex) {
  for (const ValueCase& want : kValues) {
    SCOPED_TRACE(std::string(Row(want.nId).pszName) + " " + want.pszValue);
    const RcParam& row = Row(want.nId);
    EXPECT_STREQ(row.ppszValue[want.nIndex], want.pszValue);
    EXPECT_STREQ(row.ppszDisplay[want.nIndex], want.pszDisplay);
    EXPECT_EQ(row.pnInner[want.nIndex], want.nInner);
  }
  // Every display and value text exists for every value of every row.
  for (int nId = 0; nId < kParamCount; ++nId)
    for (int k = 0; k < Row(nId).nCount; ++k) {
      // A null here means that nCount is larger than the list really filled.
      EXPECT_NE(Row(nId).ppszValue[k], nullptr);
      EXPECT_NE(Row(nId).ppszDisplay[k], nullptr);
    }
}

TEST_F(ParamTable, BuiltInConstraintTexts) {
  // The fixed count marks how many leading texts are built in; right after a reset it equals the
  // total count.
  EXPECT_EQ(g_RcInfo.nFixedConstraints, 2);
  EXPECT_EQ(g_RcInfo.nConstraintCount, 2);
  EXPECT_STREQ(g_RcInfo.ppszConstraints[0],
               "PaperType={A4_B,Letter_B,A6_B,Photo_B,IndexCard_B,PhotoL_B,Photo2L_B,Hagaki_B}"
               "*RResolution={300,600,750,1200,1200x2400}");
  EXPECT_STREQ(g_RcInfo.ppszConstraints[1],
               "PaperType={A4_B,Letter_B,A6_B,Photo_B,IndexCard_B,PhotoL_B,Photo2L_B,Hagaki_B}"
               "*Media={PlainPaper,InkjetPaper,GlossyPaper,SlowDryingPaper}");
  // Unused slots are null up to the end of the array.
  for (int n = 2; n < kMaxConstraints; ++n) EXPECT_EQ(g_RcInfo.ppszConstraints[n], nullptr);
}

// The expected membership is derived from nCount, so a new row must also be entered in the
// matching sets. Language is left out of the settable rows, and the function list leaves out
// QVSkipBlank as well.
TEST_F(ParamTable, RowClassSets) {
  for (int nId = 0; nId < kParamCount; ++nId) {
    bool bSelection = Row(nId).nCount > 0;
    EXPECT_EQ(IsRowIn(kSelectionRows, nId), bSelection) << nId;
    EXPECT_EQ(IsRowIn(kNumericRows, nId), !bSelection) << nId;
    EXPECT_EQ(IsRowIn(kSettableSelectionRows, nId), bSelection && nId != kRowLanguage) << nId;
    EXPECT_EQ(IsRowIn(kFuncListSelectionRows, nId), bSelection && nId != kRowLanguage && nId != kRowSkipBlank) << nId;
  }
  // Ids just outside the table belong to no set.
  EXPECT_FALSE(IsRowIn(kSelectionRows, -1));
  EXPECT_FALSE(IsRowIn(kSelectionRows, 22));
}

}  // namespace
