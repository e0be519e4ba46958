// Reading the PJL part of a job.
#include "pjl_reader.h"

#include <cstdio>
#include <cstring>

// True when the data at pos begins with the text.
static bool StartsWith(std::span<const uint8_t> data, size_t pos, const char* psz) {
  size_t nLength = std::strlen(psz);
  // pos must not be larger than data.size(), or the subtraction wraps to a huge length;
  // ReadPjlItems calls this only while pos is inside the data. Testing the length first keeps
  // memcmp within bounds.
  return data.size() - pos >= nLength && std::memcmp(data.data() + pos, psz, nLength) == 0;
}

bool ReadPjlItems(std::span<const uint8_t> data, size_t& pos, std::vector<PjlItem>& items, InspectError& error) {
  while (pos < data.size()) {
    if (StartsWith(data, pos, kUel)) {
      items.push_back({pos, true, {}});
      pos += kUelLength;
      continue;
    }
    if (!StartsWith(data, pos, "@PJL")) return true;
    const uint8_t* pStart = data.data() + pos;
    const void* pEnd = std::memchr(pStart, '\n', data.size() - pos);
    if (pEnd == nullptr) {
      error = {pos, "the job ends inside a PJL command (no line feed after \"@PJL\")", true};
      return false;
    }
    size_t nLength = static_cast<size_t>(static_cast<const uint8_t*>(pEnd) - pStart);
    items.push_back({pos, false, std::string(reinterpret_cast<const char*>(pStart), nLength)});
    // The extra 1 steps over the line feed, which the item leaves out: a line of 20 characters
    // moves pos by 21.
    pos += nLength + 1;
    // What follows belongs to the entered language, so reading on could take its bytes for PJL.
    if (!EnteredLanguage(items.back()).empty()) return true;
  }
  return true;
}

std::string EnteredLanguage(const PjlItem& item) {
  static constexpr char kEnter[] = "@PJL ENTER LANGUAGE=";
  // sizeof counts the closing zero, hence the minus 1. The match is exact, including case and
  // blanks.
  if (item.bUel || item.text.compare(0, sizeof(kEnter) - 1, kEnter) != 0) return {};
  std::string language = item.text.substr(sizeof(kEnter) - 1);
  while (!language.empty() && (language.back() == '\r' || language.back() == ' ')) language.pop_back();
  return language;
}

std::string PrintablePjl(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      // Doubling keeps a backslash that is really in the text distinct from one that starts an
      // escape.
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      char sz[8];
      std::snprintf(sz, sizeof(sz), "\\x%02x", c);
      out += sz;
    } else {
      out += static_cast<char>(c);  // UTF-8 texts pass unchanged
    }
  }
  return out;
}
