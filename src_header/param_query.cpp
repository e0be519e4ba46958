// Queries on the settings set: inner values and value names of current
// values, rows by option, row classes and current values as text.

#include <cstdio>
#include <cstring>
#include <string_view>

#include "qvfiletool.h"

uint16_t GetPjpInnerValue(int nId, RcInfo* pRcInfo) {
  QV_ASSERT(pRcInfo);
  RcParam* pParam = &pRcInfo->pParams[nId];
  if (pParam->nIndex < 0) DebugPrint("ID(%d) index(%d)\n", nId, pParam->nIndex);
  QV_ASSERT(pParam->nIndex >= 0);
  return pParam->pnInner[pParam->nIndex];
}

const char* GetParamValueByName(const char* pszName, RcInfo* pRcInfo) {
  QV_ASSERT(pRcInfo);
  for (int nId = 0; nId < kParamCount && nId < pRcInfo->nParamCount; ++nId) {
    const RcParam& param = pRcInfo->pParams[nId];
    if (strcmp(param.pszName, pszName) != 0) continue;
    // A row without a current value (a numeric row, or a selection row
    // whose value was refused) has no value name to give.
    if (param.ppszValue == nullptr || param.nIndex < 0 || param.nIndex >= param.nCount) return nullptr;
    return param.ppszValue[param.nIndex];
  }
  return nullptr;
}

int FindParamByOption(const char* pszOption) {
  for (int nId = 0; nId < g_RcInfo.nParamCount; ++nId) {
    const char* pszRowOption = g_RcInfo.pParams[nId].pszOption;
    if (pszRowOption != nullptr && strcmp(pszRowOption, pszOption) == 0) return nId;
  }
  return -1;
}

int SetEnabledSelection(int nId, const char* pszValue, RcInfo* pRcInfo) {
  return SetSelectionParam(nId, pszValue, pRcInfo, 1);
}

int GetParamType(int nId, RcInfo* pRcInfo) {
  QV_ASSERT(pRcInfo);
  if (nId < 0 || nId >= pRcInfo->nParamCount || nId > kRowLanguage) return 3;
  if (IsRowIn(kFuncListSelectionRows, nId)) return 0;
  if (IsRowIn(kNumericRows, nId)) return 1;
  if (nId == kRowLanguage) return 2;
  return 3;
}

int GetParamItemValue(int nId, RcInfo* pRcInfo, char* pszBuf, int nSize) {
  QV_ASSERT(pRcInfo);
  QV_ASSERT(pszBuf);
  QV_ASSERT(nSize);

  char szNumber[16];
  std::string_view text;
  switch (GetParamType(nId, pRcInfo)) {
    case 0:
    case 2: {
      const RcParam& param = pRcInfo->pParams[nId];
      if (param.ppszValue == nullptr || param.nIndex < 0 || param.nIndex >= param.nCount) return -1;
      text = param.ppszValue[param.nIndex];
      break;
    }
    case 1: {
      const RcParam& param = pRcInfo->pParams[nId];
      if (param.nMin > param.nMax || param.nValue < param.nMin || param.nValue > param.nMax) return -1;
      int nLength = snprintf(szNumber, sizeof szNumber, "%d", param.nValue);
      text = std::string_view(szNumber, static_cast<size_t>(nLength));
      break;
    }
    default:
      return -1;
  }
  // Room for the text, its zero and one byte more.
  if (static_cast<long long>(text.size()) >= static_cast<long long>(nSize) - 1) {
    DebugPrint("ERROR: Insufficient buffer size.\n");
    return -1;
  }
  memcpy(pszBuf, text.data(), text.size());
  pszBuf[text.size()] = '\0';
  return 0;
}
