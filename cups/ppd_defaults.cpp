// Reader of the default choices in a queue's PPD.
#include "ppd_defaults.h"

#include <fstream>

CupsOptions ReadPpdDefaults(const char* pszPath, const std::vector<std::string>& keywords) {
  CupsOptions defaults;
  if (pszPath == nullptr || *pszPath == '\0') return defaults;
  std::ifstream in(pszPath);
  std::string line;
  while (std::getline(in, line)) {
    // The 8 is the length of "*Default": in "*DefaultDuplex: None" the colon is at 14, so the
    // keyword is the 6 characters from 8, "Duplex".
    if (line.compare(0, 8, "*Default") != 0) continue;
    const size_t nColon = line.find(':');
    if (nColon == std::string::npos) continue;
    const std::string keyword = line.substr(8, nColon - 8);
    bool bWanted = false;
    for (const std::string& wanted : keywords) bWanted |= keyword == wanted;
    if (!bWanted) continue;
    size_t nStart = line.find_first_not_of(" \t", nColon + 1);
    if (nStart == std::string::npos) continue;
    // Stopping at a carriage return keeps it out of the choice when lines end in CRLF. If nothing
    // stops the search, npos as the length takes the rest of the line.
    size_t nEnd = line.find_first_of(" \t\r", nStart);
    const std::string choice = line.substr(nStart, nEnd == std::string::npos ? nEnd : nEnd - nStart);
    defaults.Add(keyword.c_str(), choice.c_str());
  }
  return defaults;
}
