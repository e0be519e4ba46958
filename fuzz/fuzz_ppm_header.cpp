// Fuzz target: the PPM page header reader, driven the way the job driver
// drives it (a header, then some pixel bytes, then the next header), and
// compared with a plain model of the header rules: same result, same
// stream position after every call.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "input_stream.h"
#include "ppm_reader.h"

namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The header rules on a byte array: result 0, 1 or -1 and the position
// after the call.
int ModelHeader(const uint8_t* p, size_t nSize, size_t& pos) {
  std::string token;
  int nField = 0;
  bool bComment = false;
  bool bAny = false;
  for (;; bAny = true) {
    if (pos >= nSize) return bAny ? -1 : 1;
    uint8_t c = p[pos++];
    if (bComment) {
      if (c == '\n' || c == '\r') bComment = false;
      continue;
    }
    if (token.empty() && c == '#') {
      bComment = true;
      continue;
    }
    if (!IsSpace(c)) {
      if (token.size() == 70) return -1;
      token.push_back(static_cast<char>(c));
      continue;
    }
    if (token.empty()) return -1;
    if (nField == 0 && token != "P6") return -1;
    if (nField == 3) return 0;
    token.clear();
    ++nField;
  }
}

int g_Fd = qvfuzz::MemoryFile("ppm");

// Bytes of the stream consumed so far: read from the file minus still buffered.
size_t Consumed(const InputStream& stream) {
  off_t nFile = lseek(g_Fd, 0, SEEK_CUR);
  return static_cast<size_t>(nFile) - (stream.nLen - stream.nPos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  // The first byte says how many pixel bytes follow each header.
  size_t nPixels = nSize > 0 ? pData[0] : 0;
  const uint8_t* p = nSize > 0 ? pData + 1 : pData;
  size_t n = nSize > 0 ? nSize - 1 : 0;
  qvfuzz::FillMemoryFile(g_Fd, p, n);

  InputStream stream;
  CancelState cancel;
  if (!OpenInputStream(stream, g_Fd, cancel)) qvfuzz::Fail("OpenInputStream");
  size_t nModelPos = 0;
  std::vector<uint8_t> pixels(256);
  for (;;) {
    int nResult = ReadPpmHeader(stream);
    int nModel = ModelHeader(p, n, nModelPos);
    QVFUZZ_CHECK(nResult == nModel);
    QVFUZZ_CHECK(Consumed(stream) == nModelPos);
    if (nResult != 0) break;
    size_t nGot = InputRead(stream, pixels.data(), nPixels);
    size_t nWant = std::min(nPixels, n - nModelPos);
    QVFUZZ_CHECK(nGot == nWant);
    QVFUZZ_CHECK(std::memcmp(pixels.data(), p + nModelPos, nGot) == 0);
    nModelPos += nGot;
  }
  return 0;
}
