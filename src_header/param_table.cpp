// The fixed table of the printer's 22 settings and the program's one
// settings set, born with the built-in defaults.

#include <array>
#include <cstdlib>
#include <cstring>

#include "qvfiletool.h"

namespace {

// ---- MediaType ----
constexpr const char* kMediaValue[] = {"Plain",
                                       "Thin",
                                       "Thick",
                                       "Thicker",
                                       "BOND",
                                       "Recycled",
                                       "Env",
                                       "EnvThin",
                                       "EnvThick",
                                       "PostCard",
                                       "Label",
                                       "Glossy",
                                       "Inkjet",
                                       "IJHagakiCom",
                                       "GlossyHagakiCom",
                                       "PlainHagakiCom",
                                       "IJHagakiAddr",
                                       "GlossyHagakiAddr",
                                       "PlainHagakiAddr"};
// Display texts run in the same order as kMediaValue. Position k means one medium in all three
// arrays, so an insertion or a move has to be made in each of them.
constexpr const char* kMediaDisplay[] = {
    "Plain Paper",     "Thin Paper",         "Thick Paper",        "Thicker Paper",    "Bond Paper",
    "Recycled Paper",  "Envelopes",          "Env.Thin",           "Env.Thick",        "PostCard",
    "Label",           "Glossy Paper",       "Inkjet Paper",       "Inkjet HagakiUra", "Glossy HagakiUra",
    "Plain HagakiUra", "Inkjet HagakiAtena", "Glossy HagakiAtena", "Plain HagakiAtena"};
// Inner values are not plain positions: "BOND" at index 4 gives 6, "Recycled" at 5 gives 5, and
// from "Env" at 6 onwards the value is the index plus one. The number 4 is not used.
constexpr uint16_t kMediaInner[] = {0, 1, 2, 3, 6, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// ---- PageSize ----
constexpr const char* kPageValue[] = {"A3",
                                      "QvA3_B_B",
                                      "B4_S",
                                      "Tabloid_S",
                                      "QvLedger_B_B",
                                      "A4",
                                      "QvA4_B",
                                      "Letter",
                                      "QvLetter_B",
                                      "Legal",
                                      "Executive",
                                      "A5",
                                      "A6",
                                      "QvA6_B",
                                      "ISOB5",
                                      "JISB5",
                                      "JISB6",
                                      "QvPostC4x6_S",
                                      "QvPostC4x6_B",
                                      "QvIndexC5x8_S",
                                      "QvIndexC5x8_B",
                                      "QvPhotoL_S",
                                      "QvPhotoL_B",
                                      "QvPhoto2L_S",
                                      "QvPhoto2L_B",
                                      "Postcard",
                                      "QvHagaki_B",
                                      "DoublePostcardRotated",
                                      "EnvDL",
                                      "EnvC5",
                                      "Env10",
                                      "EnvMonarch",
                                      "Qv3x5",
                                      "FanFoldGermanLegal",
                                      "Postcard",
                                      "EnvYou4",
                                      "EnvChou3",
                                      "EnvChou4",
                                      "EnvYou2",
                                      "210x270mm",
                                      "195x270mm",
                                      "MexicanLegal",
                                      "IndianLegal"};
// Texts are paired with kPageValue by position alone. Value names repeat, display texts do not:
// "Postcard" stands at index 25 as "Postcard 1" and at index 34 as "Hagaki". SetSelectionParam
// stops at the first match, so that name gives index 25.
constexpr const char* kPageDisplay[] = {"A3",
                                        "A3 (Borderless)",
                                        "JB4",
                                        "Tabloid",
                                        "Tabloid (Borderless)",
                                        "A4",
                                        "A4 (Borderless)",
                                        "Letter",
                                        "US Letter (Borderless)",
                                        "Legal",
                                        "Executive",
                                        "A5",
                                        "A6",
                                        "A6 (Borderless)",
                                        "ISO B5",
                                        "JIS B5",
                                        "JIS B6",
                                        "4 x 6 in",
                                        "4 x 6 (Borderless)",
                                        "5 x 8 in",
                                        "5 x 8 in (Borderless)",
                                        "3.5 x 5 in",
                                        "3.5 x 5 in (Borderless)",
                                        "5 x 7 in",
                                        "5 x 7 in (Borderless)",
                                        "Postcard 1",
                                        "Postcard 1 (Borderless)",
                                        "Postcard 2 (Double)",
                                        "DL",
                                        "C5",
                                        "Com-10",
                                        "Monarch",
                                        "3 x 5",
                                        "Folio",
                                        "Hagaki",
                                        "Envelope #4",
                                        "Envelope MAX",
                                        "N4 Envelope",
                                        "Y2 Envelope",
                                        "270mm Paper",
                                        "16K(195x270mm)",
                                        "Mexico Legal",
                                        "India Legal"};
// A size and its borderless form share one number, for example 9 for both "A4" and "QvA4_B", so
// the inner value alone cannot tell them apart; the index or the value name can. Both "Postcard"
// entries carry 43.
constexpr uint16_t kPageInner[] = {8,  8,  12,  3,   3,   9,   9,   1,   1,   5,   7,  11, 70, 70, 13,
                                   34, 69, 265, 265, 266, 266, 272, 272, 273, 273, 43, 43, 82, 27, 28,
                                   20, 37, 295, 14,  43,  91,  73,  80,  306, 74,  77, 78, 79};

// ---- InputSlot ----
constexpr const char* kSlotValue[] = {"AutoSelect", "Tray1", "Tray2", "Tray3", "MPTray"};
constexpr const char* kSlotDisplay[] = {"Auto Select", "Tray 1", "Tray 2", "Tray 3", "MP Tray"};
// "AutoSelect" comes first in the list but has inner value 7; the trays follow with 1 to 3 and
// "MPTray" with 4.
constexpr uint16_t kSlotInner[] = {7, 1, 2, 3, 4};

// ---- QVResolution ----
constexpr const char* kResoValue[] = {"Draft", "Normal", "Fine"};
constexpr uint16_t kResoInner[] = {0, 1, 2};

// ---- QVMonoColor ----
constexpr const char* kColorValue[] = {"Auto", "FullColor", "Mono"};
// The numbers run against the list order: index 0, "Auto", gives 2 and index 2, "Mono", gives 0.
// Code that needs the inner value must therefore read this array and not use nIndex.
constexpr uint16_t kColorInner[] = {2, 1, 0};

// ---- QVColorMatching ----
constexpr const char* kMatchValue[] = {"Auto", "Normal", "Vivid", "None"};
// "Auto" at index 0 gives 3 and "None" at index 3 gives 0, while the two between them equal their
// index.
constexpr uint16_t kMatchInner[] = {3, 1, 2, 0};

// ---- QVImproveOutput ----
constexpr const char* kImproveValue[] = {"OFF", "QVLessPaperCurl", "QVFixIntensity"};
// The setters compare with the value names, not with these texts: "QVLessPaperCurl" is accepted
// for this row, "Reduce Paper Curl" is not.
constexpr const char* kImproveDisplay[] = {"off", "Reduce Paper Curl", "Improve Toner Fixing"};
constexpr uint16_t kImproveInner[] = {0, 1, 2};

// ---- QVDuplex ----
constexpr const char* kDuplexValue[] = {"None", "DuplexTumble", "DuplexNoTumble"};
constexpr const char* kDuplexDisplay[] = {"Off", "Shot-edged binding", "Long-edged binding"};
constexpr uint16_t kDuplexInner[] = {0, 1, 2};

// ---- Language ----
constexpr const char* kLangValue[] = {"us", "canada", "other"};
constexpr const char* kLangDisplay[] = {"LANG_USA", "LANG_CANADA", "LANG_OTHER"};
// "other", the last entry, has inner value 0, so a zero here is a real choice and not a sign of a
// missing one.
constexpr uint16_t kLangInner[] = {1, 2, 0};

// ---- On/off rows ----
constexpr const char* kOnOffValue[] = {"OFF", "ON"};
// Shared by all the on/off rows, where index and inner value agree: "OFF" is 0 and "ON" is 1. The
// value names double as display texts.
constexpr uint16_t kOnOffInner[] = {0, 1};

// A selection row; nEnabled leading values start enabled.
template <size_t N>
constexpr RcParam Selection(const char* pszName, const char* pszOption, const char* const (&ppszDisplay)[N],
                            const char* const (&ppszValue)[N], const uint16_t (&pnInner)[N], int16_t nIndex,
                            bool bAllEnabled = false) {
  // N is deduced from all three arrays at once, so lists of unequal length do not compile. This
  // check keeps N within the 50 enable flags of a row; the 43 page sizes fit.
  static_assert(N <= kMaxValues);
  // The initializers follow the field order of RcParam, so a field added or moved there must be
  // matched here and in Numeric. The empty braces clear all the enable flags, and the three zeros
  // are nMax, nMin and nValue, which a selection row leaves unused.
  RcParam param{pszName, pszOption, static_cast<int16_t>(N), ppszDisplay, ppszValue, pnInner, {}, 0, 0, 0, nIndex};
  // The flags are set for all N values or for none. A row left at zero refuses every known name
  // with -2 when the enable test is on, and its nIndex becomes -1; LoadRcFile sets rows with the
  // test off and is not affected.
  if (bAllEnabled)
    for (size_t k = 0; k < N; ++k) param.anEnable[k] = 1;
  return param;
}

// A numeric row with bounds 0..0 until the function list sets them.
constexpr RcParam Numeric(const char* pszName, const char* pszOption, int16_t nValue) {
  // The count of 0 makes SetSelectionParam return -1 before it reaches the null arrays. While the
  // bounds are 0..0, a checked SetNumericalParam accepts only 0: even "1", the default of Copies,
  // gives -3. An unchecked call stores the number regardless.
  return RcParam{pszName, pszOption, 0, nullptr, nullptr, nullptr, {}, 0, 0, nValue, -1};
}

// The position of a row is its number, so the order must agree with RcRow and with the row bit
// sets: Copies is the fifth entry, kRowCopies is 4, and bit 4 is set in kNumericRows. Too many
// rows do not compile, but a row too few would leave a zeroed one at the end, whose null name
// SplitParamLine would compare. This copy is constant and serves both program start and
// ResetRcInfo.
constexpr std::array<RcParam, kParamCount> kDefaultParams = {
    Selection("MediaType", "-md", kMediaDisplay, kMediaValue, kMediaInner, 0),
    Selection("PageSize", "-pt", kPageDisplay, kPageValue, kPageInner, 0),
    Selection("InputSlot", "-inslot", kSlotDisplay, kSlotValue, kSlotInner, 0),
    Selection("QVResolution", "-reso", kResoValue, kResoValue, kResoInner, 1),
    Numeric("Copies", "-copies", 1),
    Selection("Collate", "-collate", kOnOffValue, kOnOffValue, kOnOffInner, 0),
    Selection("QVReverse", "-rev", kOnOffValue, kOnOffValue, kOnOffInner, 0),
    Selection("QVMonoColor", "-corm", kColorValue, kColorValue, kColorInner, 0),
    Selection("QVColorMatching", "-cm", kMatchValue, kMatchValue, kMatchInner, 0),
    Selection("QVGray", "-gray", kOnOffValue, kOnOffValue, kOnOffInner, 0),
    Selection("QVEnhanceBlkPrt", "-bp", kOnOffValue, kOnOffValue, kOnOffInner, 0),
    Selection("TonerSaveMode", "-ts", kOnOffValue, kOnOffValue, kOnOffInner, 0),
    Selection("QVImproveOutput", "-improve", kImproveDisplay, kImproveValue, kImproveInner, 0),
    Numeric("Brightness", "-brit", 0),
    Numeric("Contrast", "-cont", 0),
    Numeric("RedKey", "-red", 0),
    Numeric("GreenKey", "-green", 0),
    Numeric("BlueKey", "-blue", 0),
    Numeric("Saturation", "-satu", 0),
    Selection("QVDuplex", "-duplex", kDuplexDisplay, kDuplexValue, kDuplexInner, 0),
    Selection("QVSkipBlank", "-sb", kOnOffValue, kOnOffValue, kOnOffInner, 0, true),
    Selection("Language", nullptr, kLangDisplay, kLangValue, kLangInner, 0, true),
};

// The two literals join into one string with nothing between them, so the "*" that opens the
// second is what separates the groups. The names inside the braces are not those of the table:
// "A4_B" here, "QvA4_B" in kPageValue.
constexpr const char* kBuiltinConstraint0 =
    "PaperType={A4_B,Letter_B,A6_B,Photo_B,IndexCard_B,PhotoL_B,Photo2L_B,Hagaki_B}"
    "*RResolution={300,600,750,1200,1200x2400}";
// Has the same first group as the text above and differs in the group after the "*". Its media
// names, such as "PlainPaper", are likewise not the value names of kMediaValue.
constexpr const char* kBuiltinConstraint1 =
    "PaperType={A4_B,Letter_B,A6_B,Photo_B,IndexCard_B,PhotoL_B,Photo2L_B,Hagaki_B}"
    "*Media={PlainPaper,InkjetPaper,GlossyPaper,SlowDryingPaper}";

// The working copy that the setters change through g_RcInfo.pParams; kDefaultParams itself stays
// untouched.
std::array<RcParam, kParamCount> g_aRcParams = kDefaultParams;

}  // namespace

// Both names start empty. The fixed count and the current count both start at 2, matching the two
// texts listed; the other 98 slots start as null pointers.
RcInfo g_RcInfo = {
    "",
    "",
    kParamCount,
    g_aRcParams.data(),
    kFixedConstraints,
    kFixedConstraints,
    {kBuiltinConstraint0, kBuiltinConstraint1},
};

void ResetRcInfo() {
  // Nothing further down writes the constraint counts or slots, so they stay as this call leaves
  // them.
  FreeConstraint(&g_RcInfo);
  // Copies the rows over the old ones in the same storage, so pointers to rows taken earlier stay
  // valid and now see the defaults.
  g_aRcParams = kDefaultParams;
  std::memset(g_RcInfo.szModelName, 0, sizeof g_RcInfo.szModelName);
  std::memset(g_RcInfo.szPrinterName, 0, sizeof g_RcInfo.szPrinterName);
  // The count and the row pointer are set again in case a caller has pointed the settings set at
  // another table.
  g_RcInfo.nParamCount = kParamCount;
  g_RcInfo.pParams = g_aRcParams.data();
}
