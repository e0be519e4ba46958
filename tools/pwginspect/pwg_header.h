// The 1796-byte PWG raster page header: its fields, the check that the
// inspector can decode the page, and names for what it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr size_t kPwgHeaderSize = 1796;
inline constexpr char kPwgSync[] = "RaS2";

// The fields the inspector shows or needs; numbers are big-endian 32-bit
// unsigned in the header.
struct PwgPageHeader {
  std::string pwgRaster;              // offset 0, "PwgRaster"
  std::string mediaType;              // offset 128
  uint32_t anResolution[2] = {0, 0};  // 276: cross-feed, feed (dpi)
  uint32_t anPageSize[2] = {0, 0};    // 352: width, height (points)
  uint32_t nWidth = 0;                // 372: pixels per line
  uint32_t nHeight = 0;               // 376: lines
  uint32_t nBitsPerColor = 0;         // 384
  uint32_t nBitsPerPixel = 0;         // 388
  uint32_t nBytesPerLine = 0;         // 392
  uint32_t nColorOrder = 0;           // 396
  uint32_t nColorSpace = 0;           // 400
  uint32_t nNumColors = 0;            // 420
};

// Field offsets the checks point at.
inline constexpr size_t kOffsetPageSize = 352;
inline constexpr size_t kOffsetWidth = 372;
inline constexpr size_t kOffsetHeight = 376;
inline constexpr size_t kOffsetBitsPerColor = 384;
inline constexpr size_t kOffsetBitsPerPixel = 388;
inline constexpr size_t kOffsetBytesPerLine = 392;
inline constexpr size_t kOffsetColorOrder = 396;
inline constexpr size_t kOffsetColorSpace = 400;
inline constexpr size_t kOffsetNumColors = 420;

// Decodes the fields above from a header of kPwgHeaderSize bytes.
PwgPageHeader DecodePwgHeader(std::span<const uint8_t, kPwgHeaderSize> raw);

// Checks that the page is one the inspector decodes: "PwgRaster" at the
// start, chunky 8-bit pixels of 1 or 3 colours in a gray or RGB colour
// space, a line length that fits the width, a size that fits in memory.
// Returns true, or false with the reason and the offset of the field
// within the header.
bool CheckPwgHeader(const PwgPageHeader& header, std::string& reason, size_t& nFieldOffset);

// The PWG name of a colour space value ("sRGB", "sGray", ...), or "unknown".
const char* ColorSpaceName(uint32_t nColorSpace);

// True for the colour spaces whose zero value is black (white is 0xff).
bool IsAdditiveColorSpace(uint32_t nColorSpace);

// "name=value" for every field that is not zero and that the inspector
// does not show on its own lines.
std::vector<std::string> OtherFieldsSet(std::span<const uint8_t, kPwgHeaderSize> raw);
