// The printer's cancel sequence: a job that pwgfilter cancels during a page
// ends with everything sent so far, 5768 zero bytes and the job trailer.
// The zero bytes end the page at the printer whatever the raster held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Zero bytes in the cancel sequence.
inline constexpr size_t kCancelZeroBytes = 5768;

// The offset of the cancel sequence's zero bytes when the job ends with
// one: kCancelZeroBytes zero bytes, then a trailer of UEL sequences and
// PJL lines that runs to the last byte and begins with a UEL.  nullopt
// for any other ending.
std::optional<size_t> FindCancelSequence(std::span<const uint8_t> data);
