// Every value a Set-Printer-Attributes or Create-Printer request sets,
// checked (settable_attributes.h).
#include "settable_attributes.h"

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "printer_defaults.h"

namespace {

// A settable attribute: its syntax and most values.
struct Settable {
  const char* pszName;
  ipp_tag_t tag;
  int nMaxCount;
};
constexpr Settable kSettable[] = {
    {"media-col-default", IPP_TAG_BEGIN_COLLECTION, 1},
    {"media-col-ready", IPP_TAG_BEGIN_COLLECTION, PAPPL_MAX_SOURCE},
    {"media-default", IPP_TAG_KEYWORD, 1},
    {"media-ready", IPP_TAG_KEYWORD, PAPPL_MAX_SOURCE},
    {"orientation-requested-default", IPP_TAG_ENUM, 1},
    {"print-color-mode-default", IPP_TAG_KEYWORD, 1},
    {"print-content-optimize-default", IPP_TAG_KEYWORD, 1},
    {"print-quality-default", IPP_TAG_ENUM, 1},
    {"printer-contact-col", IPP_TAG_BEGIN_COLLECTION, 1},
    {"printer-geo-location", IPP_TAG_URI, 1},
    {"printer-location", IPP_TAG_TEXT, 1},
    {"printer-organization", IPP_TAG_TEXT, 1},
    {"printer-organizational-unit", IPP_TAG_TEXT, 1},
    {"printer-resolution-default", IPP_TAG_RESOLUTION, 1},
};

// What Create-Printer names its printer with, read by PAPPL itself.
constexpr const char* kCreateOnly[] = {"printer-name", "printer-device-id", "smi55357-device-uri", "smi55357-driver"};

// Printer attributes PAPPL 1.3.1 reads in Set-Printer-Attributes although
// this printer has none of them (or PAPPL refuses them after reading).
constexpr const char* kReadByPappl[] = {
    "identify-actions-default", "label-mode-configured", "label-tear-offset-configured", "label-tear-off-configured",
    "print-darkness-default",   "print-scaling-default", "print-speed-default",          "printer-darkness-configured",
    "printer-wifi-password",    "printer-wifi-ssid"};

constexpr const char* kContentOptimize[] = {"auto", "graphic", "photo", "text", "text-and-graphic"};
constexpr const char* kMediaTracking[] = {"continuous", "gap", "mark", "web"};

bool OneOf(const char* pszValue, std::initializer_list<const char*> values) {
  if (pszValue == nullptr) return false;
  for (const char* pszKnown : values) {
    if (std::strcmp(pszValue, pszKnown) == 0) return true;
  }
  return false;
}

template <size_t N>
bool OneOf(const char* pszValue, const char* const (&values)[N]) {
  if (pszValue == nullptr) return false;
  for (const char* pszKnown : values) {
    if (std::strcmp(pszValue, pszKnown) == 0) return true;
  }
  return false;
}

bool IsString(ipp_attribute_t* pAttr) {
  const ipp_tag_t tag = ippGetValueTag(pAttr);
  return tag == IPP_TAG_KEYWORD || tag == IPP_TAG_NAME;
}

// Why a media-col value cannot be read as PAPPL reads it (a size it can
// look up, margins, source, type and tracking of their syntax), or empty.
std::string MediaColProblem(ipp_t* pCol) {
  if (pCol == nullptr) return "no collection";
  for (ipp_attribute_t* pMember = ippFirstAttribute(pCol); pMember != nullptr; pMember = ippNextAttribute(pCol)) {
    const char* pszMember = ippGetName(pMember);
    if (pszMember == nullptr) continue;
    const std::string_view member = pszMember;
    const ipp_tag_t tag = ippGetValueTag(pMember);
    if (ippGetCount(pMember) != 1) return std::string(member) + " has more than one value";
    if (member == "media-size-name") {
      const char* pszSize = IsString(pMember) ? ippGetString(pMember, 0, nullptr) : nullptr;
      if (pszSize == nullptr || pwgMediaForPWG(pszSize) == nullptr) return "no such media-size-name";
    } else if (member == "media-size") {
      ipp_t* pDims = tag == IPP_TAG_BEGIN_COLLECTION ? ippGetCollection(pMember, 0) : nullptr;
      ipp_attribute_t* pX = ippFindAttribute(pDims, "x-dimension", IPP_TAG_ZERO);
      ipp_attribute_t* pY = ippFindAttribute(pDims, "y-dimension", IPP_TAG_ZERO);
      if (pX == nullptr || pY == nullptr || ippGetValueTag(pX) != IPP_TAG_INTEGER ||
          ippGetValueTag(pY) != IPP_TAG_INTEGER || ippGetInteger(pX, 0) <= 0 || ippGetInteger(pY, 0) <= 0 ||
          pwgMediaForSize(ippGetInteger(pX, 0), ippGetInteger(pY, 0)) == nullptr) {
        return "no such media-size";
      }
    } else if (OneOf(pszMember, {"media-bottom-margin", "media-left-margin", "media-right-margin", "media-top-margin",
                                 "media-left-offset", "media-top-offset"})) {
      if (tag != IPP_TAG_INTEGER || ippGetInteger(pMember, 0) < 0) return "bad " + std::string(member);
    } else if (member == "media-source" || member == "media-type") {
      if (!IsString(pMember)) return "bad " + std::string(member);
    } else if (member == "media-tracking") {
      if (tag != IPP_TAG_KEYWORD || !OneOf(ippGetString(pMember, 0, nullptr), kMediaTracking)) {
        return "bad media-tracking";
      }
    }
  }
  return "";
}

// Why the value of a settable attribute of the right syntax cannot be set,
// or empty; the model's checks come after (printer_defaults.h).
std::string ValueProblem(const std::string& name, ipp_attribute_t* pAttr) {
  const int nCount = ippGetCount(pAttr);
  if (name == "media-col-default" || name == "media-col-ready") {
    for (int k = 0; k < nCount; ++k) {
      if (std::string problem = MediaColProblem(ippGetCollection(pAttr, k)); !problem.empty()) return problem;
    }
  } else if (name == "orientation-requested-default") {
    const int nOrientation = ippGetInteger(pAttr, 0);
    if (nOrientation < IPP_ORIENT_PORTRAIT || nOrientation > IPP_ORIENT_NONE) return "no such orientation";
  } else if (name == "print-content-optimize-default") {
    if (!OneOf(ippGetString(pAttr, 0, nullptr), kContentOptimize)) return "no such print-content-optimize";
  } else if (name == "printer-contact-col") {
    ipp_t* pContact = ippGetCollection(pAttr, 0);
    for (ipp_attribute_t* pMember = ippFirstAttribute(pContact); pMember != nullptr;
         pMember = ippNextAttribute(pContact)) {
      const char* pszMember = ippGetName(pMember);
      const ipp_tag_t tag = ippGetValueTag(pMember);
      if ((OneOf(pszMember, {"contact-name"}) && tag != IPP_TAG_NAME) ||
          (OneOf(pszMember, {"contact-uri"}) && tag != IPP_TAG_URI) ||
          (OneOf(pszMember, {"contact-vcard"}) && tag != IPP_TAG_TEXT)) {
        return std::string("bad ") + pszMember;
      }
    }
  }
  return "";
}

}  // namespace

ipp_attribute_t* RefusedSettableAttribute(ipp_t* pRequest, const ModelInfo* pModel, bool bCreatePrinter,
                                          std::string& reason) {
  for (ipp_attribute_t* pAttr = ippFirstAttribute(pRequest); pAttr != nullptr; pAttr = ippNextAttribute(pRequest)) {
    const char* pszName = ippGetName(pAttr);
    if (pszName == nullptr || ippGetGroupTag(pAttr) != IPP_TAG_PRINTER) continue;
    if (bCreatePrinter && OneOf(pszName, kCreateOnly)) continue;
    const std::string name = pszName;
    const Settable* pSettable = nullptr;
    for (const Settable& settable : kSettable) {
      if (name == settable.pszName) pSettable = &settable;
    }
    // Without the model, a name PAPPL does not read is left to PAPPL (a
    // vendor default of the model, or one PAPPL refuses itself).
    bool bVendor = pModel == nullptr && !OneOf(pszName, kReadByPappl);
    for (const VendorSetting& setting : pModel != nullptr ? pModel->vendor : std::vector<VendorSetting>()) {
      bVendor = bVendor || name == setting.attribute + "-default";
    }
    if (pSettable == nullptr && !bVendor) {
      reason = name + " cannot be set on this printer";
      return pAttr;
    }
    const ipp_tag_t tag = ippGetValueTag(pAttr);
    const bool bTextOrName = tag == IPP_TAG_TEXT || tag == IPP_TAG_NAME;  // the same to PAPPL's reading
    if (pSettable != nullptr && ((tag != pSettable->tag && !(pSettable->tag == IPP_TAG_TEXT && bTextOrName)) ||
                                 ippGetCount(pAttr) > pSettable->nMaxCount)) {
      reason = name + ": wrong syntax or too many values";
      return pAttr;
    }
    if (std::string problem = ValueProblem(name, pAttr); !problem.empty()) {
      reason = name + ": " + problem;
      return pAttr;
    }
    if (pModel != nullptr && !CheckDefaultAgainstModel(*pModel, pAttr, reason)) return pAttr;
  }
  return nullptr;
}
