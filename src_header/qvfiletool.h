// Settings library shared by the print filter and the configuration tool.
//
// The printer's 22 settings live in one fixed table (one RcInfo with its
// RcParam rows per program).  The library reads the model's rc file into
// that table, answers queries on it, reports the numbered errors of both
// programs and keeps the constraint texts.
//
// Conventions: operations return integers, 0 for success.  Lookups and
// setters refuse with small negative numbers (-1 no such value or row,
// -2 value not enabled or line without "=", -3 number out of bounds);
// file failures are the positive codes of ReportError.  Programming
// errors (a missing settings set, a missing buffer) stop the process.
#pragma once

#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Records

constexpr int kMaxValues = 50;        // value slots (enable flags) per row
constexpr int kParamCount = 22;       // rows of the settings table
constexpr int kMaxConstraints = 100;  // constraint text slots
constexpr int kFixedConstraints = 2;  // built-in constraint texts
constexpr int kNameSize = 32;         // model and printer name fields
constexpr int kLineSize = 1024;       // line buffer of the file readers

// One setting (a row of the table).
struct RcParam {
  const char* pszName;             // key in the rc file and function list
  const char* pszOption;           // tool command option, or nullptr
  int16_t nCount;                  // number of values; 0 for a numeric row
  const char* const* ppszDisplay;  // display text of each value
  const char* const* ppszValue;    // value name of each value
  const uint16_t* pnInner;         // inner value of each value
  int16_t anEnable[kMaxValues];    // 1: value enabled
  int16_t nMax;                    // upper bound of a numeric row
  int16_t nMin;                    // lower bound of a numeric row
  int16_t nValue;                  // current value of a numeric row
  int16_t nIndex;                  // current value index, -1: none
};

// The settings set.
struct RcInfo {
  char szModelName[kNameSize];
  char szPrinterName[kNameSize];
  int32_t nParamCount;
  RcParam* pParams;
  int16_t nFixedConstraints;
  int16_t nConstraintCount;
  const char* ppszConstraints[kMaxConstraints];
};

// Row numbers.
enum RcRow : int {
  kRowMediaType = 0,
  kRowPageSize = 1,
  kRowInputSlot = 2,
  kRowResolution = 3,
  kRowCopies = 4,
  kRowCollate = 5,
  kRowReverse = 6,
  kRowMonoColor = 7,
  kRowColorMatching = 8,
  kRowGray = 9,
  kRowEnhanceBlack = 10,
  kRowTonerSave = 11,
  kRowImproveOutput = 12,
  kRowBrightness = 13,
  kRowContrast = 14,
  kRowRedKey = 15,
  kRowGreenKey = 16,
  kRowBlueKey = 17,
  kRowSaturation = 18,
  kRowDuplex = 19,
  kRowSkipBlank = 20,
  kRowLanguage = 21,
};

// Row classes as bit sets (bit n stands for row n).
constexpr uint32_t kSelectionRows = 0x381fef;          // set by value name
constexpr uint32_t kNumericRows = 0x7e010;             // set by number
constexpr uint32_t kSettableSelectionRows = 0x181fef;  // tool may set them
constexpr uint32_t kFuncListSelectionRows = 0x81fef;   // GetParamType class 0

constexpr bool IsRowIn(uint32_t nSet, int nId) { return nId >= 0 && nId < 32 && ((nSet >> nId) & 1u) != 0; }

// The program's one settings set, born with the built-in defaults.
extern RcInfo g_RcInfo;

// Puts the program's settings set back to its built-in defaults and frees
// any added constraint texts.  Used by tests; the programs never call it.
void ResetRcInfo();

// ---------------------------------------------------------------------------
// rc file reader and line helpers

// Reads the next line of fp into pszBuf (at most nSize - 1 characters),
// removes the first line feed.  Returns pszBuf, or nullptr at end of file
// or on a read error.
char* ReadConfigLine(char* pszBuf, int nSize, FILE* fp);

// Removes every space and tab from pszLine in place; returns pszLine.
char* DeleteBlanks(char* pszLine);

// Splits an entry at its first "=" and finds its row.  Returns the row
// number, -1 when the name is no row name (pszValue holds the value all the
// same), -2 when the line has no "=" (pszValue untouched).  pszValue must be
// at least as large as the line buffer.
int SplitParamLine(const char* pszLine, char* pszValue);

// Makes the value named pszValue the current value of selection row nId.
// nCheck non-zero turns the enable test on.  Returns 0, -1 (no such value,
// nIndex unchanged) or -2 (not enabled, nIndex becomes -1).
int SetSelectionParam(int nId, const char* pszValue, RcInfo* pRcInfo, int nCheck);

// Sets numeric row nId from the decimal text pszValue.  nCheck non-zero
// turns the bound test on.  Returns 0 or -3 (out of bounds, unchanged).
int SetNumericalParam(int nId, const char* pszValue, RcInfo* pRcInfo, int nCheck);

// Reads the rc file at pszPath into pRcInfo.  Returns 0, 1 (cannot open) or
// 5 (bad section header); the message is reported before the return.
int LoadRcFile(const char* pszPath, RcInfo* pRcInfo);

// ---------------------------------------------------------------------------
// Errors and debug output

// Writes the message of nCode (1 to 12) to standard error and returns nCode.
// Other codes write nothing.
int ReportError(int nCode, const char* pszDetail);

// Trace channel: accepts a trace text and writes nothing.  Returns 0.
[[gnu::format(printf, 1, 2)]] int DebugPrint(const char* pszFormat, ...);

// Appends the formatted text to the debug log; returns the characters
// written.  Ends the process with status 1 when the log cannot be used.
[[gnu::format(printf, 1, 2)]] int DebugLog(const char* pszFormat, ...);

// Path of the debug log.
#ifndef QV_DEBUG_LOG_PATH
#define QV_DEBUG_LOG_PATH "/tmp/qv_lprng_debuglog.txt"
#endif
inline constexpr const char* kDebugLogPath = QV_DEBUG_LOG_PATH;

// ---------------------------------------------------------------------------
// Queries

// Inner value of row nId's current value.  The row must have one.
uint16_t GetPjpInnerValue(int nId, RcInfo* pRcInfo);

// Value name of the current value of the row named pszName, or nullptr.
const char* GetParamValueByName(const char* pszName, RcInfo* pRcInfo);

// Row whose command option is pszOption, or -1.
int FindParamByOption(const char* pszOption);

// SetSelectionParam with the enable test on.
int SetEnabledSelection(int nId, const char* pszValue, RcInfo* pRcInfo);

// Type class of row nId: 0 selection row limited by the function list,
// 1 numeric row, 2 Language, 3 QVSkipBlank or no row.
int GetParamType(int nId, RcInfo* pRcInfo);

// Writes row nId's current value as text into pszBuf (nSize bytes).
// Returns 0, or -1 when the row has no printable value or the buffer lacks
// room for the text, its zero and one byte more.
int GetParamItemValue(int nId, RcInfo* pRcInfo, char* pszBuf, int nSize);

// ---------------------------------------------------------------------------
// Constraint texts

// 1 when pszValue lies in the first constraint group of pszConstraint.
int MatchConstraintValue(int nType, const char* pszValue, const char* pszConstraint);

// Appends a copy of the constraint text (up to its last "}").
void AddConstraint(const char* pszConstraint, RcInfo* pRcInfo);

// Frees the added constraint texts.
void FreeConstraint(RcInfo* pRcInfo);

// ---------------------------------------------------------------------------
// Assertion for programming errors.  Always active (not tied to NDEBUG);
// names the failed condition and the module, then aborts.

[[noreturn]] void QvAssertFail(const char* pszExpr, const char* pszFunction, int nLine);

#define QV_ASSERT(expr) ((expr) ? static_cast<void>(0) : QvAssertFail(#expr, __func__, __LINE__))
