// Recognising the cancel sequence at the end of a job.
#include "cancel_sequence.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "pjl_reader.h"

namespace {

// How far from the end the trailer may begin: two UEL sequences and an
// end-of-job line with the job's name.
constexpr size_t kTrailerWindow = 64 * 1024;

}  // namespace

std::optional<size_t> FindCancelSequence(std::span<const uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const std::string_view uel(kUel, kUelLength);
  const size_t nFrom = text.size() > kTrailerWindow ? text.size() - kTrailerWindow : 0;
  for (size_t nTrailer = text.find(uel, nFrom); nTrailer != std::string_view::npos;
       nTrailer = text.find(uel, nTrailer + 1)) {
    if (nTrailer < kCancelZeroBytes) continue;
    const size_t nZeros = nTrailer - kCancelZeroBytes;
    if (!std::all_of(data.begin() + static_cast<std::ptrdiff_t>(nZeros),
                     data.begin() + static_cast<std::ptrdiff_t>(nTrailer), [](uint8_t b) { return b == 0; })) {
      continue;
    }
    size_t pos = nTrailer;
    std::vector<PjlItem> items;
    InspectError error;
    if (ReadPjlItems(data, pos, items, error) && pos == data.size()) return nZeros;
  }
  return std::nullopt;
}
