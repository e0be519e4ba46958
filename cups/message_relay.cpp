// Line relay from the job's programs to the spooler.
#include "message_relay.h"

#include <unistd.h>

#include <string_view>

#include "fd_io.h"

namespace {

// Prefixes of the print filter's lines that pass unchanged.
constexpr std::string_view kPassingPrefixes[] = {"ERROR:", "WARNING:", "INFO:", "DEBUG:"};

// Writes the whole text to standard error; a failure is not reported
// anywhere (standard error is where it would go).
void WriteStderr(const std::string& text) { qvposix::WriteAll(STDERR_FILENO, text); }

// A line with control characters (other than tab) replaced by blanks.
std::string CleanLine(std::string_view line) {
  std::string clean(line);
  for (char& c : clean) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
  }
  return clean;
}

}  // namespace

void WriteMessage(const char* pszPrefix, const std::string& text) {
  WriteStderr(std::string(pszPrefix) + " " + CleanLine(text) + "\n");
}

void MessageRelay::Feed(const char* pData, size_t nLength) {
  m_pending.append(pData, nLength);
  size_t nStart = 0;
  for (size_t nEnd; (nEnd = m_pending.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1) {
    WriteLine(m_pending.substr(nStart, nEnd - nStart));
  }
  m_pending.erase(0, nStart);
  // A line without end this long is passed on in pieces.
  if (m_pending.size() > 4096) {
    WriteLine(m_pending);
    m_pending.clear();
  }
}

void MessageRelay::Flush() {
  if (!m_pending.empty()) WriteLine(m_pending);
  m_pending.clear();
}

void MessageRelay::WriteLine(const std::string& line) {
  std::string clean = CleanLine(line);
  if (clean.find_first_not_of(" \t") == std::string::npos) return;
  switch (m_source) {
    case RelaySource::kPrintFilter:
      for (std::string_view prefix : kPassingPrefixes) {
        if (std::string_view(clean).substr(0, prefix.size()) == prefix) {
          if (prefix == "ERROR:") ++m_nErrorLines;
          WriteStderr(clean + "\n");
          return;
        }
      }
      ++m_nErrorLines;
      WriteStderr("ERROR: " + clean + "\n");
      return;
    case RelaySource::kGhostscript:
      WriteStderr("DEBUG: gs: " + clean + "\n");
      return;
    case RelaySource::kConfigTool:
      ++m_nErrorLines;
      WriteStderr("ERROR: " + clean + "\n");
      return;
  }
}
