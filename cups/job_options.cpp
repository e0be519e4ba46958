// Mapping of job options onto the configuration tool's command line.
#include "job_options.h"

#include <map>
#include <string_view>

namespace {

// PPD option keyword (a settings row name) and the tool's option for it.
struct ToolOption {
  const char* pszKeyword;
  const char* pszToolOption;
};
constexpr ToolOption kToolOptions[] = {
    {"PageSize", "-pt"},     {"MediaType", "-md"},     {"InputSlot", "-inslot"},
    {"QVResolution", "-reso"}, {"QVMonoColor", "-corm"}, {"QVDuplex", "-duplex"},
    {"QVSkipBlank", "-sb"},
};

// An IPP attribute value and the choice of a PPD option it stands for.
struct IppValue {
  const char* pszIpp;
  const char* pszChoice;  // nullptr: leaves the setting as it is
};
struct IppMapping {
  const char* pszAttribute;
  const char* pszKeyword;
  const IppValue* pValues;
  size_t nValues;
};
constexpr IppValue kSides[] = {
    {"one-sided", "None"},
    {"two-sided-long-edge", "DuplexNoTumble"},
    {"two-sided-short-edge", "DuplexTumble"},
};
// The spooler adds "print-color-mode=color" to every job of a colour
// printer, so only "monochrome" says what the user wants.
constexpr IppValue kColorModes[] = {
    {"monochrome", "Mono"},
    {"color", nullptr},
    {"auto", nullptr},
};
constexpr IppValue kPrintQualities[] = {
    {"3", "Draft"},
    {"4", "Normal"},
    {"5", "Fine"},
};
constexpr IppMapping kIppMappings[] = {
    {"sides", "QVDuplex", kSides, std::size(kSides)},
    {"print-color-mode", "QVMonoColor", kColorModes, std::size(kColorModes)},
    {"print-quality", "QVResolution", kPrintQualities, std::size(kPrintQualities)},
};

// The PPD options of the list that reach the tool, keyword to choice.
void TakeToolOptions(const std::vector<CupsOption>& options, std::map<std::string, std::string>& settings) {
  for (const ToolOption& tool : kToolOptions) {
    if (const std::string* pValue = FindCupsOption(options, tool.pszKeyword)) {
      settings[tool.pszKeyword] = *pValue;
    }
  }
}

}  // namespace

std::vector<std::string> ToolOptionKeywords() {
  std::vector<std::string> keywords;
  for (const ToolOption& tool : kToolOptions) keywords.push_back(tool.pszKeyword);
  return keywords;
}

int BuildToolArguments(const std::vector<CupsOption>& queueDefaults,
                       const std::vector<CupsOption>& jobOptions, std::vector<std::string>& pairs,
                       std::string& error) {
  std::map<std::string, std::string> settings;
  TakeToolOptions(queueDefaults, settings);

  // IPP attributes stand back behind the job's own PPD options.
  for (const IppMapping& mapping : kIppMappings) {
    const std::string* pValue = FindCupsOption(jobOptions, mapping.pszAttribute);
    if (pValue == nullptr || FindCupsOption(jobOptions, mapping.pszKeyword) != nullptr) continue;
    const IppValue* pMatch = nullptr;
    for (size_t k = 0; k < mapping.nValues; ++k) {
      if (*pValue == mapping.pValues[k].pszIpp) pMatch = &mapping.pValues[k];
    }
    if (pMatch == nullptr) {
      error = std::string("unsupported value of ") + mapping.pszAttribute + ": " + *pValue;
      return -1;
    }
    if (pMatch->pszChoice != nullptr) settings[mapping.pszKeyword] = pMatch->pszChoice;
  }
  // PageRegion is PageSize under another name; PageSize wins.
  if (FindCupsOption(jobOptions, "PageSize") == nullptr) {
    if (const std::string* pRegion = FindCupsOption(jobOptions, "PageRegion")) settings["PageSize"] = *pRegion;
  }
  TakeToolOptions(jobOptions, settings);

  pairs.clear();
  for (const ToolOption& tool : kToolOptions) {
    auto it = settings.find(tool.pszKeyword);
    if (it == settings.end()) continue;
    pairs.push_back(tool.pszToolOption);
    pairs.push_back(it->second);
  }
  pairs.push_back("-copies");
  pairs.push_back("1");
  return 0;
}
