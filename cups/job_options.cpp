// Mapping of job options onto the configuration tool's command line.
#include "job_options.h"

#include <map>
#include <string>
#include <string_view>

#include "ppd_names.h"
#include "setting_rows.h"

namespace {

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
    {"sides", "Duplex", kSides, std::size(kSides)},
    {"print-color-mode", "QVMonoColor", kColorModes, std::size(kColorModes)},
    {"print-quality", "QVResolution", kPrintQualities, std::size(kPrintQualities)},
};

// The keyword of a job setting's PPD option, and the tool's option for it:
// the row's name (the two-sided row's is Duplex) and command option.
std::string Keyword(const SettingRow& row) { return PpdKeyword(row.nRow, g_RcInfo.pParams[row.nRow].pszName); }
const char* ToolOption(const SettingRow& row) { return g_RcInfo.pParams[row.nRow].pszOption; }

// The PPD options of the list that reach the tool, keyword to choice.
void TakeToolOptions(const CupsOptions& options, std::map<std::string, std::string>& settings) {
  for (const SettingRow& row : kSettingRows) {
    if (const char* pszValue = options.Get(Keyword(row).c_str())) settings[Keyword(row)] = pszValue;
  }
}

// The two-sided row under its former keyword (ppd_names.h), from the
// queue's defaults (bQueue) or the job's options.  A two-sided value is
// refused: the spooler made the copies and sets of the job without knowing
// it is two-sided, and they would print wrong.  Any other value stands for
// Duplex unless the list names Duplex itself ("None": one-sided; a value
// the tool does not know, the tool refuses).
bool TakeFormerDuplex(const CupsOptions& options, bool bQueue, std::map<std::string, std::string>& settings,
                      std::string& error) {
  const char* pszValue = options.Get(kFormerDuplexKeyword);
  if (pszValue == nullptr) return true;
  const std::string_view value(pszValue);
  if (value == "DuplexNoTumble" || value == "DuplexTumble") {
    error = std::string(bQueue ? "the queue" : "the job") + " asks for two-sided printing as " + kFormerDuplexKeyword +
            "=" + pszValue +
            ", which the spooler does not know as two-sided; choose 2-Sided Printing (Duplex=" + pszValue +
            ") or sides=two-sided-" + (value == "DuplexTumble" ? "short" : "long") + "-edge instead" +
            (bQueue ? ", after updating the queue's PPD" : "");
    return false;
  }
  if (options.Get("Duplex") == nullptr) settings["Duplex"] = pszValue;
  return true;
}

}  // namespace

std::vector<std::string> ToolOptionKeywords() {
  std::vector<std::string> keywords;
  for (const SettingRow& row : kSettingRows) keywords.push_back(Keyword(row));
  keywords.push_back(kFormerDuplexKeyword);
  return keywords;
}

bool BuildToolArguments(const CupsOptions& queueDefaults, const CupsOptions& jobOptions,
                        std::vector<std::string>& pairs, std::string& error) {
  std::map<std::string, std::string> settings;
  if (!TakeFormerDuplex(queueDefaults, true, settings, error)) return false;
  TakeToolOptions(queueDefaults, settings);

  // IPP attributes stand back behind the job's own PPD options.
  for (const IppMapping& mapping : kIppMappings) {
    const char* pszValue = jobOptions.Get(mapping.pszAttribute);
    if (pszValue == nullptr || jobOptions.Get(mapping.pszKeyword) != nullptr) continue;
    const IppValue* pMatch = nullptr;
    for (size_t k = 0; k < mapping.nValues; ++k) {
      if (std::string_view(pszValue) == mapping.pValues[k].pszIpp) pMatch = &mapping.pValues[k];
    }
    if (pMatch == nullptr) {
      error = std::string("unsupported value of ") + mapping.pszAttribute + ": " + pszValue;
      return false;
    }
    if (pMatch->pszChoice != nullptr) settings[mapping.pszKeyword] = pMatch->pszChoice;
  }
  // PageRegion is PageSize under another name; PageSize wins.
  if (jobOptions.Get("PageSize") == nullptr) {
    if (const char* pszRegion = jobOptions.Get("PageRegion")) settings["PageSize"] = pszRegion;
  }
  if (!TakeFormerDuplex(jobOptions, false, settings, error)) return false;
  TakeToolOptions(jobOptions, settings);

  pairs.clear();
  for (const SettingRow& row : kSettingRows) {
    auto it = settings.find(Keyword(row));
    if (it == settings.end()) continue;
    pairs.push_back(ToolOption(row));
    pairs.push_back(it->second);
  }
  pairs.push_back("-copies");
  pairs.push_back("1");
  return true;
}
