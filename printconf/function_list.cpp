// The function list (func file) reader: which values of each selection row
// the model allows and which range each numeric row has.
//
// Lines lose their line feed and every blank and tab.  Only entries inside
// a "[SelectionItem]" section count; everything the reader cannot use is
// passed over without a message.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "printconf.h"
#include "qvfiletool.h"
#include "unique_file.h"

namespace {

using FilePtr = qvposix::UniqueFile;

// Enables the first value of the row whose value name equals the token.
void EnableValue(RcParam& param, std::string_view token) {
  for (int k = 0; k < param.nCount; ++k) {
    if (token == param.ppszValue[k]) {
      param.anEnable[k] = 1;
      return;
    }
  }
}

// Reads a value list "{name,name,...}".  A "," is looked for before the
// "}", so a "," after the "}" still ends a token; a last token without
// "}" is dropped.
void ReadValueList(RcParam& param, std::string_view list) {
  if (list.empty() || list[0] != '{') return;
  size_t nPos = 1;
  for (;;) {
    size_t nComma = list.find(',', nPos);
    if (nComma != std::string_view::npos) {
      EnableValue(param, list.substr(nPos, nComma - nPos));
      nPos = nComma + 1;
      continue;
    }
    size_t nClose = list.find('}', nPos);
    if (nClose != std::string_view::npos) EnableValue(param, list.substr(nPos, nClose - nPos));
    return;
  }
}

// Reads a bound as a decimal number (leading sign and digits; none gives
// 0).  Returns false when it lies outside the 16-bit signed range.
bool ReadBound(const char* pszText, int16_t* pnBound) {
  errno = 0;
  long long nNumber = std::strtoll(pszText, nullptr, 10);
  if (errno == ERANGE || nNumber < INT16_MIN || nNumber > INT16_MAX) return false;
  *pnBound = static_cast<int16_t>(nNumber);
  return true;
}

// Reads a range "{"low~high"}" into the row's bounds, the smaller number
// as nMin.  A malformed range, or one whose bounds do not fit 16 bits, is
// passed over.
void ReadRange(RcParam& param, const char* pszList) {
  std::string_view list(pszList);
  if (list.size() < 2 || list[0] != '{' || list[1] != '"') return;
  size_t nTilde = list.find('~', 1);
  if (nTilde == std::string_view::npos) return;
  if (list.find('"', nTilde + 1) == std::string_view::npos) return;

  // Both conversions stop at the "~" and at the closing double quote.
  int16_t nLow = 0, nHigh = 0;
  if (!ReadBound(pszList + 2, &nLow) || !ReadBound(pszList + nTilde + 1, &nHigh)) return;
  param.nMin = std::min(nLow, nHigh);
  param.nMax = std::max(nLow, nHigh);
}

}  // namespace

// Reads the func file at pszPath into the settings set in one pass.
// Returns 0, or 1 after reporting that the file cannot be opened.
int LoadFunctionList(const char* pszPath) {
  FilePtr file(std::fopen(pszPath, "r"));
  if (!file) return ReportError(1, pszPath);

  char szLine[kLineSize];
  char szList[kLineSize];
  bool bInSection = false;
  while (ReadConfigLine(szLine, sizeof szLine, file.get()) != nullptr) {
    DeleteBlanks(szLine);
    if (szLine[0] == '\0' || szLine[0] == '#') continue;
    if (szLine[0] == '[') {
      bInSection = std::string_view(szLine) == "[SelectionItem]";
      continue;
    }
    if (!bInSection) continue;

    int nId = SplitParamLine(szLine, szList);
    if (nId < 0) continue;
    switch (GetParamType(nId, &g_RcInfo)) {
      case 0:
        ReadValueList(g_RcInfo.pParams[nId], szList);
        break;
      case 1:
        ReadRange(g_RcInfo.pParams[nId], szList);
        break;
      default:
        break;
    }
  }
  return 0;
}
