// Vendor attributes asked for with "all" beside other names
// (requested_attributes.h).
#include "requested_attributes.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The names to add; filled once before the server starts and only read
// afterwards, from any of PAPPL's threads.
std::vector<std::string>& VendorNames() {
  static std::vector<std::string> names;
  return names;
}

using CreateRequestedArrayFn = cups_array_t* (*)(ipp_t*);

CreateRequestedArrayFn LibcupsCreateRequestedArray() {
  static const auto pfn = reinterpret_cast<CreateRequestedArrayFn>(dlsym(RTLD_NEXT, "ippCreateRequestedArray"));
  return pfn;
}

}  // namespace

void SetRequestedVendorNames(const AppContext& context) {
  std::vector<std::string>& names = VendorNames();
  names.clear();
  for (const ModelInfo& model : context.models) {
    for (const VendorSetting& setting : model.vendor) {
      for (const char* pszSuffix : {"", "-default", "-supported"}) names.push_back(setting.attribute + pszSuffix);
    }
  }
  LibcupsCreateRequestedArray();  // looked up now, before PAPPL's threads
}

extern "C" cups_array_t* ippCreateRequestedArray(ipp_t* request) {
  const CreateRequestedArrayFn pfnLibcups = LibcupsCreateRequestedArray();
  cups_array_t* ra = pfnLibcups != nullptr ? pfnLibcups(request) : nullptr;
  if (ra == nullptr) return nullptr;  // everything
  ipp_attribute_t* pRequested = ippFindAttribute(request, "requested-attributes", IPP_TAG_KEYWORD);
  bool bGroup = false, bDescription = false;
  for (int k = 0; pRequested != nullptr && k < ippGetCount(pRequested); ++k) {
    const char* pszName = ippGetString(pRequested, k, nullptr);
    if (pszName == nullptr) continue;
    const bool bAll = std::strcmp(pszName, "all") == 0;
    bDescription = bDescription || bAll || std::strcmp(pszName, "printer-description") == 0;
    bGroup = bGroup || bDescription || std::strcmp(pszName, "job-template") == 0;
  }
  auto add = [ra](const char* pszName) {
    if (cupsArrayFind(ra, const_cast<char*>(pszName)) == nullptr) cupsArrayAdd(ra, const_cast<char*>(pszName));
  };
  // The vendor attributes are job template and printer description
  // attributes both (NAME, NAME-default, NAME-supported).
  if (bGroup) {
    for (const std::string& name : VendorNames()) add(name.c_str());
  }
  // libcups 2.4's printer description group lacks the strings file's two
  // attributes, which CUPS reads for the labels of a driverless queue.
  if (bDescription) {
    add("printer-strings-languages-supported");
    add("printer-strings-uri");
  }
  return ra;
}
