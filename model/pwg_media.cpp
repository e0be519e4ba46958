// PWG media names through libcups' media table.
#include "pwg_media.h"

#include <cups/cups.h>

#include <cctype>
#include <cstring>

int PointsToHmm(int nPoints) { return (nPoints * 2540 + 36) / 72; }

std::string PwgMediaName(const std::string& value, int nWidth, int nLength) {
  pwg_media_t* pMedia = pwgMediaForSize(nWidth, nLength);
  if (pMedia == nullptr || pMedia->pwg == nullptr) return {};
  if (std::strncmp(pMedia->pwg, "custom_", 7) != 0) return pMedia->pwg;
  std::string name;
  for (const char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    name += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '-';
  }
  char szKeyword[128];
  if (!pwgFormatSizeName(szKeyword, sizeof szKeyword, "custom", name.c_str(), nWidth, nLength, nullptr)) return {};
  return szKeyword;
}
