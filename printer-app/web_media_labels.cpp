// PAPPL's ISO B5 labels rewritten in place (see web_media_labels.h).
#include "web_media_labels.h"

#include <cstring>

namespace {

// The languages PAPPL 1.3.1 ships strings for.
constexpr const char* kLanguages[] = {"de", "en", "es", "fr", "it", "ja", "nb-NO", "pl", "tr"};
constexpr const char* kIsoB5Key = "media.iso_b5_176x250mm";

}  // namespace

void CorrectWebMediaLabels(pappl_system_t* system) {
  for (const char* pszLanguage : kLanguages) {
    pappl_loc_t* pLoc = papplSystemFindLoc(system, pszLanguage);
    if (pLoc == nullptr) continue;
    // PAPPL answers the key itself when it has no text for it; otherwise
    // the text it keeps, a copy on the heap, which no client reads yet.
    const char* pszText = papplLocGetString(pLoc, kIsoB5Key);
    if (pszText == nullptr || std::strcmp(pszText, kIsoB5Key) == 0) continue;
    const size_t nRoom = std::strlen(pszText);
    const char* pszLabel = std::strlen(kIsoB5Label) <= nRoom        ? kIsoB5Label
                           : std::strlen(kIsoB5ShortLabel) <= nRoom ? kIsoB5ShortLabel
                                                                    : nullptr;
    if (pszLabel != nullptr) std::strcpy(const_cast<char*>(pszText), pszLabel);
  }
}
