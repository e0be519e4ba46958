// The spooler's option text, parsed by libcups.
#include "cups_options.h"

#include <cups/cups.h>
#include <strings.h>

namespace {

// Frees the options that cupsParseOptions allocated, on every return.
struct ParsedOptions {
  int nCount = 0;
  cups_option_t* pOptions = nullptr;
  ~ParsedOptions() { cupsFreeOptions(nCount, pOptions); }
};

}  // namespace

std::vector<CupsOption> ParseCupsOptions(std::string_view text) {
  const std::string copy(text);  // the text must end in a zero byte
  ParsedOptions parsed;
  parsed.nCount = cupsParseOptions(copy.c_str(), 0, &parsed.pOptions);
  std::vector<CupsOption> options;
  options.reserve(static_cast<size_t>(parsed.nCount > 0 ? parsed.nCount : 0));
  for (int i = 0; i < parsed.nCount; ++i) {
    options.push_back({parsed.pOptions[i].name, parsed.pOptions[i].value});
  }
  return options;
}

const std::string* FindCupsOption(const std::vector<CupsOption>& options, std::string_view name) {
  const std::string wanted(name);
  const std::string* pValue = nullptr;
  for (const CupsOption& option : options) {
    if (strcasecmp(option.name.c_str(), wanted.c_str()) == 0) pValue = &option.value;
  }
  return pValue;
}
