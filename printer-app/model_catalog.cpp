// Reads each installed model: the function list and rc file through the
// same loader as the PPD generator, then the settings table rows it filled.
#include "model_catalog.h"

#include <cups/cups.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "option_map.h"
#include "ppd_model.h"
#include "qvfiletool.h"

namespace {

// Points to hundredths of millimetres.
int PointsToHmm(int nPoints) { return (nPoints * 2540 + 36) / 72; }

// True when value k of the row is offered: enabled by the function list and
// the first value of the row with its name.
bool IsOffered(const RcParam& param, int k) {
  if (param.anEnable[k] != 1) return false;
  for (int j = 0; j < k; ++j) {
    if (std::strcmp(param.ppszValue[j], param.ppszValue[k]) == 0) return false;
  }
  return true;
}

ModelSelection ReadSelection(int nRow) {
  const RcParam& param = g_RcInfo.pParams[nRow];
  ModelSelection selection;
  for (int k = 0; k < param.nCount; ++k) {
    if (IsOffered(param, k)) selection.values.push_back(param.ppszValue[k]);
  }
  if (param.nIndex >= 0 && param.nIndex < param.nCount) selection.defaultValue = param.ppszValue[param.nIndex];
  return selection;
}

// The model settings shown as vendor attributes, with their names.
struct VendorRow {
  int nRow;
  const char* pszAttribute;
};
constexpr VendorRow kVendorRows[] = {
    {kRowColorMatching, "color-matching"},  {kRowSkipBlank, "skip-blank-pages"},
    {kRowTonerSave, "toner-save"},          {kRowEnhanceBlack, "black-enhancement"},
    {kRowImproveOutput, "improve-output"},  {kRowGray, "gray-printing"},
    {kRowBrightness, "brightness"},         {kRowContrast, "contrast"},
    {kRowRedKey, "red-key"},                {kRowGreenKey, "green-key"},
    {kRowBlueKey, "blue-key"},              {kRowSaturation, "saturation"},
};

VendorSetting ReadVendorSetting(const VendorRow& row) {
  const RcParam& param = g_RcInfo.pParams[row.nRow];
  VendorSetting setting;
  setting.nRow = row.nRow;
  setting.attribute = row.pszAttribute;
  setting.toolOption = param.pszOption;
  if (param.nCount == 0) {
    setting.kind = VendorKind::kRange;
    setting.nMin = param.nMin;
    setting.nMax = param.nMax;
    setting.defaultValue = std::to_string(param.nValue);
    return setting;
  }
  const ModelSelection selection = ReadSelection(row.nRow);
  setting.values = selection.values;
  for (const std::string& value : setting.values) setting.keywords.push_back(VendorKeyword(value));
  const bool bSwitch = setting.values.size() == 2 && setting.values[0] == "OFF" && setting.values[1] == "ON";
  if (bSwitch) {
    setting.kind = VendorKind::kBoolean;
    setting.defaultValue = selection.defaultValue == "ON" ? "true" : "false";
  } else {
    setting.kind = VendorKind::kKeyword;
    setting.defaultValue = VendorKeyword(selection.defaultValue);
  }
  return setting;
}

// PWG name of a sheet size: a standard name where one fits, otherwise a
// self-describing custom name made of the model's value name and the size.
std::string PwgName(const std::string& value, int nWidth, int nLength) {
  pwg_media_t* pMedia = pwgMediaForSize(nWidth, nLength);
  if (pMedia == nullptr || pMedia->pwg == nullptr) return {};
  if (std::strncmp(pMedia->pwg, "custom_", 7) != 0) return pMedia->pwg;
  std::string name;
  for (const char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    name += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '-';
  }
  char szKeyword[128];
  if (!pwgFormatSizeName(szKeyword, sizeof szKeyword, "custom", name.c_str(), nWidth, nLength, nullptr)) return {};
  return szKeyword;
}

}  // namespace

const ModelInfo* FindModel(const AppContext& context, const char* pszDriverName) {
  if (pszDriverName == nullptr) return nullptr;
  for (const ModelInfo& model : context.models) {
    if (model.driverName == pszDriverName) return &model;
  }
  return nullptr;
}

int LoadModel(const std::string& name, const std::string& dir, ModelInfo& model, std::string& error) {
  ResetRcInfo();
  PpdModel ppd;
  if (LoadPpdModel(name.c_str(), dir.c_str(), ppd) != 0) {
    error = "the files of the model " + name + " in " + dir + " cannot be read";
    return 1;
  }
  model.name = name;
  model.dir = dir;
  model.driverName = name;
  model.description = "Quavero " + name;
  model.defaultPaper = ppd.defaultPaper;
  for (const PpdPaper& paper : ppd.papers) {
    ModelPaper entry;
    entry.value = paper.name;
    entry.nWidth = PointsToHmm(paper.nWidthPt);
    entry.nLength = PointsToHmm(paper.nHeightPt);
    entry.nLeft = PointsToHmm(paper.anArea[0]);
    entry.nBottom = PointsToHmm(paper.anArea[1]);
    entry.nRight = PointsToHmm(paper.nWidthPt - paper.anArea[2]);
    entry.nTop = PointsToHmm(paper.nHeightPt - paper.anArea[3]);
    entry.bBorderless = entry.nLeft == 0 && entry.nBottom == 0 && entry.nRight == 0 && entry.nTop == 0;
    entry.pwgName = PwgName(entry.value, entry.nWidth, entry.nLength);
    if (entry.pwgName.empty()) {
      error = "no PWG media name for the page size " + paper.name;
      return 1;
    }
    if (std::find(model.media.begin(), model.media.end(), entry.pwgName) == model.media.end()) {
      model.media.push_back(entry.pwgName);
    }
    model.papers.push_back(entry);
  }
  model.mediaType = ReadSelection(kRowMediaType);
  model.inputSlot = ReadSelection(kRowInputSlot);
  model.resolution = ReadSelection(kRowResolution);
  model.colorMode = ReadSelection(kRowMonoColor);
  model.duplex = ReadSelection(kRowDuplex);
  for (const std::string& value : model.inputSlot.values) model.sourceKeywords.push_back(MediaSourceKeyword(value));
  for (const std::string& value : model.mediaType.values) model.typeKeywords.push_back(MediaTypeKeyword(value));
  const RcParam& copies = g_RcInfo.pParams[kRowCopies];
  model.nCopiesMin = std::max<int>(1, copies.nMin);
  model.nCopiesMax = std::max<int>(model.nCopiesMin, copies.nMax);
  for (const VendorRow& row : kVendorRows) model.vendor.push_back(ReadVendorSetting(row));
  return 0;
}

size_t LoadModels(AppContext& context) {
  std::vector<std::string> names;
  if (DIR* pDir = opendir(context.rootDir.c_str())) {
    while (const dirent* pEntry = readdir(pDir)) {
      const std::string name = pEntry->d_name;
      if (name.empty() || name[0] == '.') continue;
      const std::string func = context.rootDir + "/" + name + "/bin/inf/qv" + name + "func";
      if (access(func.c_str(), R_OK) == 0) names.push_back(name);
    }
    closedir(pDir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    ModelInfo model;
    std::string error;
    if (LoadModel(name, context.rootDir + "/" + name + "/bin/inf", model, error) != 0) {
      context.modelErrors.push_back(error);
      continue;
    }
    context.models.push_back(std::move(model));
  }
  context.drivers.clear();
  for (ModelInfo& model : context.models) {
    model.pContext = &context;
    context.drivers.push_back({model.driverName.c_str(), model.description.c_str(), nullptr, nullptr});
  }
  return context.models.size();
}
