// The program's own ippAddStrings and ippAddString: PAPPL 1.3.1's two wrong
// attributes of a registered strings file (strings_file.h).
#include <cups/cups.h>
#include <dlfcn.h>

#include <cstring>

namespace {

using AddStringsFn = ipp_attribute_t* (*)(ipp_t*, ipp_tag_t, ipp_tag_t, const char*, int, const char*,
                                          const char* const*);
using AddStringFn = ipp_attribute_t* (*)(ipp_t*, ipp_tag_t, ipp_tag_t, const char*, const char*, const char*);

AddStringsFn LibcupsAddStrings() {
  static const auto pfn = reinterpret_cast<AddStringsFn>(dlsym(RTLD_NEXT, "ippAddStrings"));
  return pfn;
}

AddStringFn LibcupsAddString() {
  static const auto pfn = reinterpret_cast<AddStringFn>(dlsym(RTLD_NEXT, "ippAddString"));
  return pfn;
}

bool Named(const char* pszName, const char* pszWanted) {
  return pszName != nullptr && std::strcmp(pszName, pszWanted) == 0;
}

}  // namespace

extern "C" ipp_attribute_t* ippAddStrings(ipp_t* ipp, ipp_tag_t group, ipp_tag_t valueTag, const char* name,
                                          int numValues, const char* language, const char* const* values) {
  // PAPPL adds the languages, with their values, to a printer's own
  // attributes (no request-id) at every Get-Printer-Attributes; the
  // driver's attributes hold them once.  (libcups copies an attribute
  // through here with no values; that goes on.)
  if (group == IPP_TAG_PRINTER && values != nullptr && Named(name, "printer-strings-languages-supported") &&
      ipp != nullptr && ippGetRequestId(ipp) == 0) {
    return nullptr;
  }
  const AddStringsFn pfnLibcups = LibcupsAddStrings();
  return pfnLibcups != nullptr ? pfnLibcups(ipp, group, valueTag, name, numValues, language, values) : nullptr;
}

extern "C" ipp_attribute_t* ippAddString(ipp_t* ipp, ipp_tag_t group, ipp_tag_t valueTag, const char* name,
                                         const char* language, const char* value) {
  // The printer's own strings file comes first; PAPPL's choice is dropped.
  if (group == IPP_TAG_PRINTER && Named(name, "printer-strings-uri") && ipp != nullptr) {
    if (ipp_attribute_t* pAttr = ippFindAttribute(ipp, name, IPP_TAG_URI)) return pAttr;
  }
  const AddStringFn pfnLibcups = LibcupsAddString();
  return pfnLibcups != nullptr ? pfnLibcups(ipp, group, valueTag, name, language, value) : nullptr;
}
