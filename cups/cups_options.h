// The spooler's option text (the filter's fifth argument), read by libcups
// (cupsParseOptions), so that it means exactly what it means to CUPS:
// blank-separated "name=value" entries; values quoted with ' or ", or
// escaped with a backslash; "{...}" collection values kept whole; a bare
// "name" means "true" and a bare "noname" "name=false"; a name given twice
// keeps its last value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CupsOption {
  std::string name;
  std::string value;
};

// The entries of the option text, one per name.
std::vector<CupsOption> ParseCupsOptions(std::string_view text);

// The value of the last entry with that name, or nullptr.  Names match
// without regard to letter case, as cupsGetOption matches them.
const std::string* FindCupsOption(const std::vector<CupsOption>& options, std::string_view name);
