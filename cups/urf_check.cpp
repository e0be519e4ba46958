// Checking URF documents page by page (urf_check.h).
#include "urf_check.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kFileHeaderSize = 12;
constexpr size_t kPageHeaderSize = 32;
constexpr char kMagic[] = "UNIRAST";  // with its terminating zero: 8 bytes

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The names of the colour spaces, for messages.
const char* ColorSpaceName(int nColorSpace) {
  static const char* const kNames[] = {"sGray", "sRGB", "CIELab", "AdobeRGB", "Gray", "RGB", "CMYK"};
  return nColorSpace >= 0 && nColorSpace < 7 ? kNames[nColorSpace] : "an unknown colour space";
}

// Reads from in and writes to out, and says why it stopped.
class UrfCopier {
 public:
  UrfCopier(FILE* in, FILE* out) : m_in(in), m_out(out) {}
  // Reads exactly nLength bytes into pData.  False with error set when the
  // document ends first or reading fails.
  bool Read(void* pData, size_t nLength, std::string& error) {
    if (std::fread(pData, 1, nLength, m_in) == nLength) return true;
    error = std::ferror(m_in) ? std::string("cannot read the URF document: ") + std::strerror(errno)
                              : "the URF document is cut short";
    return false;
  }
  // Writes nLength bytes of pData.  False with error set.
  bool Put(const void* pData, size_t nLength, std::string& error) {
    if (std::fwrite(pData, 1, nLength, m_out) == nLength) return true;
    error = std::string("cannot pass the URF document on: ") + std::strerror(errno);
    return false;
  }
  // True when the document has no more bytes.
  bool AtEnd() {
    const int c = std::fgetc(m_in);
    if (c == EOF) return true;
    std::ungetc(c, m_in);
    return false;
  }

 private:
  FILE* m_in;
  FILE* m_out;
};

// Reads the lines of one page into page, checking that each run stays in
// its line.  False with error set.
bool ReadPageLines(UrfCopier& copier, const UrfPageHeader& header, int nPage, std::string& page, std::string& error) {
  const size_t nPixelBytes = static_cast<size_t>(header.nBitsPerPixel / 8);
  char run[128 * 3];
  uint8_t byte = 0;
  const auto take = [&](size_t nLength) {
    if (!copier.Read(run, nLength, error)) return false;
    page.append(run, nLength);
    return true;
  };
  for (uint64_t nLine = 0; nLine < header.nHeight;) {
    if (!copier.Read(&byte, 1, error)) return false;
    page.push_back(static_cast<char>(byte));
    nLine += uint64_t{byte} + 1;  // the line and its repeats
    for (uint32_t nPixels = 0; nPixels < header.nWidth;) {
      if (!copier.Read(&byte, 1, error)) return false;
      page.push_back(static_cast<char>(byte));
      if (byte == 128) break;  // the rest of the line is white
      const uint32_t nCount = byte < 128 ? uint32_t{byte} + 1 : 257u - byte;
      if (nCount > header.nWidth - nPixels) {
        error = "the URF document is damaged: a line of page " + std::to_string(nPage) + " is longer than the page";
        return false;
      }
      if (!take((byte < 128 ? 1 : nCount) * nPixelBytes)) return false;
      nPixels += nCount;
    }
  }
  return true;
}

}  // namespace

UrfPageHeader ParseUrfPageHeader(const uint8_t* pHeader) {
  UrfPageHeader header;
  header.nBitsPerPixel = pHeader[0];
  header.nColorSpace = pHeader[1];
  header.nWidth = BigEndian32(pHeader + 12);
  header.nHeight = BigEndian32(pHeader + 16);
  header.nResolution = BigEndian32(pHeader + 20);
  return header;
}

bool CheckUrfPage(const UrfPageHeader& header, int nPage, std::string& error) {
  const bool bGray8 = header.nBitsPerPixel == 8 && header.nColorSpace == 0;
  const bool bRgb24 = header.nBitsPerPixel == 24 && header.nColorSpace == 1;
  if (!bGray8 && !bRgb24) {
    error = "page " + std::to_string(nPage) + " of the URF document is " + std::to_string(header.nBitsPerPixel) +
            "-bit " + ColorSpaceName(header.nColorSpace) +
            ", which this printer does not take: it prints URF pages of 8-bit sGray (W8) or 24-bit sRGB (SRGB24)";
    return false;
  }
  if (header.nWidth == 0 || header.nHeight == 0 || header.nResolution == 0) {
    error = "the URF document is damaged: page " + std::to_string(nPage) + " has no size or resolution";
    return false;
  }
  return true;
}

bool CopyCheckedUrf(FILE* in, FILE* out, std::string& error) {
  UrfCopier copier(in, out);
  uint8_t fileHeader[kFileHeaderSize];
  if (!copier.Read(fileHeader, sizeof fileHeader, error)) return false;
  if (std::memcmp(fileHeader, kMagic, sizeof kMagic) != 0) {
    error = "the document is not URF: it does not begin with \"UNIRAST\"";
    return false;
  }
  if (!copier.Put(fileHeader, sizeof fileHeader, error)) return false;
  std::string page;
  for (int nPage = 1; !copier.AtEnd(); ++nPage) {
    // A page goes on whole or not at all: its header known to be good, its
    // lines all there.
    uint8_t pageHeader[kPageHeaderSize];
    if (!copier.Read(pageHeader, sizeof pageHeader, error)) return false;
    const UrfPageHeader header = ParseUrfPageHeader(pageHeader);
    if (!CheckUrfPage(header, nPage, error)) return false;
    page.assign(reinterpret_cast<const char*>(pageHeader), sizeof pageHeader);
    if (!ReadPageLines(copier, header, nPage, page, error) || !copier.Put(page.data(), page.size(), error)) {
      return false;
    }
  }
  if (std::fflush(out) != 0) {
    error = std::string("cannot pass the URF document on: ") + std::strerror(errno);
    return false;
  }
  return true;
}
