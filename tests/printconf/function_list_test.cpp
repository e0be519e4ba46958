// The func file reader, seen through the values that the tool then accepts
// (exit 0), refuses as not enabled (11) or as out of range (12).
#include "printconf_fixture.h"

namespace qvprintconf_test {
namespace {

struct Probe {
  std::vector<std::string> args;
  int nExit;
};

struct FuncCase {
  const char* pszName;
  std::string func;
  std::vector<Probe> probes;
};

void PrintTo(const FuncCase& c, std::ostream* os) { *os << c.pszName; }

class FunctionListTest : public PrintconfTest, public ::testing::WithParamInterface<FuncCase> {};

TEST_P(FunctionListTest, EnablesExactlyWhatTheFileSays) {
  const FuncCase& c = GetParam();
  for (const Probe& probe : c.probes) {
    SCOPED_TRACE(::testing::PrintToString(probe.args));
    PutModel(c.func, RcText("QV7000"));
    auto result = Run(probe.args);
    EXPECT_EQ(result.nExit, probe.nExit) << result.err;
    if (probe.nExit != 0) {
      EXPECT_EQ(Get(RcPath()), RcText("QV7000"));
    }
  }
}

const std::string kHeader = "[SelectionItem]\n";

const FuncCase kFuncCases[] = {
    {"EmptyFile",
     "",
     {{{"-md", "Plain"}, 11},
      {{"-pt", "A3"}, 11},
      {{"-duplex", "None"}, 11},
      {{"-copies", "0"}, 0},
      {{"-copies", "1"}, 12},
      {{"-brit", "-1"}, 12},
      {{"-sb", "ON"}, 0},
      {{"-sb", "OFF"}, 0}}},
    {"BlanksAndTabsAreRemoved",
     "  [ Selection Item ]\n\tMedia Type = { Plain ,\tGlossy }  \n",
     {{{"-md", "Plain"}, 0}, {{"-md", "Glossy"}, 0}, {{"-md", "Thin"}, 11}}},
    {"CarriageReturnsBreakTheHeader",
     "[SelectionItem]\r\nMediaType={Plain,Glossy}\r\nCopies={\"1~99\"}\r\n",
     {{{"-md", "Plain"}, 11}, {{"-copies", "5"}, 12}, {{"-copies", "0"}, 0}}},
    {"CarriageReturnsAfterTheListDoNotMatter",
     kHeader + "MediaType={Plain,Glossy}\r\nCopies={\"1~99\"}\r\n",
     {{{"-md", "Glossy"}, 0}, {{"-copies", "99"}, 0}}},
    {"ListWithoutClosingBraceDropsTheLastToken",
     kHeader + "MediaType={Plain,Thin,Glossy\n",
     {{{"-md", "Plain"}, 0}, {{"-md", "Thin"}, 0}, {{"-md", "Glossy"}, 11}}},
    {"CommaAfterClosingBraceStillSplits",
     kHeader + "MediaType={Plain,Thin},Glossy}\n",
     {{{"-md", "Plain"}, 0}, {{"-md", "Thin"}, 11}, {{"-md", "Glossy"}, 0}}},
    {"ListWithoutOpeningBraceIsPassedOver",
     kHeader + "MediaType=Plain,Glossy}\n",
     {{{"-md", "Plain"}, 11}, {{"-md", "Glossy"}, 11}}},
    {"EmptyTokensAndUnknownNamesChangeNothing",
     kHeader + "MediaType={,,Plain Paper,plain,Thin,}\n",
     {{{"-md", "Thin"}, 0}, {{"-md", "Plain"}, 11}}},
    {"TextAfterTheLastTokenIsIgnored",
     kHeader + "InputSlot={Tray1}Tray2}\n",
     {{{"-inslot", "Tray1"}, 0}, {{"-inslot", "Tray2"}, 11}}},
    {"ListsOfOneRowAddUp",
     kHeader + "MediaType={Plain}\nPageSize={A4}\nMediaType={Thin}\n",
     {{{"-md", "Plain"}, 0}, {{"-md", "Thin"}, 0}, {{"-pt", "A4"}, 0}, {{"-md", "Glossy"}, 11}}},
    {"PostcardIsEnabledByItsValueName",
     kHeader + "PageSize={Postcard}\n",
     {{{"-pt", "Postcard"}, 0}, {{"-pt", "Hagaki"}, 2}, {{"-pt", "A4"}, 11}}},
    {"EntriesOutsideTheSectionArePassedOver",
     "MediaType={Plain}\n"
     "[Other]\nMediaType={Thin}\n"
     "[selectionitem]\nMediaType={Thick}\n"
     "[SelectionItem]x\nMediaType={Glossy}\n"
     "[SelectionItem\nMediaType={Label}\n"
     "[SelectionItem]\n# MediaType={Env}\n#\nMediaType{Inkjet}\nmediatype={BOND}\n"
     "QVGray={ON}\n"
     "[End]\nQVReverse={ON}\n"
     "[SelectionItem]\nCollate={ON}\n",
     {{{"-md", "Plain"}, 11},
      {{"-md", "Thin"}, 11},
      {{"-md", "Thick"}, 11},
      {{"-md", "Glossy"}, 11},
      {{"-md", "Label"}, 11},
      {{"-md", "Env"}, 11},
      {{"-md", "Inkjet"}, 11},
      {{"-md", "BOND"}, 11},
      {{"-gray", "ON"}, 0},
      {{"-rev", "ON"}, 11},
      {{"-collate", "ON"}, 0}}},
    {"SkipBlankAndLanguageAreNotLimited",
     kHeader + "QVSkipBlank={}\nLanguage={}\nQVSkipBlank={\"1~2\"}\n",
     {{{"-sb", "ON"}, 0}, {{"-sb", "OFF"}, 0}}},
    {"ValueListForANumericRowSetsNoRange", kHeader + "Copies={1,2}\n", {{{"-copies", "0"}, 0}, {{"-copies", "1"}, 12}}},
    {"RangeForASelectionRowEnablesNothing", kHeader + "MediaType={\"1~2\"}\n", {{{"-md", "Plain"}, 11}}},
    // A line of 1023 characters or more is read in pieces; the second piece
    // of this one is an entry of its own.
    {"LongLinesAreReadInPieces",
     kHeader + "#" + std::string(1022, 'x') + "MediaType={Glossy}\n",
     {{{"-md", "Glossy"}, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FunctionListTest, ::testing::ValuesIn(kFuncCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Range entries: the line under test follows a valid range of 1 to 5, so a
// range that is passed over leaves 1 to 5 in place.
struct RangeCase {
  std::string entry;
  int nLow;   // expected smallest accepted value
  int nHigh;  // expected largest accepted value
};

TEST_F(PrintconfTest, RangeEntries) {
  const RangeCase cases[] = {
      {"Copies={\"2~7\"}", 2, 7},
      {"Copies={\"7~2\"}", 2, 7},          // reversed: the smaller is the lower bound
      {"Copies = { \" 3 ~ 8 \" }", 3, 8},  // blanks removed first
      {"Copies={\"2x~7y\"}junk", 2, 7},    // leading digits count
      {"Copies={\"~4\"}", 0, 4},           // no digits read as 0
      {"Copies={\"+3~-2\"}", -2, 3},
      {"Copies={\"-32768~32767\"}", -32768, 32767},
      {"Copies={\"6~6\"", 6, 6},       // nothing after the closing quote is read
      {"Copies={\"1~32768\"}", 1, 5},  // beyond 16 bits: passed over
      {"Copies={\"-32769~3\"}", 1, 5},
      {"Copies={\"1~99999999999999999999999\"}", 1, 5},
      {"Copies={2~7}", 1, 5},                        // no double quotes
      {"Copies=\"2~7\"", 1, 5},                      // no "{"
      {"Copies={\"2-7\"}", 1, 5},                    // no "~"
      {"Copies={\"2~7}", 1, 5},                      // no closing quote
      {"Copies", 1, 5},                              // no "="
      {"Copies={\"2~7\"}\nCopies={\"3~4\"}", 3, 4},  // the last valid range wins
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.entry);
    PutModel(kHeader + "Copies={\"1~5\"}\n" + c.entry + "\n", RcText("QV7000"));
    for (int nValue : {c.nLow - 1, c.nLow, c.nHigh, c.nHigh + 1}) {
      auto result = Run({"-copies", std::to_string(nValue)});
      bool bInside = nValue >= c.nLow && nValue <= c.nHigh;
      EXPECT_EQ(result.nExit, bInside ? 0 : 12) << nValue << " " << result.err;
      if (bInside) {
        EXPECT_EQ(Get(RcPath()), RcText("QV7000", {{"Copies", std::to_string(nValue)}}));
      }
    }
  }
}

// Every numeric row takes its own range.
TEST_F(PrintconfTest, EveryNumericRowHasItsRange) {
  PutModel();
  const std::pair<const char*, int> limits[] = {{"-copies", 99}, {"-brit", 50}, {"-cont", 50}, {"-red", 20},
                                                {"-green", 20},  {"-blue", 20}, {"-satu", 10}};
  for (const auto& [option, nHigh] : limits) {
    SCOPED_TRACE(option);
    EXPECT_EQ(Run({option, std::to_string(nHigh)}).nExit, 0);
    EXPECT_EQ(Run({option, std::to_string(nHigh + 1)}).nExit, 12);
  }
}

}  // namespace
}  // namespace qvprintconf_test
