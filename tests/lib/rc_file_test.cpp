/*
 * Checks the reading of a settings file, from single lines up to the whole load. A line is read
 * without its line feed, stripped of blanks, split at "=" into a row id and a value text, and the
 * value is then stored by the setter for a selection or a numeric row. The first tests take these
 * steps one at a time; the load tests write real files to a temporary directory and compare the
 * result code, the message on stderr, the printer name and the rows.
 */
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lib_fixture.h"
#include "run_program.h"

namespace {

using qvtest::TempDir;
using qvtest::WriteFile;

// Adds a temporary directory to the reset settings set, for the files that the tests write.
class RcFile : public LibTest {
 protected:
  TempDir dir;
};

TEST_F(RcFile, ReadConfigLineSplitsLongLinesAndKeepsCarriageReturns) {
  // With a buffer of 1024 bytes a piece holds 1023 characters and its zero, so 2500 characters
  // come out as 1023 + 1023 + 454. The marks on both sides of the first cut show that no character
  // is lost or doubled there.
  std::string longLine(2500, 'x');
  longLine[1022] = 'A';  // last character of the first piece
  longLine[1023] = 'B';  // first character of the second
  WriteFile(dir / "f", longLine + "\n" + "a=b\r\n" + "\n" + "last");
  FILE* fp = fopen((dir / "f").c_str(), "r");
  ASSERT_NE(fp, nullptr);
  char buf[kLineSize];
  std::vector<std::string> lines;
  while (ReadConfigLine(buf, sizeof buf, fp)) lines.emplace_back(buf);
  fclose(fp);
  // Three pieces of the long line, then "a=b", the empty line and "last". An empty line must not
  // be taken for the end of the file, and the last line counts without a line feed.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].size(), 1023u);
  EXPECT_EQ(lines[0].back(), 'A');
  EXPECT_EQ(lines[1].size(), 1023u);
  EXPECT_EQ(lines[1].front(), 'B');
  EXPECT_EQ(lines[2].size(), 454u);
  EXPECT_EQ(lines[3], "a=b\r");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "last");
}

TEST_F(RcFile, DeleteBlanksRemovesSpacesAndTabsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"  Copies = 3 ", "Copies=3"}, {"\t[ my printer ]\t", "[myprinter]"}, {"a\r\n", "a\r\n"}, {"", ""},
      {"nochange", "nochange"},
  };
  for (auto [in, want] : cases) {
    char buf[64];
    // The blanks are removed in place, so the literal is copied to a writable buffer first; the
    // returned pointer is that same buffer.
    strcpy(buf, in);
    EXPECT_EQ(DeleteBlanks(buf), buf);
    EXPECT_STREQ(buf, want);
  }
}

// The result is the row id, -1 for a name not in the table, or -2 for a line without "=".
TEST_F(RcFile, SplitParamLine) {
  struct Case {
    const char* pszLine;
    int nResult;
    const char* pszValue;
  };
  const Case cases[] = {
      {"Copies=3", 4, "3"},
      {"Language=us", 21, "us"},
      {"MediaType=a=b", 0, "a=b"},  // the name ends at the first "="
      {"mediatype=Plain", -1, "Plain"},
      {"Unknown=", -1, ""},
      {"=Plain", -1, "Plain"},
      {"NoEqualSign", -2, "untouched"},
  };
  for (const Case& c : cases) {
    // Filled afresh for every case: with -1 the value text is still copied out, with -2 the buffer
    // is not touched.
    char value[kLineSize] = "untouched";
    EXPECT_EQ(SplitParamLine(c.pszLine, value), c.nResult) << c.pszLine;
    EXPECT_STREQ(value, c.pszValue) << c.pszLine;
  }
}

// The name is looked up before the flag is tested, so an unknown text gives -1 even with the test
// on, and only a known value can give -2.
TEST_F(RcFile, SetSelectionParamResultsAndIndex) {
  // Enable tests off: any value name is taken.
  EXPECT_EQ(SetSelectionParam(kRowMediaType, "Glossy", &g_RcInfo, 0), 0);
  EXPECT_EQ(Row(kRowMediaType).nIndex, 11);
  // Unknown text and other letter case: -1, index unchanged.
  EXPECT_EQ(SetSelectionParam(kRowMediaType, "glossy", &g_RcInfo, 1), -1);
  EXPECT_EQ(SetSelectionParam(kRowMediaType, "Glossy Paper", &g_RcInfo, 0), -1);
  EXPECT_EQ(Row(kRowMediaType).nIndex, 11);
  // Test on and the flag not set: -2, no current value left.
  EXPECT_EQ(SetSelectionParam(kRowMediaType, "Plain", &g_RcInfo, 1), -2);
  EXPECT_EQ(Row(kRowMediaType).nIndex, -1);
  Row(kRowMediaType).anEnable[0] = 1;
  EXPECT_EQ(SetSelectionParam(kRowMediaType, "Plain", &g_RcInfo, 1), 0);
  EXPECT_EQ(Row(kRowMediaType).nIndex, 0);
  // A flag that is set but not exactly 1 does not enable.
  Row(kRowMediaType).anEnable[1] = 2;
  EXPECT_EQ(SetSelectionParam(kRowMediaType, "Thin", &g_RcInfo, 1), -2);
  // The first of two equal value names is the one found.
  EXPECT_EQ(SetSelectionParam(kRowPageSize, "Postcard", &g_RcInfo, 0), 0);
  // PageSize has Postcard at 25 and again at 34; by name only the first can be reached.
  EXPECT_EQ(Row(kRowPageSize).nIndex, 25);
  // A row without values refuses every text.
  EXPECT_EQ(SetSelectionParam(kRowCopies, "1", &g_RcInfo, 0), -1);
  EXPECT_EQ(Row(kRowCopies).nIndex, -1);
}

TEST_F(RcFile, SetNumericalParamParsingAndBounds) {
  struct Case {
    const char* pszText;
    int nCheck;
    int nResult;
    // Shows whether the call stored anything: a refused number leaves the 7.
    int nStored;  // nValue afterwards (starting from 7)
  };
  // The reset leaves the bounds at 0..0, which would refuse nearly every checked case below.
  Row(kRowCopies).nMin = 1;
  Row(kRowCopies).nMax = 99;
  // Bounds are tested before the number is cut to 16 bits: 65537 is refused although it would be
  // stored as 1. The cut to 32 bits comes earlier, so 4294967297, which is 2^32 + 1, passes as 1.
  // Text without digits counts as 0, which the range 1..99 refuses.
  const Case cases[] = {
      {"1", 1, 0, 1},
      {"99", 1, 0, 99},
      {"0", 1, -3, 7},
      {"100", 1, -3, 7},
      {"  +42abc", 1, 0, 42},
      {"abc", 1, -3, 7},
      {"", 0, 0, 0},
      {"-5", 0, 0, -5},
      {"65536", 0, 0, 0},
      {"65537", 1, -3, 7},
      {"32768", 0, 0, -32768},
      {"4294967297", 1, 0, 1},
      {"99999999999999999999", 0, 0, -1},  // clamped to the 64-bit maximum, low 16 bits
  };
  for (const Case& c : cases) {
    Row(kRowCopies).nValue = 7;
    EXPECT_EQ(SetNumericalParam(kRowCopies, c.pszText, &g_RcInfo, c.nCheck), c.nResult) << c.pszText;
    EXPECT_EQ(Row(kRowCopies).nValue, c.nStored) << c.pszText;
  }
}

// One settings file and what a load must leave behind. Rows not listed in expect are not checked.
struct LoadCase {
  const char* pszName;
  std::string content;
  // 0 for a file read to its end, 5 for a bad printer name line.
  int nResult;
  const char* pszStderr;
  const char* pszPrinter;
  // Rows to check: a selection row's nIndex, a numeric row's nValue.
  std::vector<std::pair<int, int>> expect;
};

// The longest printer name accepted. It must stay above the table, which is initialised after it
// and keeps a pointer to its characters.
const std::string kLong31(31, 'p');

// Unknown names, unknown values and lines without "=" do not make a load fail; only the bracket
// line can. An error stops the reading but undoes nothing: the second header case keeps Copies=3
// from before it and never reaches Copies=4. Numbers are stored without a bounds test, so -300 is
// taken although the bounds are 0..0, and 40000 wraps to -25536.
const LoadCase kLoadCases[] = {
    {"written by the tool",
     "[model]\nMediaType=Glossy\nPageSize=A4\nInputSlot=Tray2\nQVResolution=Fine\nCopies=3\n"
     "Collate=ON\nQVReverse=ON\nQVMonoColor=Mono\nQVColorMatching=None\nQVGray=ON\n"
     "QVEnhanceBlkPrt=ON\nTonerSaveMode=ON\nQVImproveOutput=QVFixIntensity\nBrightness=-5\n"
     "Contrast=5\nRedKey=1\nGreenKey=2\nBlueKey=3\nSaturation=-4\nQVDuplex=DuplexNoTumble\n"
     "QVSkipBlank=ON\nLanguage=other\n",
     0,
     "",
     "model",
     {{0, 11}, {1, 5},  {2, 2},   {3, 2},  {4, 3},  {5, 1},  {6, 1},  {7, 2},   {8, 3},  {9, 1},  {10, 1},
      {11, 1}, {12, 2}, {13, -5}, {14, 5}, {15, 1}, {16, 2}, {17, 3}, {18, -4}, {19, 2}, {20, 1}, {21, 2}}},
    {"hand edited: comments, blanks, any order",
     "# my printer\n\n  \t\n[ my printer ] trailing\n# Copies=9\n Copies = 4 \nPageSize\t=\tPostcard\n",
     0,
     "",
     "myprinter",
     {{4, 4}, {1, 25}, {0, 0}}},
    {"header without closing bracket", "[abc\nCopies=2\n", 0, "", "abc", {{4, 2}}},
    {"name of 31 characters", "[" + kLong31 + "]\n", 0, "", kLong31.c_str(), {}},
    {"later entry wins", "[p]\nMediaType=Thin\nMediaType=Label\n", 0, "", "p", {{0, 10}}},
    {"values compared exactly",
     "[p]\nMediaType=plain\nMediaType=Plain Paper\nQVResolution=Draft\n",
     0,
     "",
     "p",
     {{0, 0}, {3, 0}}},
    {"numbers: letters, empty, negative, wrap",
     "[p]\nCopies=12abc\nBrightness=\nContrast=-300\nRedKey=65536\nGreenKey=40000\n",
     0,
     "",
     "p",
     {{4, 12}, {13, 0}, {14, -300}, {15, 0}, {16, 40000 - 65536}}},
    {"carriage returns: selection values lost, numbers kept",
     "[p]\r\nMediaType=Glossy\r\nCopies=5\r\n",
     0,
     "",
     "p",
     {{0, 0}, {4, 5}}},
    {"unknown names and lines without = are passed over",
     "[p]\nFoo=1\nJustText\nLanguage=canada\n",
     0,
     "",
     "p",
     {{21, 1}}},
    {"empty file", "", 0, "", "", {{4, 1}}},
    {"header preceded by a comment marker is a comment", "#[p]\n", 0, "", "", {}},
    {"entry before the header", "Copies=3\n[p]\n", 5, "Error: invalid printer name at rc-file !!\n", "", {{4, 1}}},
    {"second header",
     "[p]\nCopies=3\n[p]\nCopies=4\n",
     5,
     "Error: invalid printer name at rc-file !!\n",
     "p",
     {{4, 3}}},
    {"lone [", "[\n", 5, "Error: invalid printer name at rc-file !!\n", "", {}},
    {"empty brackets", "[]\n", 5, "Error: invalid printer name at rc-file !!\n", "", {}},
    {"name of 32 characters",
     "[" + kLong31 + "x]\nCopies=2\n",
     5,
     "Error: invalid printer name at rc-file !!\n",
     "",
     {{4, 1}}},
    {"bad header as last line without line feed",
     "[p]\nCopies=2\n[q]",
     5,
     "Error: invalid printer name at rc-file !!\n",
     "p",
     {{4, 2}}},
};

TEST_F(RcFile, LoadRcFileCases) {
  for (const LoadCase& c : kLoadCases) {
    SCOPED_TRACE(c.pszName);
    // Needed for every case, since a load changes only what the file names and would otherwise
    // show values of the case before.
    ResetRcInfo();
    WriteFile(dir / "rc", c.content);
    testing::internal::CaptureStderr();
    int nResult = LoadRcFile((dir / "rc").c_str(), &g_RcInfo);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nResult, c.nResult);
    EXPECT_EQ(err, c.pszStderr);
    EXPECT_STREQ(g_RcInfo.szPrinterName, c.pszPrinter);
    for (auto [nId, nWant] : c.expect) {
      const RcParam& row = Row(nId);
      // A count above 0 marks a selection row, whose expected number is an index; otherwise it is
      // the number itself.
      EXPECT_EQ(row.nCount > 0 ? row.nIndex : row.nValue, nWant) << row.pszName;
    }
  }
}

TEST_F(RcFile, LoadRcFileIgnoresEnableFlagsAndKeepsUnnamedRows) {
  // Neither value is a default, so a load that reset the rows it does not find in the file would
  // be noticed.
  Row(kRowPageSize).nIndex = 7;
  Row(kRowBrightness).nValue = 9;
  WriteFile(dir / "rc", "[p]\nMediaType=PlainHagakiAddr\n");
  EXPECT_EQ(LoadRcFile((dir / "rc").c_str(), &g_RcInfo), 0);
  EXPECT_EQ(Row(kRowMediaType).nIndex, 18);  // not enabled, taken all the same
  EXPECT_EQ(Row(kRowPageSize).nIndex, 7);
  EXPECT_EQ(Row(kRowBrightness).nValue, 9);
}

TEST_F(RcFile, LoadRcFileUnreadable) {
  // A failed open must leave the printer name as it was.
  strcpy(g_RcInfo.szPrinterName, "before");
  std::string missing = dir / "missing";
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadRcFile(missing.c_str(), &g_RcInfo), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: " + missing + " :cannot open file !!\n");
  EXPECT_STREQ(g_RcInfo.szPrinterName, "before");

  // A directory opens but cannot be read: not an empty settings file.
  testing::internal::CaptureStderr();
  // Opening succeeds here and the first read fails, so the result depends on telling a read error
  // from the end of the file. Otherwise it would be 0, as for an empty file.
  EXPECT_EQ(LoadRcFile(dir.path().c_str(), &g_RcInfo), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: " + dir.path() + " :cannot open file !!\n");
}

}  // namespace
