// Reads a model from its own files, using the same readers as the
// configuration tool (function list, rc file) and the print filter
// (paperinf, PaperDimension).
#include "model.h"

#include <cstdio>
#include <cstring>

#include "job_settings.h"
#include "paper_tables.h"
#include "printconf.h"
#include "qvfiletool.h"
#include "unique_file.h"

namespace {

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

// Adds a line to an error text.
void AddError(std::string& error, const std::string& line) {
  if (!error.empty()) error += '\n';
  error += line;
}

// Reads the printable area of pszName from ImagingArea: the line that starts
// with the name and a colon, then four integers.
bool ReadImagingArea(const std::string& path, const char* pszName, int anArea[4], std::string& error) {
  qvposix::UniqueFile fp(std::fopen(path.c_str(), "r"));
  if (!fp) {
    AddError(error, "cannot open " + path);
    return false;
  }
  const size_t nLength = std::strlen(pszName);
  char szLine[kLineSize];
  while (ReadConfigLine(szLine, sizeof szLine, fp.get()) != nullptr) {
    if (std::strncmp(szLine, pszName, nLength) != 0 || szLine[nLength] != ':') continue;
    if (std::sscanf(szLine, "%*s %d %d %d %d", &anArea[0], &anArea[1], &anArea[2], &anArea[3]) == 4) return true;
    break;
  }
  AddError(error, path + ": no valid entry for " + pszName);
  return false;
}

// Fills the page sizes: every offered PageSize value with its sheet size and
// printable area.  The filter's own readers check that paperinf and
// PaperDimension have the size.
bool LoadPapers(Model& model, std::string& error) {
  RcParam& pageSize = g_RcInfo.pParams[kRowPageSize];
  const int16_t nDefaultIndex = pageSize.nIndex;
  model.defaultPaper = CurrentValue(pageSize);
  const std::string paperInf = model.dir + "/paperinfij2";
  const std::string imagingArea = model.dir + "/ImagingArea";

  bool bOk = true;
  for (int k = 0; k < pageSize.nCount && bOk; ++k) {
    if (!IsOffered(pageSize, k)) continue;
    pageSize.nIndex = static_cast<int16_t>(k);
    JobSettings jobSettings{};
    ModelPageSize paper;
    paper.name = pageSize.ppszValue[k];
    paper.display = pageSize.ppszDisplay[k];
    bOk = ReadPaperInf(paperInf.c_str(), jobSettings, g_RcInfo) == 0 &&
          ReadPaperDimension(paperInf.c_str(), jobSettings, g_RcInfo) == 0;
    if (bOk && (jobSettings.nPaperWidthPt <= 0 || jobSettings.nPaperHeightPt <= 0)) {
      AddError(error, "PaperDimension has no sheet size for " + paper.name);
      bOk = false;
    }
    if (bOk) bOk = ReadImagingArea(imagingArea, paper.name.c_str(), paper.anArea, error);
    paper.nWidthPt = jobSettings.nPaperWidthPt;
    paper.nHeightPt = jobSettings.nPaperHeightPt;
    model.papers.push_back(paper);
  }
  pageSize.nIndex = nDefaultIndex;
  if (!bOk) {
    AddError(error, "the paper tables of " + model.name + " do not cover every page size");
    return false;
  }
  return true;
}

// The setting of a row as the function list and rc file left it.
ModelSetting ReadSetting(const SettingRow& row) {
  const RcParam& param = g_RcInfo.pParams[row.nRow];
  ModelSetting setting;
  setting.pRow = &row;
  setting.keyword = param.pszName;
  if (param.nCount == 0) {
    setting.bNumeric = true;
    setting.nMin = param.nMin;
    setting.nMax = param.nMax;
    setting.defaultValue = std::to_string(param.nValue);
    return setting;
  }
  for (int k = 0; k < param.nCount; ++k) {
    if (IsOffered(param, k)) setting.values.push_back({param.ppszValue[k], param.ppszDisplay[k]});
  }
  setting.defaultValue = CurrentValue(param);
  return setting;
}

// True when the rc file's value of the setting is one it offers.
bool DefaultOffered(const ModelSetting& setting) {
  if (setting.bNumeric) {
    const int nValue = std::stoi(setting.defaultValue);
    return setting.nMin <= setting.nMax && nValue >= setting.nMin && nValue <= setting.nMax;
  }
  for (const ModelValue& value : setting.values) {
    if (value.name == setting.defaultValue) return true;
  }
  return false;
}

}  // namespace

bool LoadModel(const std::string& name, const std::string& dir, Model& model, std::string& error) {
  model = Model{};
  model.name = name;
  model.dir = dir;
  ResetRcInfo();
  const std::string funcPath = dir + "/qv" + name + "func";
  const std::string rcPath = dir + "/qv" + name + "rc";
  if (LoadFunctionList(funcPath.c_str()) != 0) {
    error = "cannot read the function list " + funcPath;
    return false;
  }
  if (LoadRcFile(rcPath.c_str(), &g_RcInfo) != 0) {
    error = "cannot read the rc file " + rcPath;
    return false;
  }

  if (!LoadPapers(model, error)) return false;
  bool bHasDefault = false;
  for (const ModelPageSize& paper : model.papers) bHasDefault |= paper.name == model.defaultPaper;
  if (!bHasDefault) {
    error = "the rc file's PageSize \"" + model.defaultPaper + "\" is not offered";
    return false;
  }

  for (const SettingRow& row : kSettingRows) {
    ModelSetting setting = ReadSetting(row);
    if (row.nRow != kRowPageSize && !DefaultOffered(setting)) {
      error = "the rc file's " + setting.keyword + " \"" + setting.defaultValue + "\" is not offered";
      return false;
    }
    model.settings.push_back(std::move(setting));
  }
  const RcParam& copies = g_RcInfo.pParams[kRowCopies];
  model.nCopiesMin = copies.nMin;
  model.nCopiesMax = copies.nMax;
  return true;
}

const ModelSetting* FindSetting(const Model& model, RcRow nRow) {
  for (const ModelSetting& setting : model.settings) {
    if (setting.pRow->nRow == nRow) return &setting;
  }
  return nullptr;
}
