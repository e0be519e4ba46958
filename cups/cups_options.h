// The spooler's option text (the filter's fifth argument): blank-separated
// "name=value" entries; values may be quoted with ' or " or escaped with a
// backslash; "{...}" values are kept whole; a bare "name" means "true" and
// a bare "noname" means "name=false".
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CupsOption {
  std::string name;
  std::string value;
};

// Splits the option text into its entries, in order.
std::vector<CupsOption> ParseCupsOptions(std::string_view text);

// The value of the last entry with that name, or nullptr.
const std::string* FindCupsOption(const std::vector<CupsOption>& options, std::string_view name);
