// Applying the option/value pairs of the command line to the settings set.
// Every pair is tested against the function list; the first failing pair
// ends the run before anything is written.
#include <cstdio>
#include <cstring>

#include "printconf.h"
#include "qvfiletool.h"

namespace {

// Exit status of a setter's refusal: -1 no such value (or no such option),
// -2 value not enabled, -3 number out of bounds.
int StatusOfResult(int nResult) {
  switch (nResult) {
    case -2:
      return 11;
    case -3:
      return 12;
    default:
      return 2;
  }
}

// Reports a failing pair with the detail "<option> <value>".  A detail
// longer than kMaxPathLength characters is left out of the message.
int ReportPairError(int nStatus, const char* pszOption, const char* pszValue) {
  char szDetail[kPathSize];
  int nLength = std::snprintf(szDetail, sizeof szDetail, "%s %s", pszOption, pszValue);
  if (nLength < 0 || nLength > kMaxPathLength) return ReportError(nStatus, nullptr);
  return ReportError(nStatus, szDetail);
}

// Applies one value to row nId by the row's kind; returns the setter's
// result, or -1 for a row that the command line cannot set.
int ApplyValue(int nId, const char* pszValue) {
  if (IsRowIn(kSettableSelectionRows, nId)) return SetEnabledSelection(nId, pszValue, &g_RcInfo);
  if (IsRowIn(kNumericRows, nId)) return SetNumericalParam(nId, pszValue, &g_RcInfo, 1);
  return -1;
}

}  // namespace

// Tests and applies the pairs (1, 2), (3, 4), ... in order.  A "-rcfile"
// pair was taken by the entry already; the pair right after one is taken
// as a setting without looking for "-rcfile" again.  Returns 0, or the
// exit status 2, 11 or 12 of the first failing pair after its message.
int ApplyCommandParameters(int nArgc, char** ppszArgv) {
  for (int p = 1; p + 1 < nArgc; p += 2) {
    if (std::strcmp(ppszArgv[p], "-rcfile") == 0) {
      if (p == nArgc - 2) return 0;
      p += 2;
    }
    const char* pszOption = ppszArgv[p];
    const char* pszValue = ppszArgv[p + 1];
    int nId = FindParamByOption(pszOption);
    int nResult = nId < 0 ? -1 : ApplyValue(nId, pszValue);
    DebugPrint("ApplyCommandParameters: index(%d) nRet(%d)\n", nId, nResult);
    if (nResult != 0) return ReportPairError(StatusOfResult(nResult), pszOption, pszValue);
  }
  return 0;
}
