// Fuzz target: the raster encoder as a round trip.  A random page (drawn
// from a small palette, so that runs and repeated lines occur) and random
// settings (paper code, colour or gray, duplex side) are read into the
// band from an input through the page source, encoded by the filter's
// raster operation, decoded by the job inspector's own PWG decoder, and
// compared with the page turned and converted as the settings ask.  The number of line groups must be the fewest the
// repeat rules allow.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "band_fill.h"
#include "fuzz_support.h"
#include "job_driver.h"
#include "raster_decoder.h"
#include "raster_encoder.h"

namespace {

int g_InputFd = qvfuzz::MemoryFile("input");
int g_OutputFd = qvfuzz::MemoryFile("output");

// Paper codes with every kind of turn, and some without.
constexpr int16_t kPaperCodes[] = {1, 7, 9, 13, 73, 80, 8, 11, 43, 306, -1, 32767};

uint8_t Gray(const uint8_t* p) {
  volatile double d = p[2] * 0.11;
  d = d + p[1] * 0.59;
  d = d + p[0] * 0.3;
  return static_cast<uint8_t>(static_cast<double>(d));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  FuzzedDataProvider fdp(pData, nSize);
  const bool bWide = fdp.ConsumeIntegralInRange<int>(0, 15) == 0;
  const int nWidth = bWide ? fdp.ConsumeIntegralInRange<int>(1, 8000) : fdp.ConsumeIntegralInRange<int>(1, 300);
  const int nHeight = fdp.ConsumeIntegralInRange<int>(1, bWide ? 3 : 400);
  const int16_t nPaperCode = fdp.PickValueInArray(kPaperCodes);
  const int16_t nColorMode = fdp.ConsumeIntegralInRange<int16_t>(0, 2);
  const int16_t nDuplex = fdp.ConsumeIntegralInRange<int16_t>(0, 2);
  const uint64_t nPagesEmitted = fdp.ConsumeIntegralInRange<uint64_t>(1, 4);  // counting this page

  // The page: palette entries in runs of random length.
  std::vector<uint8_t> palette = fdp.ConsumeBytes<uint8_t>(3 * fdp.ConsumeIntegralInRange<int>(1, 4));
  while (palette.size() < 3 || palette.size() % 3 != 0) palette.push_back(0xFF);
  const size_t nColors = palette.size() / 3;
  const size_t nPixels = size_t(nWidth) * nHeight;
  std::vector<uint8_t> page(nPixels * 3);
  for (size_t i = 0; i < nPixels;) {
    size_t nColor = fdp.ConsumeIntegralInRange<size_t>(0, nColors - 1);
    size_t nRun = fdp.remaining_bytes() ? fdp.ConsumeIntegralInRange<size_t>(1, 600) : nPixels;
    for (size_t k = 0; k < nRun && i < nPixels; ++k, ++i) std::memcpy(&page[i * 3], &palette[nColor * 3], 3);
  }

  // The job's parts as the driver connects them; the page is the input.
  Job job;
  JobSettings& js = job.settings;
  js.nImageWidth = static_cast<int16_t>(nWidth);
  js.nImageHeight = static_cast<int16_t>(nHeight);
  js.nBytesPerLine = uint64_t(nWidth) * 3;
  js.nPaperCode = nPaperCode;
  js.nColorMode = nColorMode;
  js.nDuplex = nDuplex;
  qvfuzz::FillMemoryFile(g_InputFd, page.data(), page.size());
  qvfuzz::FillMemoryFile(g_OutputFd, nullptr, 0);
  if (!OpenInputStream(job.input, g_InputFd, job.cancel) || !OpenOutput(job.output, g_OutputFd, job.cancel))
    qvfuzz::Fail("open");
  job.source.pInput = &job.input;
  job.source.pTemp = &job.temp;
  job.source.pCancel = &job.cancel;
  job.pWork = std::make_unique<JobWorkRecord>();
  JobState& state = job.state;
  state = JobState{static_cast<int16_t>(nHeight), false, job.pWork.get(), &job.source, &job.band, &job.output};
  BeginPageCopy(job.source, js.nBytesPerLine, size_t(nHeight), false);
  if (AllocBandBuffer(job.band, js.nBytesPerLine, nHeight) != 0) qvfuzz::Fail("AllocBandBuffer");
  // The band is filled for the page header about to be written, which
  // counts itself.
  job.pWork->nPagesEmitted = nPagesEmitted - 1;
  if (!FillBand(js, state)) qvfuzz::Fail("FillBand");
  job.pWork->nPagesEmitted = nPagesEmitted;

  QVFUZZ_CHECK(PwgWriteRaster(&js, &state) == 0);
  QVFUZZ_CHECK(FlushOutput(job.output));
  FreeBandBuffer(job.band);
  std::string out = qvfuzz::ReadAll(g_OutputFd);

  // What the printer must see: Q lines of P pixels.
  const bool bQuarter = nPaperCode == 1 || nPaperCode == 7 || nPaperCode == 9 || nPaperCode == 13;
  const bool bHalf = (nDuplex == 2 && (nPagesEmitted & 1) == 0) || nPaperCode == 73 || nPaperCode == 80;
  const bool bGray = nColorMode == 0;
  const size_t P = bQuarter ? nHeight : nWidth;
  const size_t Q = bQuarter ? nWidth : nHeight;
  const size_t nBpp = bGray ? 1 : 3;
  std::vector<uint8_t> expected(P * Q * nBpp);
  for (size_t y = 0; y < Q; ++y) {
    for (size_t x = 0; x < P; ++x) {
      size_t ty = bHalf ? Q - 1 - y : y;  // position in the turned page
      size_t tx = bHalf ? P - 1 - x : x;
      size_t sy = bQuarter ? nHeight - 1 - tx : ty;  // source line and column
      size_t sx = bQuarter ? ty : tx;
      const uint8_t* pSrc = &page[(sy * nWidth + sx) * 3];
      uint8_t* pDst = &expected[(y * P + x) * nBpp];
      if (bGray)
        pDst[0] = Gray(pSrc);
      else
        std::memcpy(pDst, pSrc, 3);
    }
  }

  PwgPageHeader header;
  header.nWidth = static_cast<uint32_t>(P);
  header.nHeight = static_cast<uint32_t>(Q);
  header.nNumColors = static_cast<uint32_t>(nBpp);
  header.nBytesPerLine = static_cast<uint32_t>(P * nBpp);
  header.nColorSpace = bGray ? 18 : 19;
  DecodedPage decoded;
  InspectError error;
  size_t pos = 0;
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  if (!DecodePwgRaster(bytes, pos, header, decoded, error)) qvfuzz::Fail(error.text.c_str());
  QVFUZZ_CHECK(pos == out.size());
  QVFUZZ_CHECK(decoded.pixels == expected);

  // Fewest groups: a run of n equal lines takes ceil(n / 256) groups.
  size_t nGroups = 0;
  const size_t nLineBytes = P * nBpp;
  for (size_t y = 0; y < Q;) {
    size_t n = 1;
    while (y + n < Q && std::memcmp(&expected[y * nLineBytes], &expected[(y + n) * nLineBytes], nLineBytes) == 0) ++n;
    nGroups += (n + 255) / 256;
    y += n;
  }
  QVFUZZ_CHECK(decoded.nGroups == nGroups);
  return 0;
}
