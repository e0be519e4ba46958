// The program's own ippAddInteger (ipp_add_integer.h).
#include "ipp_add_integer.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

#include "job_sheets.h"

namespace {

// Null until SetNewPrinterIdSystem stores a system; until then a printer-id of 0 goes on to
// libcups unchanged.
std::atomic<pappl_system_t*> g_system{nullptr};

using AddIntegerFn = ipp_attribute_t* (*)(ipp_t*, ipp_tag_t, ipp_tag_t, const char*, int);

AddIntegerFn LibcupsAddInteger() {
  // RTLD_NEXT looks past this program's own ippAddInteger, which would otherwise be found and call
  // itself without end. The static keeps the first result, even a null one.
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
  const bool bInteger = valueTag == IPP_TAG_INTEGER && name != nullptr;
  // bInteger comes first because it rules out a null name, which strcmp can't take.
  if (bInteger && value == 0 && group == IPP_TAG_PRINTER && std::strcmp(name, "printer-id") == 0) {
    if (pappl_system_t* system = g_system.load(); system != nullptr) value = papplSystemGetNextPrinterID(system);
  }
  const AddIntegerFn pfnLibcups = LibcupsAddInteger();
  ipp_attribute_t* pAttr = pfnLibcups != nullptr ? pfnLibcups(ipp, group, valueTag, name, value) : nullptr;
  // Runs only after libcups has added the job-id, so a failed add gets no sheets attribute.
  if (pAttr != nullptr && bInteger && group == IPP_TAG_JOB && std::strcmp(name, "job-id") == 0) {
    AddJobSheetsAttribute(ipp);
  }
  return pAttr;
}
