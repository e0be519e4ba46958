// Value tables between IPP and the model's settings.
#include "option_map.h"

#include <cctype>
#include <cstring>

namespace {

struct KeywordPair {
  const char* pszValue;    // model value name
  const char* pszKeyword;  // PWG keyword
};
constexpr KeywordPair kMediaSources[] = {
    {"AutoSelect", "auto"}, {"Tray1", "tray-1"}, {"Tray2", "tray-2"},
    {"Tray3", "tray-3"},    {"MPTray", "by-pass-tray"},
};
// Types with no PWG keyword that fits (the Japanese postcards) get the
// model's name as a keyword (MediaTypeKeyword).
constexpr KeywordPair kMediaTypes[] = {
    {"Plain", "stationery"},
    {"Thin", "stationery-lightweight"},
    {"Thick", "stationery-heavyweight"},
    {"Thicker", "cardstock"},
    {"BOND", "bond"},
    {"Recycled", "stationery-recycled"},
    {"Env", "envelope"},
    {"EnvThin", "envelope-lightweight"},
    {"EnvThick", "envelope-heavyweight"},
    {"Label", "labels"},
    {"Glossy", "photographic-glossy"},
    {"Inkjet", "stationery-inkjet"},
};

template <size_t N>
std::string KeywordOf(const KeywordPair (&table)[N], const std::string& value) {
  for (const KeywordPair& pair : table) {
    if (value == pair.pszValue) return pair.pszKeyword;
  }
  return value;
}

struct QualityPair {
  const char* pszValue;
  ipp_quality_t quality;
};
constexpr QualityPair kQualities[] = {
    {"Draft", IPP_QUALITY_DRAFT}, {"Normal", IPP_QUALITY_NORMAL}, {"Fine", IPP_QUALITY_HIGH}};

struct ColorPair {
  const char* pszValue;
  pappl_color_mode_t mode;
};
constexpr ColorPair kColorModes[] = {{"Auto", PAPPL_COLOR_MODE_AUTO},
                                     {"FullColor", PAPPL_COLOR_MODE_COLOR},
                                     {"Mono", PAPPL_COLOR_MODE_MONOCHROME}};

struct SidesPair {
  const char* pszValue;
  pappl_sides_t sides;
};
constexpr SidesPair kSides[] = {{"None", PAPPL_SIDES_ONE_SIDED},
                                {"DuplexNoTumble", PAPPL_SIDES_TWO_SIDED_LONG_EDGE},
                                {"DuplexTumble", PAPPL_SIDES_TWO_SIDED_SHORT_EDGE}};

// The model value among the offered ones whose IPP form matches.
template <typename Match>
const std::string* FindValue(const ModelSelection& selection, Match match) {
  for (const std::string& value : selection.values) {
    if (match(value)) return &value;
  }
  return nullptr;
}

// Colour modes that the model prints as gray.
bool IsGrayMode(pappl_color_mode_t mode) {
  return mode == PAPPL_COLOR_MODE_MONOCHROME || mode == PAPPL_COLOR_MODE_AUTO_MONOCHROME ||
         mode == PAPPL_COLOR_MODE_PROCESS_MONOCHROME || mode == PAPPL_COLOR_MODE_BI_LEVEL;
}

// The tool's value for a vendor attribute's IPP value text, or nullptr.
const std::string* VendorToolValue(const VendorSetting& setting, const std::string& text,
                                   std::string& number) {
  switch (setting.kind) {
    case VendorKind::kRange: {
      char* pszEnd = nullptr;
      const long nValue = std::strtol(text.c_str(), &pszEnd, 10);
      if (text.empty() || *pszEnd != '\0' || nValue < setting.nMin || nValue > setting.nMax) return nullptr;
      number = std::to_string(nValue);
      return &number;
    }
    case VendorKind::kBoolean:
      if (text == "true") return &setting.values[1];
      if (text == "false") return &setting.values[0];
      return nullptr;
    case VendorKind::kKeyword:
      for (size_t k = 0; k < setting.keywords.size(); ++k) {
        if (setting.keywords[k] == text) return &setting.values[k];
      }
      return nullptr;
  }
  return nullptr;
}

}  // namespace

std::string VendorKeyword(const std::string& value) {
  std::string_view rest = value;
  if (rest.size() > 2 && rest.substr(0, 2) == "QV") rest.remove_prefix(2);
  std::string keyword;
  for (size_t k = 0; k < rest.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(rest[k]);
    const bool bWordStart = std::isupper(c) && k > 0 && std::islower(static_cast<unsigned char>(rest[k - 1]));
    if (bWordStart) keyword += '-';
    keyword += static_cast<char>(std::tolower(c));
  }
  return keyword;
}

pappl_color_mode_t ColorModeFromKeyword(const char* pszKeyword) {
  static constexpr struct {
    const char* pszKeyword;
    pappl_color_mode_t mode;
  } kKeywords[] = {{"auto", PAPPL_COLOR_MODE_AUTO},
                   {"auto-monochrome", PAPPL_COLOR_MODE_AUTO_MONOCHROME},
                   {"bi-level", PAPPL_COLOR_MODE_BI_LEVEL},
                   {"color", PAPPL_COLOR_MODE_COLOR},
                   {"monochrome", PAPPL_COLOR_MODE_MONOCHROME},
                   {"process-monochrome", PAPPL_COLOR_MODE_PROCESS_MONOCHROME}};
  for (const auto& entry : kKeywords) {
    if (pszKeyword != nullptr && std::strcmp(pszKeyword, entry.pszKeyword) == 0) return entry.mode;
  }
  return 0;
}

bool VendorValueAllowed(const VendorSetting& setting, const std::string& text) {
  std::string number;
  return VendorToolValue(setting, text, number) != nullptr;
}

std::string MediaSourceKeyword(const std::string& inputSlot) { return KeywordOf(kMediaSources, inputSlot); }
std::string MediaTypeKeyword(const std::string& mediaType) {
  for (const KeywordPair& pair : kMediaTypes) {
    if (mediaType == pair.pszValue) return pair.pszKeyword;
  }
  // The model's name in lower case, a hyphen where a new word starts:
  // "IJHagakiCom" becomes "ij-hagaki-com".
  std::string keyword;
  for (size_t k = 0; k < mediaType.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(mediaType[k]);
    const bool bAfterLower = k > 0 && std::islower(static_cast<unsigned char>(mediaType[k - 1]));
    const bool bBeforeLower = k > 0 && k + 1 < mediaType.size() && std::isupper(static_cast<unsigned char>(mediaType[k - 1])) &&
                              std::islower(static_cast<unsigned char>(mediaType[k + 1]));
    if (std::isupper(c) && (bAfterLower || bBeforeLower)) keyword += '-';
    keyword += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '-';
  }
  return keyword;
}

ipp_quality_t QualityOf(const std::string& resolution) {
  for (const QualityPair& pair : kQualities) {
    if (resolution == pair.pszValue) return pair.quality;
  }
  return static_cast<ipp_quality_t>(0);
}

pappl_color_mode_t ColorModeOf(const std::string& monoColor) {
  for (const ColorPair& pair : kColorModes) {
    if (monoColor == pair.pszValue) return pair.mode;
  }
  return 0;
}

pappl_sides_t SidesOf(const std::string& duplex) {
  for (const SidesPair& pair : kSides) {
    if (duplex == pair.pszValue) return pair.sides;
  }
  return 0;
}

const ModelPaper* PaperForMedia(const ModelInfo& model, const pappl_media_col_t& media) {
  const bool bZeroMargins =
      media.left_margin == 0 && media.right_margin == 0 && media.top_margin == 0 && media.bottom_margin == 0;
  const ModelPaper* pBordered = nullptr;
  const ModelPaper* pBorderless = nullptr;
  for (const ModelPaper& paper : model.papers) {
    if (paper.pwgName != media.size_name) continue;
    if (paper.bBorderless && pBorderless == nullptr) pBorderless = &paper;
    if (!paper.bBorderless && pBordered == nullptr) pBordered = &paper;
  }
  if (bZeroMargins && pBorderless != nullptr) return pBorderless;
  return pBordered != nullptr ? pBordered : pBorderless;
}

int BuildToolPairs(const ModelInfo& model, const JobRequest& request, std::vector<std::string>& pairs,
                   std::string& error) {
  pairs.clear();
  const ModelPaper* pPaper = PaperForMedia(model, request.media);
  if (pPaper == nullptr) {
    error = std::string("the printer has no media ") + request.media.size_name;
    return -1;
  }
  pairs.insert(pairs.end(), {"-pt", pPaper->value});

  if (request.media.source[0] != '\0') {
    const std::string source = request.media.source;
    const std::string* pValue =
        FindValue(model.inputSlot, [&](const std::string& v) { return MediaSourceKeyword(v) == source; });
    // PAPPL offers "auto" of every printer; a model without an automatic
    // source keeps its rc file's tray for it.
    if (pValue != nullptr) {
      pairs.insert(pairs.end(), {"-inslot", *pValue});
    } else if (source != "auto") {
      error = "the printer has no media source " + source;
      return -1;
    }
  }
  if (request.media.type[0] != '\0') {
    const std::string type = request.media.type;
    const std::string* pValue =
        FindValue(model.mediaType, [&](const std::string& v) { return MediaTypeKeyword(v) == type; });
    if (pValue == nullptr) {
      error = "the printer has no media type " + type;
      return -1;
    }
    pairs.insert(pairs.end(), {"-md", *pValue});
  }

  const std::string* pQuality =
      FindValue(model.resolution, [&](const std::string& v) { return QualityOf(v) == request.quality; });
  if (pQuality == nullptr) {
    error = "the printer has no print-quality " + std::to_string(static_cast<int>(request.quality));
    return -1;
  }
  pairs.insert(pairs.end(), {"-reso", *pQuality});

  // A gray mode the model lacks by name is its monochrome mode.
  const pappl_color_mode_t wanted =
      IsGrayMode(request.colorMode) ? static_cast<pappl_color_mode_t>(PAPPL_COLOR_MODE_MONOCHROME) : request.colorMode;
  const std::string* pColor =
      FindValue(model.colorMode, [&](const std::string& v) { return ColorModeOf(v) == wanted; });
  if (pColor == nullptr) {
    error = "the printer has no print-color-mode for this job";
    return -1;
  }
  pairs.insert(pairs.end(), {"-corm", *pColor});

  const std::string* pSides =
      FindValue(model.duplex, [&](const std::string& v) { return SidesOf(v) == request.sides; });
  if (pSides == nullptr) {
    error = "the printer cannot print these sides";
    return -1;
  }
  pairs.insert(pairs.end(), {"-duplex", *pSides});

  if (request.nCopies < model.nCopiesMin || request.nCopies > model.nCopiesMax) {
    error = "copies " + std::to_string(request.nCopies) + " is out of range";
    return -1;
  }
  // The application makes the copies, as sets: Ghostscript reads a
  // document once per copy, a raster document's kept pages are sent again,
  // PAPPL prints an image once per copy.  pwgfilter prints each page once.
  pairs.insert(pairs.end(), {"-copies", "1"});

  for (const auto& [attribute, text] : request.vendor) {
    for (const VendorSetting& setting : model.vendor) {
      if (setting.attribute != attribute) continue;
      std::string number;
      const std::string* pValue = VendorToolValue(setting, text, number);
      if (pValue == nullptr) {
        error = "unsupported value of " + attribute + ": " + text;
        return -1;
      }
      pairs.insert(pairs.end(), {setting.toolOption, *pValue});
    }
  }
  return 0;
}

JobRequest ReadJobRequest(pappl_job_t* job, const pappl_pr_options_t& options, const ModelInfo& model) {
  JobRequest request;
  request.media = options.media;
  request.quality = options.print_quality;
  request.sides = options.sides;
  request.nCopies = options.copies > 0 ? options.copies : 1;

  pappl_printer_t* printer = papplJobGetPrinter(job);
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  request.colorMode = data.color_default;
  if (ipp_attribute_t* pAttr = papplJobGetAttribute(job, "print-color-mode")) {
    if (pappl_color_mode_t mode = ColorModeFromKeyword(ippGetString(pAttr, 0, nullptr))) request.colorMode = mode;
  }

  ipp_t* pDefaults = papplPrinterGetDriverAttributes(printer);
  for (const VendorSetting& setting : model.vendor) {
    ipp_attribute_t* pAttr = papplJobGetAttribute(job, setting.attribute.c_str());
    if (pAttr == nullptr && pDefaults != nullptr) {
      pAttr = ippFindAttribute(pDefaults, (setting.attribute + "-default").c_str(), IPP_TAG_ZERO);
    }
    if (pAttr == nullptr) continue;
    char szValue[256];
    ippAttributeString(pAttr, szValue, sizeof szValue);
    request.vendor.emplace_back(setting.attribute, szValue);
  }
  ippDelete(pDefaults);
  return request;
}
