/*
 * Checks the functions that read the settings set: the type of a row, its current value as name,
 * inner number or text, and the search for a row by name or option. For selection rows the answers
 * go through nIndex, so several tests first move or clear that index and then look at what the
 * query returns. Numeric rows answer from nValue and their bounds. The last test expects wrong
 * arguments to stop the process.
 */
#include <cstring>
#include <string>

#include "lib_fixture.h"

namespace {

using ParamQuery = LibTest;

// The types are 0 for selection rows, 1 for numeric rows, 2 for Language and 3 for the rest. Row
// 20, QVSkipBlank, exists but also gives 3, as do ids outside the table.
TEST_F(ParamQuery, GetParamType) {
  const std::pair<int, int> cases[] = {{-1, 3}, {0, 0},  {3, 0},  {4, 1},  {12, 0}, {13, 1},
                                       {18, 1}, {19, 0}, {20, 3}, {21, 2}, {22, 3}, {1000, 3}};
  for (auto [nId, nType] : cases) EXPECT_EQ(GetParamType(nId, &g_RcInfo), nType) << nId;
  // A set with fewer rows has no rows beyond its count.
  g_RcInfo.nParamCount = 10;
  EXPECT_EQ(GetParamType(12, &g_RcInfo), 3);
}

TEST_F(ParamQuery, GetPjpInnerValueFollowsTheCurrentValue) {
  EXPECT_EQ(GetPjpInnerValue(kRowInputSlot, &g_RcInfo), 7);  // AutoSelect
  EXPECT_EQ(GetPjpInnerValue(kRowColorMatching, &g_RcInfo), 3);
  EXPECT_EQ(GetPjpInnerValue(kRowLanguage, &g_RcInfo), 1);
  // EnvYou2 is value 38 of the page sizes, and the inner list holds 306 at that index.
  SetSelectionParam(kRowPageSize, "EnvYou2", &g_RcInfo, 0);
  EXPECT_EQ(GetPjpInnerValue(kRowPageSize, &g_RcInfo), 306);
}

TEST_F(ParamQuery, GetParamValueByName) {
  EXPECT_STREQ(GetParamValueByName("PageSize", &g_RcInfo), "A3");
  EXPECT_STREQ(GetParamValueByName("QVSkipBlank", &g_RcInfo), "OFF");
  EXPECT_EQ(GetParamValueByName("pagesize", &g_RcInfo), nullptr);
  EXPECT_EQ(GetParamValueByName("-pt", &g_RcInfo), nullptr);
  EXPECT_EQ(GetParamValueByName("Copies", &g_RcInfo), nullptr);  // numeric: no value name
  // Without a current value there is no name to return.
  Row(kRowMediaType).nIndex = -1;
  EXPECT_EQ(GetParamValueByName("MediaType", &g_RcInfo), nullptr);
}

// The search is exact in letter case and returns the row id, or -1. Language has a null option,
// which an empty text must not match.
TEST_F(ParamQuery, FindParamByOption) {
  EXPECT_EQ(FindParamByOption("-pt"), 1);
  EXPECT_EQ(FindParamByOption("-sb"), 20);
  EXPECT_EQ(FindParamByOption("-satu"), 18);
  EXPECT_EQ(FindParamByOption("PageSize"), -1);
  EXPECT_EQ(FindParamByOption("-PT"), -1);
  EXPECT_EQ(FindParamByOption(""), -1);
  EXPECT_EQ(FindParamByOption("-rcfile"), -1);
}

TEST_F(ParamQuery, SetEnabledSelection) {
  // Only DuplexNoTumble is enabled, so the three outcomes can be told apart on one row.
  Row(kRowDuplex).anEnable[2] = 1;
  EXPECT_EQ(SetEnabledSelection(kRowDuplex, "DuplexNoTumble", &g_RcInfo), 0);
  EXPECT_EQ(Row(kRowDuplex).nIndex, 2);
  // A display text is not a value name: -1, and the index stays.
  EXPECT_EQ(SetEnabledSelection(kRowDuplex, "Long-edged binding", &g_RcInfo), -1);
  EXPECT_EQ(Row(kRowDuplex).nIndex, 2);
  // A known value that is not enabled gives -2 and also clears the index, unlike an unknown one.
  EXPECT_EQ(SetEnabledSelection(kRowDuplex, "DuplexTumble", &g_RcInfo), -2);
  EXPECT_EQ(Row(kRowDuplex).nIndex, -1);
  EXPECT_EQ(SetEnabledSelection(kRowSkipBlank, "ON", &g_RcInfo), 0);  // always enabled
}

TEST_F(ParamQuery, GetParamItemValueBufferRule) {
  char buf[8];
  // The filler shows that a refused call leaves the buffer alone.
  memset(buf, '#', sizeof buf);
  // "A3" needs its zero and one byte more: 4 bytes.
  EXPECT_EQ(GetParamItemValue(kRowPageSize, &g_RcInfo, buf, 3), -1);
  EXPECT_EQ(buf[0], '#');
  EXPECT_EQ(GetParamItemValue(kRowPageSize, &g_RcInfo, buf, 4), 0);
  EXPECT_STREQ(buf, "A3");
  EXPECT_EQ(GetParamItemValue(kRowLanguage, &g_RcInfo, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "us");
  // QVSkipBlank has type 3 and is refused like a row that does not exist, even though it has a
  // current value.
  EXPECT_EQ(GetParamItemValue(kRowSkipBlank, &g_RcInfo, buf, sizeof buf), -1);
  EXPECT_EQ(GetParamItemValue(22, &g_RcInfo, buf, sizeof buf), -1);
  Row(kRowMediaType).nIndex = -1;
  EXPECT_EQ(GetParamItemValue(kRowMediaType, &g_RcInfo, buf, sizeof buf), -1);
}

// A number is given out only when it lies within nMin and nMax, so the zero bounds of a fresh set
// refuse the default of 1 copy.
TEST_F(ParamQuery, GetParamItemValueNumbersNeedValidBounds) {
  char buf[8];
  EXPECT_EQ(GetParamItemValue(kRowCopies, &g_RcInfo, buf, sizeof buf), -1);  // bounds 0..0, value 1
  Row(kRowCopies).nMin = 1;
  Row(kRowCopies).nMax = 99;
  // "1" needs 3 bytes by the same buffer rule: the digit, its zero and one byte more.
  EXPECT_EQ(GetParamItemValue(kRowCopies, &g_RcInfo, buf, 2), -1);
  EXPECT_EQ(GetParamItemValue(kRowCopies, &g_RcInfo, buf, 3), 0);
  EXPECT_STREQ(buf, "1");
  Row(kRowBrightness).nMin = -32768;
  Row(kRowBrightness).nMax = 32767;
  Row(kRowBrightness).nValue = -32768;
  // "-32768" has six characters, so 8 bytes is exactly enough.
  EXPECT_EQ(GetParamItemValue(kRowBrightness, &g_RcInfo, buf, 8), 0);
  EXPECT_STREQ(buf, "-32768");
  Row(kRowContrast).nMin = 5;
  Row(kRowContrast).nMax = 1;  // reversed bounds
  Row(kRowContrast).nValue = 3;
  EXPECT_EQ(GetParamItemValue(kRowContrast, &g_RcInfo, buf, sizeof buf), -1);
}

using ParamQueryDeathTest = ParamQuery;

TEST_F(ParamQueryDeathTest, ProgrammingErrorsStopTheProcess) {
  char buf[8];
  EXPECT_DEATH(GetParamType(0, nullptr), "qvfiletool.*pRcInfo");
  EXPECT_DEATH(GetParamItemValue(0, nullptr, buf, 8), "qvfiletool.*pRcInfo");
  EXPECT_DEATH(GetParamItemValue(0, &g_RcInfo, nullptr, 8), "qvfiletool.*pszBuf");
  EXPECT_DEATH(GetParamItemValue(0, &g_RcInfo, buf, 0), "qvfiletool.*nSize");
  EXPECT_DEATH(FreeConstraint(nullptr), "qvfiletool.*pRcInfo");
  // The index is cleared in the child process only, so the set of the test process stays as it
  // was.
  EXPECT_DEATH(
      {
        Row(kRowMediaType).nIndex = -1;
        GetPjpInnerValue(kRowMediaType, &g_RcInfo);
      },
      "qvfiletool.*pParam->nIndex >= 0");
}

}  // namespace
