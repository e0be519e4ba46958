// Turning pages back upright.
#include "sheet_turns.h"

#include <cstring>
#include <string_view>

namespace {

// PJL paper keywords whose pages the filter turns a quarter turn (Letter,
// Executive, A4, B5) and those it always sends in a half turn (two
// Japanese envelopes).
constexpr std::string_view kQuarterTurnPapers[] = {"LETTER", "EXECUTIVE", "A4", "B5"};
constexpr std::string_view kHalfTurnPapers[] = {"JENVCHOU3", "JENVCHOU4"};

template <size_t N>
bool IsOneOf(std::string_view value, const std::string_view (&list)[N]) {
  for (std::string_view item : list) {
    if (item == value) return true;
  }
  return false;
}

// True when the item is "@PJL SET <name>=<value>"; value is then the text
// after "=" without trailing carriage return or blanks.
bool SetValue(const PjlItem& item, std::string_view name, std::string_view& value) {
  std::string_view text(item.text);
  constexpr std::string_view kSet = "@PJL SET ";
  if (item.bUel || !text.starts_with(kSet)) return false;
  text.remove_prefix(kSet.size());
  if (!text.starts_with(name) || text.size() <= name.size() || text[name.size()] != '=') return false;
  value = text.substr(name.size() + 1);
  while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
  return true;
}

}  // namespace

JobTurns TurnsOfJob(const std::vector<PjlItem>& header) {
  JobTurns turns;
  for (const PjlItem& item : header) {
    std::string_view value;
    if (SetValue(item, "PAPER", value)) {
      turns.bQuarterTurnPaper = IsOneOf(value, kQuarterTurnPapers);
      turns.bHalfTurnPaper = IsOneOf(value, kHalfTurnPapers);
    } else if (SetValue(item, "DUPLEX", value)) {
      turns.bDuplex = value == "ON";
    }
  }
  return turns;
}

PageTurns TurnsOfPage(const JobTurns& job, Binding binding, const PwgPageHeader& header, int nPage) {
  PageTurns turns;
  const bool bPortraitPaper = header.anPageSize[0] < header.anPageSize[1];
  const bool bPortraitPixels = header.nWidth < header.nHeight;
  const bool bSquare = header.anPageSize[0] == header.anPageSize[1] || header.nWidth == header.nHeight;
  turns.bQuarter = job.bQuarterTurnPaper && !bSquare && bPortraitPaper != bPortraitPixels;
  turns.bHalf = job.bHalfTurnPaper || (job.bDuplex && binding == Binding::kLongEdge && nPage % 2 == 0);
  return turns;
}

DecodedPage UprightPage(const DecodedPage& page, PageTurns turns) {
  const size_t nPixel = page.nBytesPerPixel;
  DecodedPage halfTurned;
  const DecodedPage* pSource = &page;
  if (turns.bHalf) {
    // Line y becomes line H-1-y with its pixels in reverse order.
    halfTurned = page;
    const size_t nLine = page.nBytesPerLine;
    for (uint32_t y = 0; y < page.nHeight; ++y) {
      const uint8_t* pFrom = page.pixels.data() + (page.nHeight - 1 - y) * nLine;
      uint8_t* pTo = halfTurned.pixels.data() + y * nLine;
      for (uint32_t x = 0; x < page.nWidth; ++x) {
        std::memcpy(pTo + x * nPixel, pFrom + (page.nWidth - 1 - x) * nPixel, nPixel);
      }
    }
    pSource = &halfTurned;
  }
  if (!turns.bQuarter) return turns.bHalf ? halfTurned : page;

  // The filter made sent line y, pixel x from upright line H-1-x, column y;
  // so upright line r, column c is sent line c, pixel W'-1-r, where W' is
  // the sent width (the upright height).
  const DecodedPage& sent = *pSource;
  DecodedPage upright;
  upright.nWidth = sent.nHeight;
  upright.nHeight = sent.nWidth;
  upright.nBytesPerPixel = sent.nBytesPerPixel;
  upright.nBytesPerLine = size_t{upright.nWidth} * nPixel;
  upright.nGroups = sent.nGroups;
  upright.pixels.resize(upright.nBytesPerLine * upright.nHeight);
  for (uint32_t r = 0; r < upright.nHeight; ++r) {
    uint8_t* pTo = upright.pixels.data() + r * upright.nBytesPerLine;
    const size_t nFromColumn = (sent.nWidth - 1 - r) * nPixel;
    for (uint32_t c = 0; c < upright.nWidth; ++c) {
      std::memcpy(pTo + c * nPixel, sent.pixels.data() + c * sent.nBytesPerLine + nFromColumn, nPixel);
    }
  }
  return upright;
}

std::string DescribeTurns(PageTurns turns) {
  if (turns.bQuarter && turns.bHalf) return "quarter and half turn undone";
  if (turns.bQuarter) return "quarter turn undone";
  if (turns.bHalf) return "half turn undone";
  return "sent upright";
}
