// The spooler's option text, parsed by libcups.
#include "cups_options.h"

#include <string>

CupsOptions CupsOptions::Parse(std::string_view text) {
  const std::string copy(text);  // cupsParseOptions reads up to a zero byte
  CupsOptions options;
  options.m_nCount = cupsParseOptions(copy.c_str(), 0, &options.m_pOptions);
  return options;
}
