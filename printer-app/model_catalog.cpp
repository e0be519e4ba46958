// Reads each installed model through the model library, and adds what
// PAPPL needs: sizes in hundredths of millimetres, PWG media names and the
// IPP keywords of the model's values.
#include "model_catalog.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "model.h"
#include "option_map.h"
#include "page_settings.h"
#include "pwg_media.h"

namespace {

// Standard error sent to /dev/null for a scope.  The model library writes
// each file it cannot read to standard error, as the configuration tool
// reports it; the application gathers the reason in its own words instead
// (the server logs it once per model folder, sub-commands say nothing).
// Models are read before any thread starts.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    m_nSaved = dup(STDERR_FILENO);
    const int nNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nNull >= 0) {
      dup2(nNull, STDERR_FILENO);
      close(nNull);
    }
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (m_nSaved >= 0) {
      dup2(m_nSaved, STDERR_FILENO);
      close(m_nSaved);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int m_nSaved = -1;
};

// Whether a value is left out because it prints as another value of the
// row does (page_settings.h); the default stays offered.
bool PrintsAlike(int nRow, const std::string& value, const std::string& defaultValue) {
  return value != defaultValue && PrintsAsAnotherValue(static_cast<RcRow>(nRow), value.c_str());
}

// The values a selection setting offers and the rc file's value.
ModelSelection ReadSelection(const Model& source, RcRow nRow) {
  ModelSelection selection;
  const ModelSetting* pSetting = FindSetting(source, nRow);
  if (pSetting == nullptr) return selection;
  selection.defaultValue = pSetting->defaultValue;
  for (const ModelValue& value : pSetting->values) {
    if (!PrintsAlike(nRow, value.name, selection.defaultValue)) selection.values.push_back(value.name);
  }
  return selection;
}

// A model setting shown as a vendor attribute, with the IPP forms of its
// values.
VendorSetting ReadVendorSetting(const ModelSetting& source) {
  VendorSetting setting;
  setting.nRow = source.pRow->nRow;
  setting.attribute = source.pRow->pszIpp;
  setting.toolOption = source.pRow->pszToolOption;
  if (source.bNumeric) {
    setting.kind = VendorKind::kRange;
    setting.nMin = source.nMin;
    setting.nMax = source.nMax;
    setting.defaultValue = source.defaultValue;
    return setting;
  }
  for (const ModelValue& value : source.values) {
    if (PrintsAlike(setting.nRow, value.name, source.defaultValue)) continue;
    setting.values.push_back(value.name);
    setting.keywords.push_back(VendorKeyword(value.name));
  }
  const bool bSwitch = setting.values.size() == 2 && setting.values[0] == "OFF" && setting.values[1] == "ON";
  if (bSwitch) {
    setting.kind = VendorKind::kBoolean;
    setting.defaultValue = source.defaultValue == "ON" ? "true" : "false";
  } else {
    setting.kind = VendorKind::kKeyword;
    setting.defaultValue = VendorKeyword(source.defaultValue);
  }
  return setting;
}

}  // namespace

const ModelInfo* FindModel(const AppContext& context, const char* pszDriverName) {
  if (pszDriverName == nullptr) return nullptr;
  for (const ModelInfo& model : context.models) {
    if (model.driverName == pszDriverName) return &model;
  }
  return nullptr;
}

bool LoadModel(const std::string& name, const std::string& dir, ModelInfo& model, std::string& error) {
  Model source;
  bool bLoaded = false;
  {
    const QuietStderr quiet;
    bLoaded = ::LoadModel(name, dir, source, error);
  }
  if (!bLoaded) {
    error = "the files of the model " + name + " in " + dir + " cannot be read";
    return false;
  }
  model.name = name;
  model.dir = dir;
  model.driverName = name;
  model.description = "Quavero " + name;
  model.defaultPaper = source.defaultPaper;
  for (const ModelPageSize& paper : source.papers) {
    ModelPaper entry;
    entry.value = paper.name;
    entry.nWidth = PointsToHmm(paper.nWidthPt);
    entry.nLength = PointsToHmm(paper.nHeightPt);
    entry.nLeft = PointsToHmm(paper.anArea[0]);
    entry.nBottom = PointsToHmm(paper.anArea[1]);
    entry.nRight = PointsToHmm(paper.nWidthPt - paper.anArea[2]);
    entry.nTop = PointsToHmm(paper.nHeightPt - paper.anArea[3]);
    entry.bBorderless = entry.nLeft == 0 && entry.nBottom == 0 && entry.nRight == 0 && entry.nTop == 0;
    entry.pwgName = PwgMediaName(entry.value, entry.nWidth, entry.nLength);
    if (entry.pwgName.empty()) {
      error = "no PWG media name for the page size " + paper.name;
      return false;
    }
    if (std::find(model.media.begin(), model.media.end(), entry.pwgName) == model.media.end()) {
      model.media.push_back(entry.pwgName);
    }
    model.papers.push_back(entry);
  }
  model.mediaType = ReadSelection(source, kRowMediaType);
  model.inputSlot = ReadSelection(source, kRowInputSlot);
  model.resolution = ReadSelection(source, kRowResolution);
  model.colorMode = ReadSelection(source, kRowMonoColor);
  model.duplex = ReadSelection(source, kRowDuplex);
  for (const std::string& value : model.inputSlot.values) model.sourceKeywords.push_back(MediaSourceKeyword(value));
  for (const std::string& value : model.mediaType.values) model.typeKeywords.push_back(MediaTypeKeyword(value));
  model.nCopiesMin = std::max(1, source.nCopiesMin);
  model.nCopiesMax = std::max(model.nCopiesMin, source.nCopiesMax);
  for (const ModelSetting& setting : source.settings) {
    if (setting.pRow->carrier == IppCarrier::kVendor && setting.pRow->bOffered) {
      model.vendor.push_back(ReadVendorSetting(setting));
    }
  }
  return true;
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
    if (!LoadModel(name, context.rootDir + "/" + name + "/bin/inf", model, error)) {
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
