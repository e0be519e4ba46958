// Collects what a model's PPD offers from the model's own files, using the
// same readers as the configuration tool (function list, rc file) and the
// print filter (paperinf, PaperDimension), so that the PPD offers exactly
// the values the tool accepts and the sizes the filter can print.
#include "ppd_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "job_setting_rows.h"
#include "job_settings.h"
#include "page_settings.h"
#include "paper_tables.h"
#include "printconf.h"
#include "qvfiletool.h"
#include "unique_file.h"

namespace {

using FilePtr = qvposix::UniqueFile;

// True when value k of the row is offered: enabled by the function list and
// the first value of the row with its name (a later value with the same
// name can never be chosen by name).
bool IsOffered(const RcParam& param, int k) {
  if (param.anEnable[k] != 1) return false;
  for (int j = 0; j < k; ++j) {
    if (std::strcmp(param.ppszValue[j], param.ppszValue[k]) == 0) return false;
  }
  return true;
}

// Value name of the row's current value, or an empty text when it has none.
std::string CurrentValue(const RcParam& param) {
  if (param.nIndex < 0 || param.nIndex >= param.nCount) return {};
  return param.ppszValue[param.nIndex];
}

// Reads the printable area of pszName from ImagingArea: the line that starts
// with the name and a colon, then four integers.  Returns 0, or 1 after a
// message.
int ReadImagingArea(const std::string& path, const char* pszName, int anArea[4]) {
  FilePtr fp(std::fopen(path.c_str(), "r"));
  if (!fp) {
    std::fprintf(stderr, "qvppdgen: cannot open %s\n", path.c_str());
    return 1;
  }
  const size_t nLength = std::strlen(pszName);
  char szLine[kLineSize];
  while (ReadConfigLine(szLine, sizeof szLine, fp.get()) != nullptr) {
    if (std::strncmp(szLine, pszName, nLength) != 0 || szLine[nLength] != ':') continue;
    if (std::sscanf(szLine, "%*s %d %d %d %d", &anArea[0], &anArea[1], &anArea[2], &anArea[3]) ==
        4) {
      return 0;
    }
    break;
  }
  std::fprintf(stderr, "qvppdgen: %s: no valid entry for %s\n", path.c_str(), pszName);
  return 1;
}

// Fills the page sizes: every offered PageSize value with its sheet size and
// printable area.  The filter's own readers check that paperinf and
// PaperDimension have the size.
int LoadPapers(const std::string& dir, PpdModel& model) {
  RcParam& pageSize = g_RcInfo.pParams[kRowPageSize];
  const int16_t nDefaultIndex = pageSize.nIndex;
  model.defaultPaper = CurrentValue(pageSize);
  const std::string paperInf = dir + "/paperinfij2";
  const std::string imagingArea = dir + "/ImagingArea";

  int nResult = 0;
  for (int k = 0; k < pageSize.nCount && nResult == 0; ++k) {
    if (!IsOffered(pageSize, k)) continue;
    pageSize.nIndex = static_cast<int16_t>(k);
    JobSettings jobSettings{};
    PpdPaper paper;
    paper.name = pageSize.ppszValue[k];
    paper.display = pageSize.ppszDisplay[k];
    nResult = ReadPaperInf(paperInf.c_str(), jobSettings, g_RcInfo);
    if (nResult == 0) nResult = ReadPaperDimension(paperInf.c_str(), jobSettings, g_RcInfo);
    if (nResult == 0 && (jobSettings.nPaperWidthPt <= 0 || jobSettings.nPaperHeightPt <= 0)) {
      std::fprintf(stderr, "qvppdgen: PaperDimension has no sheet size for %s\n", paper.name.c_str());
      nResult = 1;
    }
    if (nResult == 0) nResult = ReadImagingArea(imagingArea, paper.name.c_str(), paper.anArea);
    paper.nWidthPt = jobSettings.nPaperWidthPt;
    paper.nHeightPt = jobSettings.nPaperHeightPt;
    model.papers.push_back(paper);
  }
  pageSize.nIndex = nDefaultIndex;
  if (nResult != 0) {
    std::fprintf(stderr, "qvppdgen: the paper tables of %s do not cover every page size\n",
                 model.model.c_str());
    return 1;
  }
  return 0;
}

// True when the option offers a choice of that name.
bool HasChoice(const std::vector<PpdChoice>& choices, const std::string& name) {
  for (const PpdChoice& choice : choices) {
    if (choice.name == name) return true;
  }
  return false;
}

// The numbers a numeric row offers: both bounds of the function list's
// range, the multiples between them of the smallest step of 1, 2 or 5 times
// a power of ten that crosses the range in ten steps or fewer, and the rc
// file's value when it lies in the range.  A job may still give any number
// in the range; the tool judges it.
std::vector<int> NumericSteps(int nMin, int nMax, int nCurrent) {
  std::vector<int> steps;
  if (nMin > nMax) return steps;
  int nStep = 1;
  for (int nScale = 1; (nMax - nMin) / nStep > 10; nScale *= 10) {
    for (int nFactor : {1, 2, 5}) {
      nStep = nFactor * nScale;
      if ((nMax - nMin) / nStep <= 10) break;
    }
  }
  steps.push_back(nMin);
  const int nRemainder = nMin % nStep;
  for (int n = nRemainder == 0 ? nMin : nMin - nRemainder + (nMin > 0 ? nStep : 0); n < nMax; n += nStep) {
    if (n > nMin) steps.push_back(n);
  }
  steps.push_back(nMax);
  if (nCurrent >= nMin && nCurrent <= nMax) steps.push_back(nCurrent);
  std::sort(steps.begin(), steps.end());
  steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
  return steps;
}

// The choices of a row: the offered values of a selection row with their
// display texts (but for values that print as another value does, unless
// it is the default), the steps of a numeric row; and the default, the rc
// file's current value.
void FillChoices(RcRow nRow, const RcParam& param, PpdOption& option) {
  if (param.nCount > 0) {
    option.defaultChoice = CurrentValue(param);
    for (int k = 0; k < param.nCount; ++k) {
      if (!IsOffered(param, k)) continue;
      if (PrintsAsAnotherValue(nRow, param.ppszValue[k]) && option.defaultChoice != param.ppszValue[k]) continue;
      option.choices.push_back({param.ppszValue[k], param.ppszDisplay[k]});
    }
    return;
  }
  for (int n : NumericSteps(param.nMin, param.nMax, param.nValue)) {
    // Appended, not prefixed: g++ 12 warns (-Wrestrict, a false alarm) when
    // a literal is put in front of a string inlined here.
    std::string display = n > 0 ? "+" : "";
    display += std::to_string(n);
    option.choices.push_back({std::to_string(n), display});
  }
  option.defaultChoice = std::to_string(param.nValue);
}

}  // namespace

int LoadPpdModel(const char* pszModel, const char* pszModelDir, PpdModel& model) {
  model.model = pszModel;
  const std::string dir = pszModelDir;
  const std::string funcPath = dir + "/qv" + model.model + "func";
  const std::string rcPath = dir + "/qv" + model.model + "rc";
  if (LoadFunctionList(funcPath.c_str()) != 0) return 1;
  if (LoadRcFile(rcPath.c_str(), &g_RcInfo) != 0) return 1;

  if (LoadPapers(dir, model) != 0) return 1;
  bool bHasDefault = false;
  for (const PpdPaper& paper : model.papers) bHasDefault |= paper.name == model.defaultPaper;
  if (!bHasDefault) {
    std::fprintf(stderr, "qvppdgen: the rc file's PageSize \"%s\" is not offered\n",
                 model.defaultPaper.c_str());
    return 1;
  }

  for (const JobSettingRow& row : kJobSettingRows) {
    if (row.nRow == kRowPageSize || !row.bOffered) continue;  // the page sizes above
    const RcParam& param = g_RcInfo.pParams[row.nRow];
    PpdOption option;
    option.keyword = param.pszName;
    option.text = row.pszText;
    option.group = row.pszGroup;
    FillChoices(row.nRow, param, option);
    if (!HasChoice(option.choices, option.defaultChoice)) {
      std::fprintf(stderr, "qvppdgen: the rc file's %s \"%s\" is not offered\n", param.pszName,
                   option.defaultChoice.c_str());
      return 1;
    }
    // A setting the model does not let the user change is not shown.
    if (option.choices.size() > 1) model.options.push_back(option);
  }
  return 0;
}
