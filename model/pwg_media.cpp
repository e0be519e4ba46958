// PWG media names through libcups' media table.
#include "pwg_media.h"

#include <cups/cups.h>

#include <cctype>
#include <cstring>

// Names sheet sizes for print clients and tells whether a requested name means the same paper.
// PwgMediaName prefers libcups' standard name and otherwise builds one with a three-character
// class prefix, which SameMediaName cuts off again to compare. Adding 36, half the divisor, rounds
// sizes that are not negative: 842 points give 29704, not 29703.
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
  // libcups chooses the unit (inches for whole quarter inches); the class
  // follows it.
  char szKeyword[128];
  if (!pwgFormatSizeName(szKeyword, sizeof szKeyword, "om", name.c_str(), nWidth, nLength, nullptr)) return {};
  const size_t nKeyword = std::strlen(szKeyword);
  if (nKeyword > 2 && std::strcmp(szKeyword + nKeyword - 2, "in") == 0) szKeyword[1] = 'e';
  return szKeyword;
}

bool IsModelOwnSize(std::string_view name) { return name.starts_with("om_") || name.starts_with("oe_"); }

bool SameMediaName(std::string_view paperName, std::string_view requested) {
  if (paperName == requested) return true;
  // Skips "custom_" and the class prefix, so "custom_a_102x152mm" matches "om_a_102x152mm".
  return IsModelOwnSize(paperName) && requested.starts_with("custom_") && requested.substr(7) == paperName.substr(3);
}
