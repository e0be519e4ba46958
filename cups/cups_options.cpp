// Parser of the spooler's option text.
#include "cups_options.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Reads a value from text[nPos] up to the first blank outside quotes and
// braces; quotes and escaping backslashes are removed, braces are kept.
std::string ReadValue(std::string_view text, size_t& nPos) {
  std::string value;
  int nBraces = 0;
  while (nPos < text.size() && (nBraces > 0 || !IsBlank(text[nPos]))) {
    const char c = text[nPos];
    if (c == '\\' && nPos + 1 < text.size()) {
      value += text[nPos + 1];
      nPos += 2;
    } else if ((c == '\'' || c == '"') && nBraces == 0) {
      ++nPos;
      while (nPos < text.size() && text[nPos] != c) {
        if (text[nPos] == '\\' && nPos + 1 < text.size()) ++nPos;
        value += text[nPos++];
      }
      if (nPos < text.size()) ++nPos;  // the closing quote
    } else {
      if (c == '{') ++nBraces;
      if (c == '}' && nBraces > 0) --nBraces;
      value += c;
      ++nPos;
    }
  }
  return value;
}

}  // namespace

std::vector<CupsOption> ParseCupsOptions(std::string_view text) {
  std::vector<CupsOption> options;
  size_t nPos = 0;
  for (;;) {
    while (nPos < text.size() && IsBlank(text[nPos])) ++nPos;
    if (nPos >= text.size()) break;
    const size_t nStart = nPos;
    while (nPos < text.size() && text[nPos] != '=' && !IsBlank(text[nPos])) ++nPos;
    CupsOption option;
    option.name = text.substr(nStart, nPos - nStart);
    if (nPos < text.size() && text[nPos] == '=') {
      ++nPos;
      option.value = ReadValue(text, nPos);
    } else if (option.name.compare(0, 2, "no") == 0 && option.name.size() > 2) {
      option.name.erase(0, 2);
      option.value = "false";
    } else {
      option.value = "true";
    }
    if (!option.name.empty()) options.push_back(std::move(option));
  }
  return options;
}

const std::string* FindCupsOption(const std::vector<CupsOption>& options, std::string_view name) {
  const std::string* pValue = nullptr;
  for (const CupsOption& option : options) {
    if (option.name == name) pValue = &option.value;
  }
  return pValue;
}
