// The printer-id of a printer made while the server runs
// (new_printer_id.h).
#include "new_printer_id.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace {

// Atomic because it is set during start-up and read on whichever thread adds an attribute. While
// it is null, a printer-id of 0 passes through unchanged.
std::atomic<pappl_system_t*> g_system{nullptr};

using AddIntegerFn = ipp_attribute_t* (*)(ipp_t*, ipp_tag_t, ipp_tag_t, const char*, int);

AddIntegerFn LibcupsAddInteger() {
  // RTLD_NEXT passes over the program's own ippAddInteger, which would otherwise call itself.
  static const auto pfn = reinterpret_cast<AddIntegerFn>(dlsym(RTLD_NEXT, "ippAddInteger"));
  return pfn;
}

}  // namespace

void SetNewPrinterIdSystem(pappl_system_t* system) {
  LibcupsAddInteger();  // looked up now, before PAPPL's threads
  g_system.store(system);
}

extern "C" ipp_attribute_t* ippAddInteger(ipp_t* ipp, ipp_tag_t group, ipp_tag_t valueTag, const char* name,
                                          int value) {
  // Only a 0 is replaced: a printer-id of 7 goes on as 7.
  if (value == 0 && group == IPP_TAG_PRINTER && valueTag == IPP_TAG_INTEGER && name != nullptr &&
      std::strcmp(name, "printer-id") == 0) {
    if (pappl_system_t* system = g_system.load(); system != nullptr) value = papplSystemGetNextPrinterID(system);
  }
  const AddIntegerFn pfnLibcups = LibcupsAddInteger();
  return pfnLibcups != nullptr ? pfnLibcups(ipp, group, valueTag, name, value) : nullptr;
}
