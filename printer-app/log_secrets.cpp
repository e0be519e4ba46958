// Password values kept out of the log (log_secrets.h).
#include "log_secrets.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

using AttributeStringFn = size_t (*)(ipp_attribute_t*, char*, size_t);

// RTLD_NEXT takes the definition that follows this program's own in the search order; a plain call
// by name would come back into the function below and recurse without end. The static keeps the
// pointer after the first lookup.
AttributeStringFn LibcupsAttributeString() {
  static const auto pfn = reinterpret_cast<AttributeStringFn>(dlsym(RTLD_NEXT, "ippAttributeString"));
  return pfn;
}

bool IsSecret(const char* pszName) {
  if (pszName == nullptr) return false;
  for (const char* pszSecret : {"job-password", "document-password", "printer-wifi-password"}) {
    if (std::strcmp(pszName, pszSecret) == 0) return true;
  }
  return false;
}

}  // namespace

void LoadLogSecretsHook() { LibcupsAttributeString(); }

extern "C" size_t ippAttributeString(ipp_attribute_t* attr, char* buffer, size_t bufsize) {
  if (attr != nullptr && IsSecret(ippGetName(attr))) {
    static constexpr char kHidden[] = "(hidden)";
    if (buffer != nullptr && bufsize > 0) std::snprintf(buffer, bufsize, "%s", kHidden);
    // The full length without the terminator, 8, whatever bufsize is, just as snprintf counts a
    // text that did not fit.
    return sizeof kHidden - 1;
  }
  const AttributeStringFn pfnLibcups = LibcupsAttributeString();
  if (pfnLibcups == nullptr) {
    // The buffer is still terminated, so a caller that prints it finds an empty text.
    if (buffer != nullptr && bufsize > 0) buffer[0] = '\0';
    return 0;
  }
  return pfnLibcups(attr, buffer, bufsize);
}
