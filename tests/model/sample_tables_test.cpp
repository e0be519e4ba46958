// The sample model's paper tables: an entry for every PageSize value in
// each table, made from the real sheet size, and read by the filter.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "pwg_test_support.h"
#include "qvfiletool.h"
#include "run_program.h"

namespace qvtest {
namespace {

const std::string kModelDir = SourceDir() + "/model/sample";

struct Entry {
  std::vector<long> anNumbers;
};

// The paperinf file: a header of four words, then word, width, height.
std::map<std::string, Entry> ReadPaperInf() {
  std::istringstream in(ReadFile(kModelDir + "/paperinfij2"));
  std::string word;
  for (int i = 0; i < 4; ++i) in >> word;
  std::map<std::string, Entry> entries;
  long w, h;
  while (in >> word >> w >> h) {
    EXPECT_FALSE(entries.count(word)) << "paperinfij2 names " << word << " twice";
    entries[word] = {{w, h}};
  }
  EXPECT_TRUE(in.eof()) << "paperinfij2 holds something other than entries after " << word;
  return entries;
}

// ImagingArea or PaperDimension: a line per entry, word and numbers; lines
// beginning with "#" are comments.
std::map<std::string, Entry> ReadLineTable(const char* pszName, size_t nNumbers) {
  std::istringstream in(ReadFile(kModelDir + "/" + pszName));
  std::string line;
  std::map<std::string, Entry> entries;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string word;
    Entry entry;
    fields >> word;
    long n;
    while (fields >> n) entry.anNumbers.push_back(n);
    EXPECT_EQ(entry.anNumbers.size(), nNumbers) << pszName << ": " << line;
    EXPECT_FALSE(entries.count(word)) << pszName << " names " << word << " twice";
    entries[word] = entry;
  }
  return entries;
}

// The distinct PageSize value names of the settings table, each with ":".
std::set<std::string> PaperWords() {
  const RcParam& row = g_RcInfo.pParams[kRowPageSize];
  EXPECT_EQ(row.nCount, 43);
  std::set<std::string> words;
  for (int i = 0; i < row.nCount; ++i) words.insert(std::string(row.ppszValue[i]) + ":");
  return words;
}

std::set<std::string> Keys(const std::map<std::string, Entry>& entries) {
  std::set<std::string> keys;
  for (const auto& [key, entry] : entries) keys.insert(key);
  return keys;
}

TEST(SampleTables, EveryPageSizeValueHasOneEntryInEachTable) {
  std::set<std::string> words = PaperWords();
  EXPECT_EQ(words.size(), 42u) << "\"Postcard\" stands twice";
  EXPECT_EQ(Keys(ReadPaperInf()), words);
  EXPECT_EQ(Keys(ReadLineTable("ImagingArea", 4)), words);
  EXPECT_EQ(Keys(ReadLineTable("PaperDimension", 2)), words);
}

TEST(SampleTables, SizesComeFromTheSheetAt300Dpi) {
  std::map<std::string, Entry> image = ReadPaperInf();
  std::map<std::string, Entry> area = ReadLineTable("ImagingArea", 4);
  std::map<std::string, Entry> sheet = ReadLineTable("PaperDimension", 2);
  for (const std::string& word : PaperWords()) {
    SCOPED_TRACE(word);
    const std::vector<long>& px = image[word].anNumbers;
    const std::vector<long>& pt = sheet[word].anNumbers;
    const std::vector<long>& ia = area[word].anNumbers;
    ASSERT_EQ(px.size(), 2u);
    ASSERT_EQ(pt.size(), 2u);
    ASSERT_EQ(ia.size(), 4u);
    bool bBorderless = word.find("_B") != std::string::npos;
    // The image is the upright sheet at 300 dpi; borderless images add a
    // bleed of 36 pixels at each edge.  Points are rounded, so the pixel
    // size may differ from points x 300 / 72 by up to 2.6 pixels.
    for (int i = 0; i < 2; ++i) {
      double dExpected = pt[i] * 300.0 / 72.0 + (bBorderless ? 72 : 0);
      EXPECT_LE(std::fabs(px[i] - dExpected), 2.6) << "dimension " << i;
      EXPECT_LE(px[i], 7200) << "longer than the longest line the filter sends";
    }
    EXPECT_LT(px[0], px[1]) << "the page image is upright";
    EXPECT_LT(pt[0], pt[1]) << "the sheet is upright";
    // The printable area lies within the sheet: the whole sheet for a
    // borderless size, else at least 3 mm (8.5 points) in from each edge.
    if (bBorderless) {
      EXPECT_EQ(ia, (std::vector<long>{0, 0, pt[0], pt[1]}));
    } else {
      EXPECT_GE(ia[0], 8.5);
      EXPECT_GE(ia[1], 8.5);
      EXPECT_LE(ia[2], pt[0] - 8.5);
      EXPECT_LE(ia[3], pt[1] - 8.5);
    }
  }
}

TEST(SampleTables, KnownSheetsHaveTheirStandardSize) {
  std::map<std::string, Entry> sheet = ReadLineTable("PaperDimension", 2);
  std::map<std::string, Entry> image = ReadPaperInf();
  const std::map<std::string, std::vector<long>> kSheets = {
      {"A4:", {595, 842}},        {"A3:", {842, 1191}},        {"Letter:", {612, 792}},      {"Legal:", {612, 1008}},
      {"Executive:", {522, 756}}, {"A5:", {420, 595}},         {"Postcard:", {283, 420}},    {"Env10:", {297, 684}},
      {"EnvDL:", {312, 624}},     {"Tabloid_S:", {792, 1224}}, {"QvPostC4x6_S:", {288, 432}}};
  for (const auto& [word, size] : kSheets) EXPECT_EQ(sheet[word].anNumbers, size) << word;
  EXPECT_EQ(image["A4:"].anNumbers, (std::vector<long>{2480, 3508}));
  EXPECT_EQ(image["QvA4_B:"].anNumbers, (std::vector<long>{2552, 3580}));
  EXPECT_EQ(image["Letter:"].anNumbers, (std::vector<long>{2550, 3300}));
}

TEST(SampleTables, TheFilterFindsEveryPageSize) {
  TempDir dir;
  std::string rc = ReadFile(kModelDir + "/qvsamplerc");
  size_t nAt = rc.find("PageSize=A4\n");
  ASSERT_NE(nAt, std::string::npos);
  const RcParam& row = g_RcInfo.pParams[kRowPageSize];
  for (int i = 0; i < row.nCount; ++i) {
    std::string changed = rc;
    changed.replace(nAt, 12, std::string("PageSize=") + row.ppszValue[i] + "\n");
    WriteFile(dir / "rc", changed);
    // Settings and tables are read before the pages: an empty job ends
    // with "No pages found!" once the paper size was found.
    RunResult result = RunProgram(PWGFILTER_PATH, {"-pi", kModelDir + "/paperinfij2", "-rc", dir / "rc"}, RunOptions{});
    EXPECT_EQ(result.nExit, 1) << row.ppszValue[i] << ": " << result.err;
    EXPECT_EQ(result.err, "ERROR: No pages found!\n") << row.ppszValue[i];
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace qvtest
