// Checking the vendor attributes of a submitted job.
#include "vendor_job_values.h"

#include "option_map.h"

namespace {

// Walks a request's job attributes and compares each one that bears a setting's name first with
// the value tag its kind maps to here, then with the setting's own limits.
ipp_tag_t SyntaxOf(VendorKind kind) {
  switch (kind) {
    case VendorKind::kRange:
      return IPP_TAG_INTEGER;
    case VendorKind::kBoolean:
      return IPP_TAG_BOOLEAN;
    case VendorKind::kKeyword:
      return IPP_TAG_KEYWORD;
  }
  return IPP_TAG_KEYWORD;
}

}  // namespace

ipp_attribute_t* RefusedVendorJobValue(ipp_t* pRequest, const ModelInfo& model, std::string& reason) {
  for (ipp_attribute_t* pAttr = ippFirstAttribute(pRequest); pAttr != nullptr; pAttr = ippNextAttribute(pRequest)) {
    const char* pszName = ippGetName(pAttr);
    if (ippGetGroupTag(pAttr) != IPP_TAG_JOB || pszName == nullptr) continue;
    for (const VendorSetting& setting : model.vendor) {
      if (setting.attribute != pszName) continue;
      char szValue[256];
      ippAttributeString(pAttr, szValue, sizeof szValue);
      // The count is checked before the text: ippAttributeString joins several values with commas,
      // so 1 and 2 would reach VendorValueAllowed as "1,2".
      if (ippGetValueTag(pAttr) != SyntaxOf(setting.kind) || ippGetCount(pAttr) != 1 ||
          !VendorValueAllowed(setting, szValue)) {
        reason = std::string("unsupported value of ") + pszName + ": " + szValue;
        return pAttr;
      }
    }
  }
  return nullptr;
}
