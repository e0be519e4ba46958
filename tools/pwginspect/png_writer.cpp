// Writing a decoded page as a PNG image.
#include "png_writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "checksums.h"
#include "deflate.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t kMaxChunkData = size_t{1} << 20;  // IDAT data per chunk

void PutBe32(std::vector<uint8_t>& out, uint32_t nValue) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(nValue >> shift));
}

// Appends one chunk: length, type, data, CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char* pszType, std::span<const uint8_t> data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  size_t nTypeAt = out.size();
  out.insert(out.end(), pszType, pszType + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, Crc32(std::span<const uint8_t>(out).subspan(nTypeAt)));
}

// Sum of the filtered bytes taken as signed values: the usual measure of
// how well a filtered line will compress.
uint64_t Cost(std::span<const uint8_t> line) {
  uint64_t nSum = 0;
  for (uint8_t b : line) nSum += b < 128 ? b : 256 - b;
  return nSum;
}

// Filters the lines for compression: each line becomes a filter byte and
// the line filtered with "Sub" (difference to the pixel on the left) or
// "Up" (difference to the line above), whichever looks smaller.
std::vector<uint8_t> FilterLines(uint32_t nWidth, uint32_t nHeight, uint32_t nChannels,
                                 std::span<const uint8_t> pixels) {
  const size_t nLine = size_t{nWidth} * nChannels;
  std::vector<uint8_t> out((nLine + 1) * nHeight);
  std::vector<uint8_t> sub(nLine), up(nLine);
  for (uint32_t y = 0; y < nHeight; ++y) {
    const uint8_t* pCur = pixels.data() + y * nLine;
    const uint8_t* pAbove = y > 0 ? pCur - nLine : nullptr;
    for (size_t i = 0; i < nLine; ++i) {
      sub[i] = static_cast<uint8_t>(pCur[i] - (i >= nChannels ? pCur[i - nChannels] : 0));
      up[i] = static_cast<uint8_t>(pCur[i] - (pAbove ? pAbove[i] : 0));
    }
    bool bUp = Cost(up) < Cost(sub);
    uint8_t* pOut = out.data() + y * (nLine + 1);
    pOut[0] = bUp ? 2 : 1;
    std::memcpy(pOut + 1, bUp ? up.data() : sub.data(), nLine);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> EncodePng(uint32_t nWidth, uint32_t nHeight, uint32_t nChannels,
                               std::span<const uint8_t> pixels) {
  std::vector<uint8_t> png(kSignature, kSignature + sizeof(kSignature));
  std::vector<uint8_t> ihdr;
  PutBe32(ihdr, nWidth);
  PutBe32(ihdr, nHeight);
  ihdr.push_back(8);                       // bits per sample
  ihdr.push_back(nChannels == 1 ? 0 : 2);  // gray or truecolour
  ihdr.push_back(0);                       // deflate
  ihdr.push_back(0);                       // adaptive filters
  ihdr.push_back(0);                       // not interlaced
  PutChunk(png, "IHDR", ihdr);

  std::vector<uint8_t> zlib = ZlibCompress(FilterLines(nWidth, nHeight, nChannels, pixels));
  std::span<const uint8_t> rest(zlib);
  while (!rest.empty()) {
    size_t nChunk = rest.size() < kMaxChunkData ? rest.size() : kMaxChunkData;
    PutChunk(png, "IDAT", rest.first(nChunk));
    rest = rest.subspan(nChunk);
  }
  PutChunk(png, "IEND", {});
  return png;
}

int WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return -1;
  }
  size_t nDone = 0;
  while (nDone < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + nDone, bytes.size() - nDone);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      close(fd);
      return -1;
    }
    nDone += static_cast<size_t>(n);
  }
  if (close(fd) != 0) {
    error = path + ": " + std::strerror(errno);
    return -1;
  }
  return 0;
}
