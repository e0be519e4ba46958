// Value tables between IPP and the model's settings.
#include "option_map.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "pwg_media.h"

namespace {

// One row of a value table: a name and what it stands for.
template <typename T>
struct NamedValue {
  const char* pszName;
  T value;
};

// The value of a name in a table, or nullptr.
template <typename T, size_t N>
const T* ValueOf(const NamedValue<T> (&table)[N], std::string_view name) {
  // The comparison is exact, case included, and the first matching row wins. The pointer returned
  // leads into the table itself.
  for (const NamedValue<T>& row : table) {
    if (name == row.pszName) return &row.value;
  }
  return nullptr;
}

// The name of a value in a table, or nullptr.
template <typename T, size_t N>
const char* NameOf(const NamedValue<T> (&table)[N], const T& value) {
  // The reverse lookup: the model's name for an IPP or PAPPL value, such as "Fine" for
  // IPP_QUALITY_HIGH.
  for (const NamedValue<T>& row : table) {
    if (row.value == value) return row.pszName;
  }
  return nullptr;
}

// Model value names and their PWG keywords.
constexpr NamedValue<std::string_view> kMediaSources[] = {
    {"AutoSelect", "auto"}, {"Tray1", "tray-1"}, {"Tray2", "tray-2"}, {"Tray3", "tray-3"}, {"MPTray", "by-pass-tray"},
};
// Types with no PWG keyword that fits (the Japanese postcards) get the
// model's name as a keyword (MediaTypeKeyword).
constexpr NamedValue<std::string_view> kMediaTypes[] = {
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
// Model value names and the PAPPL values they stand for.
constexpr NamedValue<ipp_quality_t> kQualities[] = {
    {"Draft", IPP_QUALITY_DRAFT}, {"Normal", IPP_QUALITY_NORMAL}, {"Fine", IPP_QUALITY_HIGH}};
// Monochrome is the one gray mode here, so BuildToolPairs turns the other gray modes into it
// before it looks up a name.
constexpr NamedValue<pappl_color_mode_t> kColorModes[] = {
    {"Auto", PAPPL_COLOR_MODE_AUTO}, {"FullColor", PAPPL_COLOR_MODE_COLOR}, {"Mono", PAPPL_COLOR_MODE_MONOCHROME}};
constexpr NamedValue<pappl_sides_t> kSides[] = {{"None", PAPPL_SIDES_ONE_SIDED},
                                                {"DuplexNoTumble", PAPPL_SIDES_TWO_SIDED_LONG_EDGE},
                                                {"DuplexTumble", PAPPL_SIDES_TWO_SIDED_SHORT_EDGE}};
// print-color-mode keywords.
constexpr NamedValue<pappl_color_mode_t> kColorModeKeywords[] = {
    {"auto", PAPPL_COLOR_MODE_AUTO},
    {"auto-monochrome", PAPPL_COLOR_MODE_AUTO_MONOCHROME},
    {"bi-level", PAPPL_COLOR_MODE_BI_LEVEL},
    {"color", PAPPL_COLOR_MODE_COLOR},
    {"monochrome", PAPPL_COLOR_MODE_MONOCHROME},
    {"process-monochrome", PAPPL_COLOR_MODE_PROCESS_MONOCHROME}};

// The value of a name, or fallback when the table has none.
template <typename T, size_t N>
T ValueOr(const NamedValue<T> (&table)[N], std::string_view name, T fallback) {
  const T* pValue = ValueOf(table, name);
  return pValue != nullptr ? *pValue : fallback;
}

// The model value among the offered ones whose IPP form matches.
template <typename Match>
const std::string* FindValue(const ModelSelection& selection, Match match) {
  // The first match in the model's order wins. The pointer leads into the selection and holds only
  // as long as the selection is unchanged.
  for (const std::string& value : selection.values) {
    if (match(value)) return &value;
  }
  return nullptr;
}

// The offered model value of that name (nullptr: none, or no name).
const std::string* OfferedName(const ModelSelection& selection, const char* pszName) {
  // NameOf gives nullptr for a value its table lacks; passing that on lets BuildToolPairs report
  // an unknown value and one the model does not offer through the same check.
  if (pszName == nullptr) return nullptr;
  return FindValue(selection, [&](const std::string& v) { return v == pszName; });
}

// Colour modes that the model prints as gray.
bool IsGrayMode(pappl_color_mode_t mode) {
  return mode == PAPPL_COLOR_MODE_MONOCHROME || mode == PAPPL_COLOR_MODE_AUTO_MONOCHROME ||
         mode == PAPPL_COLOR_MODE_PROCESS_MONOCHROME || mode == PAPPL_COLOR_MODE_BI_LEVEL;
}

// The tool's value for a vendor attribute's IPP value text, or nullptr.
const std::string* VendorToolValue(const VendorSetting& setting, const std::string& text, std::string& number) {
  // The result points into setting, except for a range, which has no list of values to point into:
  // there the text is stored in number, which the caller must keep alive as long as it uses the
  // pointer.
  switch (setting.kind) {
    case VendorKind::kRange: {
      char* pszEnd = nullptr;
      const long nValue = std::strtol(text.c_str(), &pszEnd, 10);
      // The whole text must be a number: "12x" leaves pszEnd at the x and is refused, as is an
      // empty text.
      if (text.empty() || *pszEnd != '\0' || nValue < setting.nMin || nValue > setting.nMax) return nullptr;
      // Written anew from the parsed number, so "+07" reaches the tool as "7".
      number = std::to_string(nValue);
      return &number;
    }
    case VendorKind::kBoolean:
      // ReadVendorSetting chooses kBoolean only when the values are exactly OFF and ON in that
      // order, so index 0 is off and index 1 is on.
      if (text == "true") return &setting.values[1];
      if (text == "false") return &setting.values[0];
      return nullptr;
    case VendorKind::kKeyword:
      // keywords and values are filled side by side in ReadVendorSetting, so one index serves
      // both; a change to one list must keep the other in step.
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
  // A value that is just "QV" keeps it, since the keyword would otherwise be empty.
  if (rest.size() > 2 && rest.substr(0, 2) == "QV") rest.remove_prefix(2);
  std::string keyword;
  for (size_t k = 0; k < rest.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(rest[k]);
    // A hyphen goes only between a lower-case letter and a capital: "QVThickPaper" becomes
    // "thick-paper", while "OFF" becomes "off" and "Level2High" becomes "level2high".
    const bool bWordStart = std::isupper(c) && k > 0 && std::islower(static_cast<unsigned char>(rest[k - 1]));
    if (bWordStart) keyword += '-';
    keyword += static_cast<char>(std::tolower(c));
  }
  return keyword;
}

pappl_color_mode_t ColorModeFromKeyword(const char* pszKeyword) {
  // 0 stands for no mode; ReadJobRequest relies on it to keep the printer's default.
  if (pszKeyword == nullptr) return 0;
  return ValueOr(kColorModeKeywords, pszKeyword, static_cast<pappl_color_mode_t>(0));
}

// Uses the same conversion as BuildToolPairs, so a value allowed here is also accepted there for
// the same setting. The converted number is not needed and is dropped.
bool VendorValueAllowed(const VendorSetting& setting, const std::string& text) {
  std::string number;
  return VendorToolValue(setting, text, number) != nullptr;
}

std::string MediaSourceKeyword(const std::string& inputSlot) {
  // A slot the table lacks keeps its name as it is, case included: "Tray4" stays "Tray4".
  return std::string(ValueOr(kMediaSources, inputSlot, std::string_view(inputSlot)));
}
std::string MediaTypeKeyword(const std::string& mediaType) {
  // The empty view marks a type the table lacks; no row holds an empty keyword.
  if (const std::string_view known = ValueOr(kMediaTypes, mediaType, std::string_view()); !known.empty()) {
    return std::string(known);
  }
  // The model's name in lower case, a hyphen where a new word starts:
  // "IJHagakiCom" becomes "ij-hagaki-com".
  std::string keyword;
  for (size_t k = 0; k < mediaType.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(mediaType[k]);
    const bool bAfterLower = k > 0 && std::islower(static_cast<unsigned char>(mediaType[k - 1]));
    // Finds the last capital of a run, which starts the next word: in "IJHagakiCom" the H follows
    // J and precedes a, so it gets a hyphen, while the J, followed by another capital, does not.
    // The C is found by bAfterLower.
    const bool bBeforeLower = k > 0 && k + 1 < mediaType.size() &&
                              std::isupper(static_cast<unsigned char>(mediaType[k - 1])) &&
                              std::islower(static_cast<unsigned char>(mediaType[k + 1]));
    if (std::isupper(c) && (bAfterLower || bBeforeLower)) keyword += '-';
    // Any other character turns into a hyphen: "My_Type" gives "my-type", with no second hyphen
    // because the T follows neither a lower-case letter nor a capital.
    keyword += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '-';
  }
  return keyword;
}

ipp_quality_t QualityOf(const std::string& resolution) {
  return ValueOr(kQualities, resolution, static_cast<ipp_quality_t>(0));
}
pappl_color_mode_t ColorModeOf(const std::string& monoColor) {
  return ValueOr(kColorModes, monoColor, static_cast<pappl_color_mode_t>(0));
}
pappl_sides_t SidesOf(const std::string& duplex) { return ValueOr(kSides, duplex, static_cast<pappl_sides_t>(0)); }

// One PWG name can belong to both a bordered and a borderless page size of the model, and the
// margins decide between them. If only one kind exists it is taken whatever the margins are;
// nullptr means that no size has the name.
const ModelPaper* PaperForMedia(const ModelInfo& model, const pappl_media_col_t& media) {
  // One margin above 0 is enough to ask for the bordered size.
  const bool bZeroMargins =
      media.left_margin == 0 && media.right_margin == 0 && media.top_margin == 0 && media.bottom_margin == 0;
  const ModelPaper* pBordered = nullptr;
  const ModelPaper* pBorderless = nullptr;
  for (const ModelPaper& paper : model.papers) {
    if (!SameMediaName(paper.pwgName, media.size_name)) continue;
    if (paper.bBorderless && pBorderless == nullptr) pBorderless = &paper;
    if (!paper.bBorderless && pBordered == nullptr) pBordered = &paper;
  }
  if (bZeroMargins && pBorderless != nullptr) return pBorderless;
  return pBordered != nullptr ? pBordered : pBorderless;
}

// Fills pairs with options and values in turn, each value checked against what the model offers.
// It stops at the first value that does not fit, and pairs then holds only the part built so far,
// so it is of use only after true.
bool BuildToolPairs(const ModelInfo& model, const JobRequest& request, std::vector<std::string>& pairs,
                    std::string& error) {
  pairs.clear();
  const ModelPaper* pPaper = PaperForMedia(model, request.media);
  if (pPaper == nullptr) {
    error = std::string("the printer has no media ") + request.media.size_name;
    return false;
  }
  pairs.insert(pairs.end(), {"-pt", pPaper->value});

  // An empty source or type means that the job names none; no pair is added and the model's own
  // setting stays.
  if (request.media.source[0] != '\0') {
    const std::string source = request.media.source;
    // Each offered slot is turned into its keyword and compared, rather than the keyword looked up
    // in the table, so slots without a table row are found as well.
    const std::string* pValue =
        FindValue(model.inputSlot, [&](const std::string& v) { return MediaSourceKeyword(v) == source; });
    // PAPPL offers "auto" of every printer; a model without an automatic
    // source keeps its rc file's tray for it.
    if (pValue != nullptr) {
      pairs.insert(pairs.end(), {"-inslot", *pValue});
    } else if (source != "auto") {
      error = "the printer has no media source " + source;
      return false;
    }
  }
  if (request.media.type[0] != '\0') {
    const std::string type = request.media.type;
    const std::string* pValue =
        FindValue(model.mediaType, [&](const std::string& v) { return MediaTypeKeyword(v) == type; });
    if (pValue == nullptr) {
      error = "the printer has no media type " + type;
      return false;
    }
    pairs.insert(pairs.end(), {"-md", *pValue});
  }

  // Two steps: the table names the quality, then the model must offer that name. IPP_QUALITY_HIGH
  // becomes "Fine", and a model without "Fine" refuses the job.
  const std::string* pQuality = OfferedName(model.resolution, NameOf(kQualities, request.quality));
  if (pQuality == nullptr) {
    error = "the printer has no print-quality " + std::to_string(static_cast<int>(request.quality));
    return false;
  }
  pairs.insert(pairs.end(), {"-reso", *pQuality});

  // A gray mode the model lacks by name is its monochrome mode.
  const pappl_color_mode_t wanted =
      IsGrayMode(request.colorMode) ? static_cast<pappl_color_mode_t>(PAPPL_COLOR_MODE_MONOCHROME) : request.colorMode;
  const std::string* pColor = OfferedName(model.colorMode, NameOf(kColorModes, wanted));
  if (pColor == nullptr) {
    error = "the printer has no print-color-mode for this job";
    return false;
  }
  pairs.insert(pairs.end(), {"-corm", *pColor});

  // A one-sided job goes through the same check, so the model must offer "None" for it.
  const std::string* pSides = OfferedName(model.duplex, NameOf(kSides, request.sides));
  if (pSides == nullptr) {
    error = "the printer cannot print these sides";
    return false;
  }
  pairs.insert(pairs.end(), {"-duplex", *pSides});

  // The number asked for is checked against the model's range even though the tool is always told
  // 1 below.
  if (request.nCopies < model.nCopiesMin || request.nCopies > model.nCopiesMax) {
    error = "copies " + std::to_string(request.nCopies) + " is out of range";
    return false;
  }
  // The application makes the copies, as sets: Ghostscript reads a
  // document once per copy, a raster document's kept pages are sent again,
  // PAPPL prints an image once per copy.  pwgfilter prints each page once.
  pairs.insert(pairs.end(), {"-copies", "1"});

  // An attribute that matches no vendor setting of the model is passed over without an error; only
  // a bad value for a known one refuses the job.
  for (const auto& [attribute, text] : request.vendor) {
    for (const VendorSetting& setting : model.vendor) {
      if (setting.attribute != attribute) continue;
      // Declared beside pValue because pValue may point to it until insert has copied the text.
      std::string number;
      const std::string* pValue = VendorToolValue(setting, text, number);
      if (pValue == nullptr) {
        error = "unsupported value of " + attribute + ": " + text;
        return false;
      }
      pairs.insert(pairs.end(), {setting.toolOption, *pValue});
    }
  }
  return true;
}

// Media, quality, sides and copies come from the options PAPPL has worked out; the colour mode and
// the vendor settings are read from the job's attributes, with the printer's defaults behind them.
JobRequest ReadJobRequest(pappl_job_t* job, const pappl_pr_options_t& options, const ModelInfo& model) {
  JobRequest request;
  request.media = options.media;
  request.quality = options.print_quality;
  request.sides = options.sides;
  // Zero or a negative count means one copy.
  request.nCopies = options.copies > 0 ? options.copies : 1;

  pappl_printer_t* printer = papplJobGetPrinter(job);
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  request.colorMode = data.color_default;
  if (ipp_attribute_t* pAttr = papplJobGetAttribute(job, "print-color-mode")) {
    // An unknown or absent keyword gives 0, which fails the test and leaves the printer's default
    // in place.
    if (pappl_color_mode_t mode = ColorModeFromKeyword(ippGetString(pAttr, 0, nullptr))) request.colorMode = mode;
  }

  ipp_t* pDefaults = papplPrinterGetDriverAttributes(printer);
  for (const VendorSetting& setting : model.vendor) {
    ipp_attribute_t* pAttr = papplJobGetAttribute(job, setting.attribute.c_str());
    // The job's own value comes first, then the printer's "-default" attribute; with neither, the
    // setting is left out of the request.
    if (pAttr == nullptr && pDefaults != nullptr) {
      pAttr = ippFindAttribute(pDefaults, (setting.attribute + "-default").c_str(), IPP_TAG_ZERO);
    }
    if (pAttr == nullptr) continue;
    char szValue[256];
    // Gives the text form that VendorToolValue compares: "true" or "false" for a boolean, digits
    // for an integer. A value of more than 255 characters is cut.
    ippAttributeString(pAttr, szValue, sizeof szValue);
    request.vendor.emplace_back(setting.attribute, szValue);
  }
  // Deleted only after the loop, since pAttr may point into these defaults; the request holds
  // copies of the texts.
  ippDelete(pDefaults);
  return request;
}
