// Message lines of a job's programs.
#include "message_lines.h"

namespace {

// Turns the raw output of a job's programs into messages with a level. Bytes pass through a
// LineSplitter, which keeps an unfinished line between reads, so each stream needs a splitter of
// its own and a Flush at its end. The clean lines then go to ClassifyLine with the program they
// came from, and DamageReport finds Ghostscript's damage notices in them.
struct LinePrefix {
  std::string_view prefix;
  LogLevel level;
};
// The print filter's kinds of message.
constexpr LinePrefix kFilterPrefixes[] = {{"ERROR:", LogLevel::kError},
                                          {"WARNING:", LogLevel::kWarn},
                                          {"INFO:", LogLevel::kInfo},
                                          {"DEBUG:", LogLevel::kDebug}};

// How Ghostscript reports a document it could read only in part.
constexpr std::string_view kDamageTag = "**** Error";

}  // namespace

std::string CleanLine(std::string_view line) {
  std::string clean(line);
  for (char& c : clean) {
    // Without the cast, bytes from 0x80 up, as in UTF-8 text, would be negative where char is
    // signed and turn into blanks.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
  }
  return clean;
}

// With "ab" pending, feeding "c\nd" adds "abc" and keeps "d".
void LineSplitter::Feed(const char* pData, size_t nLength, std::vector<std::string>& lines) {
  m_pending.append(pData, nLength);
  size_t nStart = 0;
  for (size_t nEnd; (nEnd = m_pending.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1) {
    Add(std::string_view(m_pending).substr(nStart, nEnd - nStart), lines);
  }
  m_pending.erase(0, nStart);
  // Only the unfinished rest is measured, which bounds what is held between reads; the remainder
  // of such a line later counts as a new line.
  if (m_pending.size() > kMaxMessageLine) {
    Add(m_pending, lines);
    m_pending.clear();
  }
}

void LineSplitter::Flush(std::vector<std::string>& lines) {
  if (!m_pending.empty()) Add(m_pending, lines);
  m_pending.clear();
}

void LineSplitter::Add(std::string_view line, std::vector<std::string>& lines) {
  std::string clean = CleanLine(line);
  // Tested after cleaning, so a line holding just a carriage return is dropped too.
  if (clean.find_first_not_of(" \t") == std::string::npos) return;
  lines.push_back(std::move(clean));
}

MessageLine ClassifyLine(MessageSource source, std::string_view line) {
  switch (source) {
    case MessageSource::kPrintFilter:
      for (const LinePrefix& kind : kFilterPrefixes) {
        if (line.substr(0, kind.prefix.size()) != kind.prefix) continue;
        std::string_view text = line.substr(kind.prefix.size());
        // Removes one blank at most; further indentation belongs to the text.
        if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        return {kind.level, std::string(text)};
      }
      return {LogLevel::kError, std::string(line)};
    case MessageSource::kGhostscript:
      return {LogLevel::kDebug, std::string(line)};
    case MessageSource::kConfigTool:
      return {LogLevel::kError, std::string(line)};
  }
  return {LogLevel::kError, std::string(line)};
}

std::string DamageReport(std::string_view line) {
  const size_t nTag = line.find(kDamageTag);
  if (nTag == std::string_view::npos) return {};
  // "**** Error: bad xref" leaves ": bad xref" here and "bad xref" after trimming.
  std::string_view text = line.substr(nTag + kDamageTag.size());
  while (!text.empty() && (text.front() == ':' || text.front() == ' ')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  return std::string(text);
}
