// The rc file reader, its line helpers and the two setters that turn a
// value name or a decimal text into a row's current value.

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "qvfiletool.h"
#include "unique_file.h"

namespace {

// Closes a stdio stream when it goes out of scope.
using FilePtr = qvposix::UniqueFile;

// Reads a decimal number the way the settings files write them: leading
// white space, an optional sign, digits up to the first other character;
// no digits give 0; numbers beyond 64 bits are clamped.  The result is the
// low 32 bits of the 64-bit number.
int32_t ParseDecimal(const char* pszText) {
  long long nValue = strtoll(pszText, nullptr, 10);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(nValue)));
}

}  // namespace

char* ReadConfigLine(char* pszBuf, int nSize, FILE* fp) {
  if (fgets(pszBuf, nSize, fp) == nullptr) return nullptr;
  if (char* pszFeed = strchr(pszBuf, '\n')) *pszFeed = '\0';
  return pszBuf;
}

char* DeleteBlanks(char* pszLine) {
  char* pszOut = pszLine;
  for (const char* p = pszLine; *p != '\0'; ++p)
    if (*p != ' ' && *p != '\t') *pszOut++ = *p;
  *pszOut = '\0';
  return pszLine;
}

int SplitParamLine(const char* pszLine, char* pszValue) {
  const char* pszEqual = strchr(pszLine, '=');
  if (pszEqual == nullptr) return -2;
  std::string_view name(pszLine, static_cast<size_t>(pszEqual - pszLine));
  strcpy(pszValue, pszEqual + 1);
  for (int nId = 0; nId < g_RcInfo.nParamCount; ++nId)
    if (name == g_RcInfo.pParams[nId].pszName) return nId;
  return -1;
}

int SetSelectionParam(int nId, const char* pszValue, RcInfo* pRcInfo, int nCheck) {
  QV_ASSERT(pRcInfo);
  RcParam& param = pRcInfo->pParams[nId];
  if (param.nCount <= 0) return -1;
  for (int k = 0; k < param.nCount; ++k) {
    if (strcmp(param.ppszValue[k], pszValue) != 0) continue;
    if (nCheck != 0 && param.anEnable[k] != 1) {
      param.nIndex = -1;
      return -2;
    }
    param.nIndex = static_cast<int16_t>(k);
    return 0;
  }
  return -1;
}

int SetNumericalParam(int nId, const char* pszValue, RcInfo* pRcInfo, int nCheck) {
  QV_ASSERT(pRcInfo);
  RcParam& param = pRcInfo->pParams[nId];
  int32_t nNumber = ParseDecimal(pszValue);
  int nResult = 0;
  if (nCheck != 0 && (nNumber < param.nMin || nNumber > param.nMax))
    nResult = -3;
  else
    param.nValue = static_cast<int16_t>(nNumber);
  DebugPrint("SetNumericalParam: check(%d) index(%d) val(%d) min(%d) max(%d) nResult(%d)\n", nCheck, nId, nNumber,
             param.nMin, param.nMax, nResult);
  return nResult;
}

int LoadRcFile(const char* pszPath, RcInfo* pRcInfo) {
  QV_ASSERT(pRcInfo);
  FilePtr fp(fopen(pszPath, "r"));
  if (!fp) return ReportError(1, pszPath);

  bool bHeaderSeen = false;
  char szLine[kLineSize];
  char szValue[kLineSize];
  while (ReadConfigLine(szLine, sizeof szLine, fp.get()) != nullptr) {
    DeleteBlanks(szLine);
    if (szLine[0] == '\0' || szLine[0] == '#') continue;

    if (szLine[0] == '[') {
      // The one section header: "[", the printer name, "]".  A second
      // header, or one that names nobody, makes the file unusable.
      const char* pszName = szLine + 1;
      size_t nLength = strcspn(pszName, "]");
      if (bHeaderSeen || nLength == 0 || nLength >= sizeof pRcInfo->szPrinterName) return ReportError(5, nullptr);
      memcpy(pRcInfo->szPrinterName, pszName, nLength);
      pRcInfo->szPrinterName[nLength] = '\0';
      bHeaderSeen = true;
      continue;
    }

    if (!bHeaderSeen) return ReportError(5, nullptr);
    int nId = SplitParamLine(szLine, szValue);
    if (IsRowIn(kSelectionRows, nId))
      SetSelectionParam(nId, szValue, pRcInfo, 0);
    else if (IsRowIn(kNumericRows, nId))
      SetNumericalParam(nId, szValue, pRcInfo, 0);
  }
  // A read error (an rc path that names a directory, say) is no end of
  // file: the settings were not read, so the file counts as unreadable.
  if (ferror(fp.get())) return ReportError(1, pszPath);
  return 0;
}
