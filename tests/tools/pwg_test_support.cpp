// Helpers for the tests of the inspector and of whole jobs.
#include "pwg_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "run_program.h"

namespace qvtest {

namespace {

// Reads the next header field of a PNM header at pos: skips white space and
// comments, returns the token.
std::string NextToken(const std::string& bytes, size_t& pos) {
  // White space and comments may alternate, so both are skipped in turn until neither is left; a
  // single pass would stop at a second comment.
  for (;;) {
    while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
    if (pos < bytes.size() && bytes[pos] == '#') {
      while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      continue;
    }
    break;
  }
  // The token stops at white space and leaves that byte unread, which ReadPnmImages relies on to
  // find the pixel data. At the end of the bytes the token is empty.
  size_t start = pos;
  while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
  return bytes.substr(start, pos - start);
}

}  // namespace

std::vector<Image> ReadPnmImages(const std::string& bytes) {
  std::vector<Image> images;
  size_t pos = 0;
  // Each turn reads one whole image and leaves pos on the byte behind it. White space after the
  // last image would start another turn with an empty magic and fail the test.
  while (pos < bytes.size()) {
    std::string magic = NextToken(bytes, pos);
    if (magic != "P5" && magic != "P6") {
      ADD_FAILURE() << "not a PGM/PPM image at byte " << pos << ": " << magic;
      return images;
    }
    Image image;
    image.nChannels = magic == "P5" ? 1 : 3;
    image.nWidth = static_cast<uint32_t>(std::stoul(NextToken(bytes, pos)));
    image.nHeight = static_cast<uint32_t>(std::stoul(NextToken(bytes, pos)));
    if (NextToken(bytes, pos) != "255") {
      ADD_FAILURE() << "maximum value other than 255";
      return images;
    }
    // NextToken must not do this skipping: a first pixel byte of 10 or 32 would pass for white
    // space and be lost.
    ++pos;  // the one white-space byte after the maximum value
    // Widening the first factor makes the whole product size_t instead of letting it wrap at 32
    // bits.
    size_t nSize = size_t{image.nWidth} * image.nHeight * image.nChannels;
    if (bytes.size() - pos < nSize) {
      ADD_FAILURE() << "image data cut short";
      return images;
    }
    image.pixels.assign(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + nSize));
    pos += nSize;
    images.push_back(std::move(image));
  }
  return images;
}

std::string PpmBytes(const Image& image) {
  // The header promises three bytes per pixel, so a gray image must not be passed here.
  std::string out = "P6\n" + std::to_string(image.nWidth) + " " + std::to_string(image.nHeight) + "\n255\n";
  out.append(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
  return out;
}

Image TurnQuarter(const Image& image) {
  Image out{image.nHeight, image.nWidth, image.nChannels, {}};
  out.pixels.resize(image.pixels.size());
  const uint32_t c = image.nChannels;
  for (uint32_t y = 0; y < out.nHeight; ++y) {
    for (uint32_t x = 0; x < out.nWidth; ++x) {
      size_t nFrom = (size_t{image.nHeight - 1 - x} * image.nWidth + y) * c;
      std::memcpy(&out.pixels[(size_t{y} * out.nWidth + x) * c], &image.pixels[nFrom], c);
    }
  }
  return out;
}

Image TurnHalf(const Image& image) {
  Image out = image;
  const size_t nPixels = size_t{image.nWidth} * image.nHeight;
  const uint32_t c = image.nChannels;
  // Reversing the order of all pixels reverses the lines and each line at once: with 3 x 2 pixels,
  // pixel 0 comes from 5 and pixel 1 from 4. Copying c bytes together keeps the channel order.
  for (size_t i = 0; i < nPixels; ++i) {
    std::memcpy(&out.pixels[i * c], &image.pixels[(nPixels - 1 - i) * c], c);
  }
  return out;
}

Image ToGray(const Image& image) {
  Image out{image.nWidth, image.nHeight, 1, {}};
  out.pixels.resize(size_t{image.nWidth} * image.nHeight);
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const uint8_t* p = &image.pixels[i * 3];
    // Keep the order of the additions: rounding in double depends on it, and the truncation can
    // turn a tiny difference into a whole gray level. R 100, G 50, B 200 gives 51.5, then 81.5,
    // stored as 81.
    double v = p[2] * 0.11 + p[1] * 0.59;
    v += p[0] * 0.3;
    out.pixels[i] = static_cast<uint8_t>(v);
  }
  return out;
}

std::vector<Image> RenderSampleDocument(uint32_t nWidth, uint32_t nHeight, int nDpi) {
  TempDir dir;
  std::string output = dir / "page.ppm";
  // The output name has no page number pattern, so Ghostscript puts all pages into one file, which
  // ReadPnmImages then splits.
  RunResult result =
      RunProgram(QV_GS_PATH, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r" + std::to_string(nDpi),
                              "-g" + std::to_string(nWidth) + "x" + std::to_string(nHeight), "-dFIXEDMEDIA",
                              "-sOutputFile=" + output, SourceDir() + "/model/sample/testpage.ps"});
  EXPECT_EQ(result.nExit, 0) << result.err;
  std::vector<Image> pages = ReadPnmImages(ReadFile(output));
  // A failed EXPECT does not leave the function, so callers still get the pages there are and must
  // check the count before indexing.
  EXPECT_EQ(pages.size(), 2u);
  return pages;
}

size_t FindRasterStart(const std::string& job) {
  static const std::string kEnter = "@PJL ENTER LANGUAGE=PWGRASTER\n";
  size_t nEnter = job.find(kEnter);
  if (nEnter == std::string::npos) return nEnter;
  size_t nSync = nEnter + kEnter.size();
  return job.compare(nSync, 4, "RaS2") == 0 ? nSync : std::string::npos;
}

namespace {

struct MemoryStream {
  const std::string* pData;
  size_t nPos;
};

// libcups read callback over a string.
ssize_t ReadMemory(void* pContext, unsigned char* pBuffer, size_t nBytes) {
  auto* stream = static_cast<MemoryStream*>(pContext);
  size_t nLeft = stream->pData->size() - stream->nPos;
  size_t n = nBytes < nLeft ? nBytes : nLeft;
  std::memcpy(pBuffer, stream->pData->data() + stream->nPos, n);
  stream->nPos += n;
  return static_cast<ssize_t>(n);
}

}  // namespace

std::vector<CupsPage> DecodeWithCups(const std::string& job) {
  std::vector<CupsPage> pages;
  size_t nStart = FindRasterStart(job);
  if (nStart == std::string::npos) {
    ADD_FAILURE() << "no PWG raster in the job";
    return pages;
  }
  // Starts at the sync word, which libcups reads itself on opening. The stream only points to job,
  // and both must live until the raster is closed.
  MemoryStream stream{&job, nStart};
  cups_raster_t* raster = cupsRasterOpenIO(ReadMemory, &stream, CUPS_RASTER_READ);
  if (raster == nullptr) {
    ADD_FAILURE() << "libcups does not open the raster";
    return pages;
  }
  CupsPage page;
  while (cupsRasterReadHeader2(raster, &page.header)) {
    page.image = {page.header.cupsWidth, page.header.cupsHeight, page.header.cupsNumColors, {}};
    // Sized by the bytes per line from the header, not by width times colours, because libcups
    // delivers whole lines. Lines missing after a short read stay zero, and the page is still
    // added.
    page.image.pixels.resize(size_t{page.header.cupsBytesPerLine} * page.header.cupsHeight);
    for (uint32_t y = 0; y < page.header.cupsHeight; ++y) {
      if (cupsRasterReadPixels(raster, &page.image.pixels[size_t{y} * page.header.cupsBytesPerLine],
                               page.header.cupsBytesPerLine) != page.header.cupsBytesPerLine) {
        ADD_FAILURE() << "libcups: page " << pages.size() + 1 << " ends at line " << y;
        break;
      }
    }
    pages.push_back(page);
  }
  cupsRasterClose(raster);
  return pages;
}

std::string SourceDir() { return QV_SOURCE_DIR; }

}  // namespace qvtest
