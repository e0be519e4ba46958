// Printer defaults checked against the model.
#include "printer_defaults.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "option_map.h"

namespace {

// The media of a media-col value: its size by name or dimensions, its
// margins, source and type.
pappl_media_col_t MediaFromCollection(ipp_t* pCol) {
  pappl_media_col_t media{};
  // -1 marks a margin the collection leaves out. A plain 0 would read as a stated zero margin,
  // which is how a job asks PaperForMedia for the borderless paper.
  media.left_margin = media.right_margin = media.top_margin = media.bottom_margin = -1;
  // A size name wins over dimensions. When neither yields a name, size_name stays empty, and
  // StandardProblem takes that as an empty source for media-col-ready.
  if (ipp_attribute_t* pName = ippFindAttribute(pCol, "media-size-name", IPP_TAG_ZERO)) {
    std::snprintf(media.size_name, sizeof media.size_name, "%s", ippGetString(pName, 0, nullptr));
  } else if (ipp_attribute_t* pSize = ippFindAttribute(pCol, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
    ipp_t* pDims = ippGetCollection(pSize, 0);
    const int nX = ippGetInteger(ippFindAttribute(pDims, "x-dimension", IPP_TAG_INTEGER), 0);
    const int nY = ippGetInteger(ippFindAttribute(pDims, "y-dimension", IPP_TAG_INTEGER), 0);
    // Both dimensions are in hundredths of a millimetre, so 21000 x 29700 finds iso_a4_210x297mm.
    if (pwg_media_t* pPwg = pwgMediaForSize(nX, nY)) {
      std::snprintf(media.size_name, sizeof media.size_name, "%s", pPwg->pwg);
    }
  }
  static constexpr struct {
    const char* pszName;
    int pappl_media_col_t::*pMargin;
  } kMargins[] = {{"media-left-margin", &pappl_media_col_t::left_margin},
                  {"media-right-margin", &pappl_media_col_t::right_margin},
                  {"media-top-margin", &pappl_media_col_t::top_margin},
                  {"media-bottom-margin", &pappl_media_col_t::bottom_margin}};
  for (const auto& margin : kMargins) {
    if (ipp_attribute_t* pMargin = ippFindAttribute(pCol, margin.pszName, IPP_TAG_INTEGER)) {
      media.*margin.pMargin = ippGetInteger(pMargin, 0);
    }
  }
  if (ipp_attribute_t* pSource = ippFindAttribute(pCol, "media-source", IPP_TAG_ZERO)) {
    std::snprintf(media.source, sizeof media.source, "%s", ippGetString(pSource, 0, nullptr));
  }
  if (ipp_attribute_t* pType = ippFindAttribute(pCol, "media-type", IPP_TAG_ZERO)) {
    std::snprintf(media.type, sizeof media.type, "%s", ippGetString(pType, 0, nullptr));
  }
  return media;
}

}  // namespace

// Returns the first problem found, in the order size, source, type; an empty string means the
// model can serve the media.
std::string MediaProblem(const ModelInfo& model, const pappl_media_col_t& media) {
  if (PaperForMedia(model, media) == nullptr) return std::string("the printer has no media ") + media.size_name;
  auto offered = [](const std::vector<std::string>& keywords, const char* pszValue) {
    for (const std::string& keyword : keywords) {
      if (keyword == pszValue) return true;
    }
    return false;
  };
  // Source and type count only when the media names them. A default given by size name alone, as
  // StandardProblem builds it for media-default, is judged by its paper.
  if (media.source[0] != '\0' && !offered(model.sourceKeywords, media.source)) {
    return std::string("the printer has no media source ") + media.source;
  }
  if (media.type[0] != '\0' && !offered(model.typeKeywords, media.type)) {
    return std::string("the printer has no media type ") + media.type;
  }
  return "";
}

namespace {

// The reason the model has no such value of a standard default, or empty.
std::string StandardProblem(const ModelInfo& model, const std::string& name, ipp_attribute_t* pAttr) {
  // ippGetString gives null for values that are not strings, such as the print-quality enum, and a
  // std::string must not be built from null.
  const char* pszKeyword = ippGetString(pAttr, 0, nullptr);
  const std::string keyword = pszKeyword != nullptr ? pszKeyword : "";
  if (name == "media-default" || name == "media-ready") {
    for (int k = 0; k < ippGetCount(pAttr); ++k) {
      pappl_media_col_t media{};
      const char* pszName = ippGetString(pAttr, k, nullptr);
      std::snprintf(media.size_name, sizeof media.size_name, "%s", pszName != nullptr ? pszName : "");
      // A bare size name says nothing of margins, so they are marked as not given, as in
      // MediaFromCollection.
      media.left_margin = media.right_margin = media.top_margin = media.bottom_margin = -1;
      if (media.size_name[0] == '\0' && name == "media-ready") continue;  // an empty source
      if (std::string problem = MediaProblem(model, media); !problem.empty()) return problem;
    }
  } else if (name == "media-col-default" || name == "media-col-ready") {
    for (int k = 0; k < ippGetCount(pAttr); ++k) {
      const pappl_media_col_t media = MediaFromCollection(ippGetCollection(pAttr, k));
      if (media.size_name[0] == '\0' && name == "media-col-ready") continue;  // an empty source
      if (std::string problem = MediaProblem(model, media); !problem.empty()) return problem;
    }
  } else if (name == "print-quality-default") {
    const int nQuality = ippGetInteger(pAttr, 0);
    // The model has no list of qualities; one is offered when at least one resolution value maps
    // to it.
    for (const std::string& value : model.resolution.values) {
      if (QualityOf(value) == nQuality) return "";
    }
    return "the printer has no print-quality " + std::to_string(nQuality);
  } else if (name == "print-color-mode-default") {
    pappl_color_mode_t mode = ColorModeFromKeyword(pszKeyword);
    // A gray mode the model lacks by name is its monochrome mode.
    if (mode == PAPPL_COLOR_MODE_AUTO_MONOCHROME || mode == PAPPL_COLOR_MODE_PROCESS_MONOCHROME ||
        mode == PAPPL_COLOR_MODE_BI_LEVEL) {
      // So auto-monochrome or bi-level passes as soon as one of the model's colour values maps to
      // plain monochrome.
      mode = PAPPL_COLOR_MODE_MONOCHROME;
    }
    for (const std::string& value : model.colorMode.values) {
      // Both lookups answer 0 for "none". Without the test for 0, an unknown keyword would match a
      // model value that has no colour mode and be accepted.
      if (mode != 0 && ColorModeOf(value) == mode) return "";
    }
    return "the printer has no print-color-mode " + keyword;
  } else if (name == "sides-default") {
    static constexpr struct {
      const char* pszKeyword;
      pappl_sides_t sides;
    } kSides[] = {{"one-sided", PAPPL_SIDES_ONE_SIDED},
                  {"two-sided-long-edge", PAPPL_SIDES_TWO_SIDED_LONG_EDGE},
                  {"two-sided-short-edge", PAPPL_SIDES_TWO_SIDED_SHORT_EDGE}};
    for (const auto& entry : kSides) {
      // A keyword outside the table matches no entry and ends in the refusal below, as does a
      // known one that no duplex value of the model maps to.
      if (keyword != entry.pszKeyword) continue;
      for (const std::string& value : model.duplex.values) {
        if (SidesOf(value) == entry.sides) return "";
      }
    }
    return "the printer cannot print sides " + keyword;
  } else if (name == "printer-resolution-default") {
    ipp_res_t units;
    int nY = 0;
    const int nX = ippGetResolution(pAttr, 0, &nY, &units);
    if (nX != 300 || nY != 300 || units != IPP_RES_PER_INCH) return "the printer prints at 300 dpi only";
  }
  // Names not handled above also end here without a problem; CheckDefaultAgainstModel then
  // compares them with the vendor settings.
  return "";
}

}  // namespace

// Runs the standard checks first and the vendor settings only if those found nothing. An attribute
// without a name is accepted, and error is written only on refusal, with the attribute's name in
// front.
bool CheckDefaultAgainstModel(const ModelInfo& model, ipp_attribute_t* pAttr, std::string& error) {
  const char* pszName = ippGetName(pAttr);
  if (pszName == nullptr) return true;
  const std::string name = pszName;
  std::string problem = StandardProblem(model, name, pAttr);
  const std::string suffix = "-default";
  // The length test has to come first: for a name shorter than "-default" the subtraction would
  // wrap round and compare would throw std::out_of_range.
  if (problem.empty() && name.size() > suffix.size() &&
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    const std::string attribute = name.substr(0, name.size() - suffix.size());
    for (const VendorSetting& setting : model.vendor) {
      if (setting.attribute != attribute) continue;
      char szValue[256];
      ippAttributeString(pAttr, szValue, sizeof szValue);
      // The value is compared in its text form, whatever its IPP type. A vendor default must hold
      // exactly one value, so a list is refused even if each entry would be allowed.
      if (ippGetCount(pAttr) != 1 || !VendorValueAllowed(setting, szValue)) {
        problem = std::string("unsupported value of ") + attribute + ": " + szValue;
      }
    }
  }
  if (problem.empty()) return true;
  error = name + ": " + problem;
  return false;
}

// Collects the vendor settings whose stored default is missing or not offered by the model, then
// sets them all back in one call; valid defaults are left out of that call.
void ResetInvalidVendorDefaults(pappl_printer_t* printer, const ModelInfo& model) {
  ipp_t* pAttrs = papplPrinterGetDriverAttributes(printer);
  if (pAttrs == nullptr) return;
  cups_option_t* pReset = nullptr;
  int nReset = 0;
  for (const VendorSetting& setting : model.vendor) {
    ipp_attribute_t* pAttr = ippFindAttribute(pAttrs, (setting.attribute + "-default").c_str(), IPP_TAG_ZERO);
    // Starts empty so that a missing default is logged as "" and not as leftover bytes.
    char szValue[256] = "";
    if (pAttr != nullptr) ippAttributeString(pAttr, szValue, sizeof szValue);
    if (pAttr != nullptr && VendorValueAllowed(setting, szValue)) continue;
    papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN, "%s-default \"%s\" is no value of the model; it is set back to %s.",
                    setting.attribute.c_str(), szValue, setting.defaultValue.c_str());
    // cupsAddOption copies both strings and may move the array, hence the address of pReset; the
    // returned count must be kept for the next call and for cupsFreeOptions.
    nReset = cupsAddOption(setting.attribute.c_str(), setting.defaultValue.c_str(), nReset, &pReset);
  }
  // The attributes are the caller's copy. They are freed only after the loop, since pAttr points
  // into them, and before the early return, so both ways out release them.
  ippDelete(pAttrs);
  if (nReset == 0) return;
  pappl_pr_driver_data_t data;
  // The current driver data is read and handed back unchanged, because the call that sets the
  // vendor options takes the standard defaults along with them.
  papplPrinterGetDriverData(printer, &data);
  papplPrinterSetDriverDefaults(printer, &data, nReset, pReset);
  cupsFreeOptions(nReset, pReset);
}
