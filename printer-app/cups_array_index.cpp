// The program's own cursor lookups of libcups arrays (cups_array_index.h).
#include "cups_array_index.h"

#include <cups/array.h>
#include <dlfcn.h>

#include <mutex>

namespace {

using IndexFn = void* (*)(cups_array_t*, int);
using CursorFn = void* (*)(cups_array_t*);

// Held from a lookup's cursor store to its read of the element.
std::mutex g_cursorLock;

// The addresses of libcups's own functions; a member stays null when dlsym finds no such symbol,
// and the lookups below then answer null.
struct Lookups {
  IndexFn pfnIndex = nullptr;
  CursorFn pfnFirst = nullptr;
  CursorFn pfnLast = nullptr;
  CursorFn pfnNext = nullptr;
  CursorFn pfnPrev = nullptr;
};

// A local static, so the lookup runs once even when several threads arrive together. RTLD_NEXT
// searches only the objects loaded after this one. A plain search would find the functions
// exported below, and each would then call itself while holding the lock.
const Lookups& Libcups() {
  static const Lookups lookups = [] {
    Lookups found;
    found.pfnIndex = reinterpret_cast<IndexFn>(dlsym(RTLD_NEXT, "cupsArrayIndex"));
    found.pfnFirst = reinterpret_cast<CursorFn>(dlsym(RTLD_NEXT, "cupsArrayFirst"));
    found.pfnLast = reinterpret_cast<CursorFn>(dlsym(RTLD_NEXT, "cupsArrayLast"));
    found.pfnNext = reinterpret_cast<CursorFn>(dlsym(RTLD_NEXT, "cupsArrayNext"));
    found.pfnPrev = reinterpret_cast<CursorFn>(dlsym(RTLD_NEXT, "cupsArrayPrev"));
    return found;
  }();
  return lookups;
}

// The lock ends with the return, so it covers the cursor and not the element handed back.
void* Locked(CursorFn pfn, cups_array_t* a) {
  if (pfn == nullptr || a == nullptr) return nullptr;
  const std::lock_guard<std::mutex> hold(g_cursorLock);
  return pfn(a);
}

}  // namespace

void LoadCupsArrayLookups() { Libcups(); }

// Takes the lock itself because Locked only fits the functions without an index.
extern "C" void* cupsArrayIndex(cups_array_t* a, int n) {
  const IndexFn pfn = Libcups().pfnIndex;
  if (pfn == nullptr || a == nullptr) return nullptr;
  const std::lock_guard<std::mutex> hold(g_cursorLock);
  return pfn(a, n);
}

extern "C" void* cupsArrayFirst(cups_array_t* a) { return Locked(Libcups().pfnFirst, a); }
extern "C" void* cupsArrayLast(cups_array_t* a) { return Locked(Libcups().pfnLast, a); }
extern "C" void* cupsArrayNext(cups_array_t* a) { return Locked(Libcups().pfnNext, a); }
extern "C" void* cupsArrayPrev(cups_array_t* a) { return Locked(Libcups().pfnPrev, a); }
