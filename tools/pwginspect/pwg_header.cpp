// The PWG raster page header: decoding, checks, names.
#include "pwg_header.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// A big-endian 32-bit number at nOffset.
uint32_t Be32(std::span<const uint8_t, kPwgHeaderSize> raw, size_t nOffset) {
  // Each byte is widened to unsigned 32 bits before its shift; as a plain int, a first byte of
  // 0x80 or more would be shifted into the sign bit. The bytes 00 00 02 58 give 600.
  return (uint32_t{raw[nOffset]} << 24) | (uint32_t{raw[nOffset + 1]} << 16) | (uint32_t{raw[nOffset + 2]} << 8) |
         uint32_t{raw[nOffset + 3]};
}

// A text field of 64 bytes: the bytes up to the first zero.
std::string Text64(std::span<const uint8_t, kPwgHeaderSize> raw, size_t nOffset) {
  const char* p = reinterpret_cast<const char*>(raw.data() + nOffset);
  // A field filled to its last byte has no closing zero, so the length is capped at 64 to keep the
  // text from running into the next field.
  return std::string(p, strnlen(p, 64));
}

// One row of the table that OtherFieldsSet walks. The rows must stay inside the header, because
// their offsets index it without a further check.
struct FieldName {
  size_t nOffset;
  // The size also selects how a value is printed: 64 as text, 4 as a number, other sizes only as a
  // remark that they are not all zero.
  size_t nSize;
  const char* pszName;
  // Fields with this flag are left out of the OtherFieldsSet list, but still need their row, or
  // their bytes would be reported as reserved.
  bool bShown;  // shown on its own line by the inspector
};

// Every named field of the header, by offset.
constexpr FieldName kFields[] = {
    {0, 64, "PwgRaster", true},
    {64, 64, "MediaColor", false},
    {128, 64, "MediaType", true},
    {192, 64, "PrintContentOptimize", false},
    {268, 4, "CutMedia", false},
    {272, 4, "Duplex", false},
    {276, 8, "HWResolution", true},
    {300, 4, "InsertSheet", false},
    {304, 4, "Jog", false},
    {308, 4, "LeadingEdge", false},
    {324, 4, "MediaPosition", false},
    {328, 4, "MediaWeightMetric", false},
    {340, 4, "NumCopies", false},
    {344, 4, "Orientation", false},
    {352, 8, "PageSize", true},
    {368, 4, "Tumble", false},
    {372, 4, "Width", true},
    {376, 4, "Height", true},
    {384, 4, "BitsPerColor", true},
    {388, 4, "BitsPerPixel", true},
    {392, 4, "BytesPerLine", true},
    {396, 4, "ColorOrder", true},
    {400, 4, "ColorSpace", true},
    {420, 4, "NumColors", true},
    {452, 4, "TotalPageCount", false},
    {456, 4, "CrossFeedTransform", false},
    {460, 4, "FeedTransform", false},
    {464, 4, "ImageBoxLeft", false},
    {468, 4, "ImageBoxTop", false},
    {472, 4, "ImageBoxRight", false},
    {476, 4, "ImageBoxBottom", false},
    {480, 4, "AlternatePrimary", false},
    {484, 4, "PrintQuality", false},
    {508, 4, "VendorIdentifier", false},
    {512, 4, "VendorLength", false},
    {516, 1088, "VendorData", false},
    {1668, 64, "RenderingIntent", false},
    {1732, 64, "PageSizeName", false},
};

// The largest page the inspector decodes, in bytes.
constexpr uint64_t kMaxPageBytes = uint64_t{1} << 30;

}  // namespace

// Only copies values out and judges none of them, so a header with senseless numbers can still be
// shown; CheckPwgHeader has to pass before the numbers are used for decoding.
PwgPageHeader DecodePwgHeader(std::span<const uint8_t, kPwgHeaderSize> raw) {
  PwgPageHeader header;
  header.pwgRaster = Text64(raw, 0);
  header.mediaType = Text64(raw, 128);
  header.anResolution[0] = Be32(raw, 276);
  header.anResolution[1] = Be32(raw, 280);
  header.anPageSize[0] = Be32(raw, kOffsetPageSize);
  header.anPageSize[1] = Be32(raw, kOffsetPageSize + 4);
  header.nWidth = Be32(raw, kOffsetWidth);
  header.nHeight = Be32(raw, kOffsetHeight);
  header.nBitsPerColor = Be32(raw, kOffsetBitsPerColor);
  header.nBitsPerPixel = Be32(raw, kOffsetBitsPerPixel);
  header.nBytesPerLine = Be32(raw, kOffsetBytesPerLine);
  header.nColorOrder = Be32(raw, kOffsetColorOrder);
  header.nColorSpace = Be32(raw, kOffsetColorSpace);
  header.nNumColors = Be32(raw, kOffsetNumColors);
  return header;
}

// The checks run in a fixed order and the first failure wins. Later ones build on earlier ones:
// the pixel size is compared with a colour count already known to be 1 or 3, and the page size
// uses a line length already confirmed.
bool CheckPwgHeader(const PwgPageHeader& header, std::string& reason, size_t& nFieldOffset) {
  char sz[160];
  // Takes its text from sz, so each check must format its message before calling this.
  auto Fail = [&](size_t nOffset) {
    reason = sz;
    nFieldOffset = nOffset;
    return false;
  };
  if (header.pwgRaster != "PwgRaster") {
    std::snprintf(sz, sizeof(sz), "the page header does not begin with \"PwgRaster\"");
    return Fail(0);
  }
  if (header.nWidth == 0 || header.nHeight == 0) {
    std::snprintf(sz, sizeof(sz), "the page has no pixels (Width %u, Height %u)", header.nWidth, header.nHeight);
    // When both are zero, Width is the field blamed.
    return Fail(header.nWidth == 0 ? kOffsetWidth : kOffsetHeight);
  }
  if (header.nBitsPerColor != 8) {
    std::snprintf(sz, sizeof(sz), "BitsPerColor %u is not decoded (only 8)", header.nBitsPerColor);
    return Fail(kOffsetBitsPerColor);
  }
  if (header.nColorOrder != 0) {
    std::snprintf(sz, sizeof(sz), "ColorOrder %u is not decoded (only 0, chunky pixels)", header.nColorOrder);
    return Fail(kOffsetColorOrder);
  }
  bool bGray = header.nColorSpace == 3 || header.nColorSpace == 18;
  bool bRgb = header.nColorSpace == 1 || header.nColorSpace == 19 || header.nColorSpace == 20;
  // The colour space and the count must agree. ColorSpace 19 with NumColors 1 is blamed on
  // NumColors, as the space itself is decodable; ColorSpace 6 is blamed on ColorSpace, whatever
  // its count.
  if (!(bGray && header.nNumColors == 1) && !(bRgb && header.nNumColors == 3)) {
    std::snprintf(sz, sizeof(sz), "ColorSpace %u (%s) with NumColors %u is not decoded", header.nColorSpace,
                  ColorSpaceName(header.nColorSpace), header.nNumColors);
    return Fail(bGray || bRgb ? kOffsetNumColors : kOffsetColorSpace);
  }
  if (header.nBitsPerPixel != 8 * header.nNumColors) {
    std::snprintf(sz, sizeof(sz), "BitsPerPixel %u does not match %u colours of 8 bits", header.nBitsPerPixel,
                  header.nNumColors);
    return Fail(kOffsetBitsPerPixel);
  }
  // Multiplied in 64 bits, because a 32-bit product could wrap and match a small BytesPerLine:
  // 1431655766 pixels of 3 colours would come out as 2 bytes.
  uint64_t nLineBytes = uint64_t{header.nWidth} * header.nNumColors;
  // The match is exact, so lines with padding at the end are refused.
  if (header.nBytesPerLine != nLineBytes) {
    std::snprintf(sz, sizeof(sz), "BytesPerLine %u does not match Width %u (%llu expected)", header.nBytesPerLine,
                  header.nWidth, static_cast<unsigned long long>(nLineBytes));
    return Fail(kOffsetBytesPerLine);
  }
  // This bounds what DecodePwgRaster allocates. The product cannot overflow, as both factors fit
  // in 32 bits by now. A page of 5100 x 6600 RGB pixels takes 15300 * 6600 = 100980000 bytes and
  // passes; exactly 1 GiB passes too.
  if (nLineBytes * header.nHeight > kMaxPageBytes) {
    std::snprintf(sz, sizeof(sz), "the page of %u x %u pixels is larger than 1 GiB", header.nWidth, header.nHeight);
    return Fail(kOffsetHeight);
  }
  return true;
}

const char* ColorSpaceName(uint32_t nColorSpace) {
  switch (nColorSpace) {
    case 1:
      return "RGB";
    case 3:
      return "Black";
    case 6:
      return "CMYK";
    case 18:
      return "sGray";
    case 19:
      return "sRGB";
    case 20:
      return "AdobeRGB";
    default:
      return nColorSpace >= 48 && nColorSpace <= 62 ? "DeviceN" : "unknown";
  }
}

bool IsAdditiveColorSpace(uint32_t nColorSpace) {
  // Black (3) is missing although CheckPwgHeader accepts it as gray: its zero means no ink, so
  // white is 0x00 there.
  return nColorSpace == 1 || nColorSpace == 18 || nColorSpace == 19 || nColorSpace == 20;
}

std::vector<std::string> OtherFieldsSet(std::span<const uint8_t, kPwgHeaderSize> raw) {
  std::vector<std::string> fields;
  // Marks each byte that some row of kFields covers; the second loop reports what is left over.
  std::array<bool, kPwgHeaderSize> abNamed{};
  char sz[96];
  for (const FieldName& field : kFields) {
    // Comes before the bShown test, so that shown fields count as named too.
    for (size_t i = 0; i < field.nSize; ++i) abNamed[field.nOffset + i] = true;
    if (field.bShown) continue;
    bool bSet = false;
    for (size_t i = 0; i < field.nSize; ++i) bSet = bSet || raw[field.nOffset + i] != 0;
    if (!bSet) continue;
    if (field.nSize == 64) {
      // A field whose first byte is zero but a later one is not appears with an empty text.
      fields.push_back(std::string(field.pszName) + "=\"" + Text64(raw, field.nOffset) + "\"");
    } else if (field.nSize == 4) {
      std::snprintf(sz, sizeof(sz), "%s=%u", field.pszName, Be32(raw, field.nOffset));
      fields.push_back(sz);
    } else {
      fields.push_back(std::string(field.pszName) + " (not all zero)");
    }
  }
  // Bytes outside every named field are reserved and should be zero.
  for (size_t i = 0; i < kPwgHeaderSize; ++i) {
    if (abNamed[i] || raw[i] == 0) continue;
    // The run goes on to the next named field or the header's end, zero bytes included: if only
    // byte 260 is set in the gap from 256 to 267, the line says 260-267.
    size_t nEnd = i;
    while (nEnd < kPwgHeaderSize && !abNamed[nEnd]) ++nEnd;
    std::snprintf(sz, sizeof(sz), "reserved bytes %zu-%zu (not all zero)", i, nEnd - 1);
    fields.push_back(sz);
    // nEnd is a named byte or the header's end, so the loop's ++i may skip it.
    i = nEnd;
  }
  return fields;
}
