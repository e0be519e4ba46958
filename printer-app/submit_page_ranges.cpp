// A single page given to "submit -o page-ranges=N" (submit_page_ranges.h).
#include "submit_page_ranges.h"

#include <cctype>
#include <string_view>

std::string SinglePageRanges(const std::string& options) {
  static constexpr std::string_view kName = "page-ranges=";
  std::string out;
  size_t nPos = 0;
  while (nPos < options.size()) {
    // cupsParseOptions separates options by white space.
    const size_t nEnd = std::min(options.find_first_of(" \t\n", nPos), options.size());
    const std::string_view option = std::string_view(options).substr(nPos, nEnd - nPos);
    out += option;
    if (option.starts_with(kName) && option.size() > kName.size()) {
      const std::string_view number = option.substr(kName.size());
      bool bDigits = true;
      for (const char c : number) bDigits = bDigits && std::isdigit(static_cast<unsigned char>(c));
      if (bDigits) {
        out += '-';
        out += number;
      }
    }
    if (nEnd < options.size()) out += options[nEnd];
    nPos = nEnd + 1;
  }
  return out;
}
