// Constraint texts: matching a value against the first group of a text,
// adding texts to the settings set and freeing the added ones.
//
// A constraint text is a sequence of groups "name={item,item,...}" joined by
// "*".  Only the first group of a text is ever looked at.

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "qvfiletool.h"

namespace {

constexpr size_t kMaxConstraintLength = 1024;

// Decimal number of a piece of text, as the rc reader reads numbers, cut to
// its low 16 bits.
int16_t ParseItemNumber(std::string_view text) {
  std::string copy(text);
  long long nValue = strtoll(copy.c_str(), nullptr, 10);
  return static_cast<int16_t>(static_cast<unsigned long long>(nValue));
}

// 1 when nValue lies in the numeric item: "n", "a~b" (either order) or "a~".
bool NumberInItem(int16_t nValue, std::string_view item) {
  size_t nTilde = item.find('~');
  if (nTilde == std::string_view::npos) return nValue == ParseItemNumber(item);
  int16_t nLow = ParseItemNumber(item.substr(0, nTilde));
  std::string_view upper = item.substr(nTilde + 1);
  int16_t nHigh = upper.empty() ? nLow : ParseItemNumber(upper);
  if (nLow > nHigh) std::swap(nLow, nHigh);
  return nValue >= nLow && nValue <= nHigh;
}

}  // namespace

int MatchConstraintValue(int nType, const char* pszValue, const char* pszConstraint) {
  if (pszValue == nullptr || pszConstraint == nullptr) return 0;
  std::string_view text(pszConstraint);
  size_t nOpen = text.find('{');
  size_t nClose = text.find('}');
  if (nOpen == std::string_view::npos || nClose == std::string_view::npos || nClose < nOpen) return 0;
  std::string_view group = text.substr(nOpen + 1, nClose - nOpen - 1);

  if (nType != 0 && nType != 1 && nType != 2) return 0;
  int16_t nNumber = nType == 1 ? ParseItemNumber(pszValue) : 0;
  for (;;) {
    size_t nComma = group.find(',');
    std::string_view item = group.substr(0, nComma);
    if (nType == 1 ? NumberInItem(nNumber, item) : item == pszValue) return 1;
    if (nComma == std::string_view::npos) return 0;
    group.remove_prefix(nComma + 1);
  }
}

void AddConstraint(const char* pszConstraint, RcInfo* pRcInfo) {
  QV_ASSERT(pRcInfo);
  size_t nLength = pszConstraint != nullptr ? strlen(pszConstraint) : 0;
  if (nLength == 0 || nLength > kMaxConstraintLength) {
    DebugPrint("Invalid length of constraint string(%d).\n", static_cast<int>(nLength));
    return;
  }
  const char* pszLastClose = strrchr(pszConstraint, '}');
  if (pszLastClose == nullptr) return;

  size_t nKeep = static_cast<size_t>(pszLastClose - pszConstraint) + 1;
  char* pszCopy = static_cast<char*>(malloc(nKeep + 1));
  if (pszCopy == nullptr) {
    DebugPrint("Insufficient Memory.\n");
    return;
  }
  memcpy(pszCopy, pszConstraint, nKeep);
  pszCopy[nKeep] = '\0';

  for (int n = 0; n < pRcInfo->nConstraintCount; ++n) {
    if (strcmp(pRcInfo->ppszConstraints[n], pszCopy) == 0) {
      DebugPrint("The constraint is already Added: %s\n", pszCopy);
      free(pszCopy);
      return;
    }
  }
  if (pRcInfo->nConstraintCount >= kMaxConstraints) {
    DebugPrint("No room for the constraint: %s\n", pszCopy);
    free(pszCopy);
    return;
  }
  pRcInfo->ppszConstraints[pRcInfo->nConstraintCount++] = pszCopy;
}

void FreeConstraint(RcInfo* pRcInfo) {
  QV_ASSERT(pRcInfo);
  while (pRcInfo->nConstraintCount > pRcInfo->nFixedConstraints) {
    int n = --pRcInfo->nConstraintCount;
    free(const_cast<char*>(pRcInfo->ppszConstraints[n]));
    pRcInfo->ppszConstraints[n] = nullptr;
  }
}
