// The spooler's options as libcups holds them.  The option text (the
// filter's fifth argument) is read by cupsParseOptions, so that it means
// exactly what it means to CUPS: blank-separated "name=value" entries;
// values quoted with ' or ", or escaped with a backslash; "{...}"
// collection values kept whole; a bare "name" means "true" and a bare
// "noname" "name=false"; a name given twice keeps its last value.  Names
// are looked up by cupsGetOption, without regard to letter case.
#pragma once

#include <cups/cups.h>

#include <string_view>

class CupsOptions {
 public:
  CupsOptions() = default;
  ~CupsOptions() { cupsFreeOptions(m_nCount, m_pOptions); }
  CupsOptions(const CupsOptions&) = delete;
  CupsOptions& operator=(const CupsOptions&) = delete;
  CupsOptions(CupsOptions&& other) noexcept : m_nCount(other.m_nCount), m_pOptions(other.m_pOptions) {
    other.m_nCount = 0;
    other.m_pOptions = nullptr;
  }

  // The entries of an option text.
  static CupsOptions Parse(std::string_view text);

  // Sets name to value, replacing an earlier value of the name.
  void Add(const char* pszName, const char* pszValue) {
    m_nCount = cupsAddOption(pszName, pszValue, m_nCount, &m_pOptions);
  }
  // The value of the name, or nullptr.
  const char* Get(const char* pszName) const { return cupsGetOption(pszName, m_nCount, m_pOptions); }
  int Count() const { return m_nCount; }

 private:
  int m_nCount = 0;
  cups_option_t* m_pOptions = nullptr;
};
