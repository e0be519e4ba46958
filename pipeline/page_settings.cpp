// Reading the image settings and the page order out of a settings set.
#include "page_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The current value name of a selection row, or "" when it has none.
const char* ValueName(const RcInfo& rcInfo, RcRow nRow) {
  const RcParam& param = rcInfo.pParams[nRow];
  if (param.nIndex < 0 || param.nIndex >= param.nCount) return "";
  return param.ppszValue[param.nIndex];
}

bool IsOn(const RcInfo& rcInfo, RcRow nRow) { return std::strcmp(ValueName(rcInfo, nRow), "ON") == 0; }

// The larger magnitude of the row's bounds; 0 when the function list gave
// the row no range.
int RangeOf(const RcInfo& rcInfo, RcRow nRow) {
  const RcParam& param = rcInfo.pParams[nRow];
  return std::max(std::abs(static_cast<int>(param.nMin)), std::abs(static_cast<int>(param.nMax)));
}

constexpr RcRow kNumericImageRows[] = {kRowBrightness, kRowContrast, kRowRedKey,
                                       kRowGreenKey,   kRowBlueKey,  kRowSaturation};

}  // namespace

AdjustSettings ReadAdjustSettings(const RcInfo& rcInfo) {
  AdjustSettings settings;
  int* apValue[] = {&settings.nBrightness, &settings.nContrast, &settings.nRedKey,
                    &settings.nGreenKey,   &settings.nBlueKey,  &settings.nSaturation};
  int* apRange[] = {&settings.nBrightnessRange, &settings.nContrastRange, &settings.nRedRange,
                    &settings.nGreenRange,      &settings.nBlueRange,     &settings.nSaturationRange};
  for (size_t k = 0; k < std::size(kNumericImageRows); ++k) {
    const RcRow nRow = kNumericImageRows[k];
    *apValue[k] = rcInfo.pParams[nRow].nValue;
    // A value the function list gave no range cannot be reached through
    // the tool; should an rc file hold one all the same, it counts from
    // the sample model's range.
    const int nRange = RangeOf(rcInfo, nRow);
    if (nRange > 0) *apRange[k] = nRange;
  }
  settings.bVivid = std::strcmp(ValueName(rcInfo, kRowColorMatching), "Vivid") == 0;
  settings.bGray = IsOn(rcInfo, kRowGray);
  settings.bEnhanceBlack = IsOn(rcInfo, kRowEnhanceBlack);
  settings.bTonerSave = IsOn(rcInfo, kRowTonerSave);
  return settings;
}

PageOrder ReadPageOrder(const RcInfo& rcInfo) {
  PageOrder order;
  order.bReverse = IsOn(rcInfo, kRowReverse);
  const char* pszDuplex = ValueName(rcInfo, kRowDuplex);
  order.bTwoSided = *pszDuplex != '\0' && std::strcmp(pszDuplex, "None") != 0;
  order.bSkipBlank = IsOn(rcInfo, kRowSkipBlank);
  return order;
}

bool PagesNeedStage(const RcInfo& rcInfo) {
  if (ReadPageOrder(rcInfo).bReverse) return true;
  const AdjustSettings settings = ReadAdjustSettings(rcInfo);
  return settings.nBrightness != 0 || settings.nContrast != 0 || settings.nRedKey != 0 || settings.nGreenKey != 0 ||
         settings.nBlueKey != 0 || settings.nSaturation != 0 || settings.bVivid || settings.bGray ||
         settings.bEnhanceBlack || settings.bTonerSave;
}

bool PrintsAsAnotherValue(RcRow nRow, const char* pszValue) {
  return nRow == kRowColorMatching && (std::strcmp(pszValue, "Normal") == 0 || std::strcmp(pszValue, "None") == 0);
}
