// The yardstick: writes PPM pages from standard input as PWG raster with
// libcups, the way a straightforward filter would: read the page, turn it
// a quarter turn clockwise when asked, convert to gray when asked, and
// hand the lines to cupsRasterWritePixels; with --copies N every page is
// written N times, as the filter does for uncollated copies.
//   bench_cups_writer [--turn] [--gray] [--copies N] WIDTH_PT HEIGHT_PT
#include <cups/raster.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reads the next number of a PPM header, passing over white space and
// "#" comments.
bool ReadHeaderNumber(FILE* fp, int* pnValue) {
  int c = fgetc(fp);
  while (c == '#' || isspace(c)) {
    if (c == '#')
      while (c != '\n' && c != EOF) c = fgetc(fp);
    c = fgetc(fp);
  }
  if (!isdigit(c)) return false;
  *pnValue = 0;
  for (; isdigit(c); c = fgetc(fp)) *pnValue = *pnValue * 10 + (c - '0');
  return true;  // the one white-space character after the number is consumed
}

// Reads one PPM header; false at the end of the input.
bool ReadHeader(FILE* fp, int* pnWidth, int* pnHeight) {
  int nMax = 0;
  if (fgetc(fp) != 'P' || fgetc(fp) != '6') return false;
  return ReadHeaderNumber(fp, pnWidth) && ReadHeaderNumber(fp, pnHeight) && ReadHeaderNumber(fp, &nMax);
}

}  // namespace

int main(int argc, char** argv) {
  bool bTurn = false, bGray = false;
  int nCopies = 1;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (strcmp(argv[i], "--turn") == 0) bTurn = true;
    if (strcmp(argv[i], "--gray") == 0) bGray = true;
    if (strcmp(argv[i], "--copies") == 0 && i + 1 < argc) nCopies = atoi(argv[++i]);
  }
  if (argc - i != 2) {
    fprintf(stderr, "usage: %s [--turn] [--gray] WIDTH_PT HEIGHT_PT\n", argv[0]);
    return 2;
  }
  unsigned nWidthPt = static_cast<unsigned>(atoi(argv[i])), nHeightPt = static_cast<unsigned>(atoi(argv[i + 1]));

  cups_raster_t* ras = cupsRasterOpen(1, CUPS_RASTER_WRITE_PWG);
  int nWidth = 0, nHeight = 0;
  std::vector<uint8_t> page, turned, gray;
  while (ReadHeader(stdin, &nWidth, &nHeight)) {
    size_t nBytes = static_cast<size_t>(nWidth) * nHeight * 3;
    page.assign(nBytes, 0);
    if (fread(page.data(), 1, nBytes, stdin) != nBytes) return 1;
    unsigned W = static_cast<unsigned>(nWidth), H = static_cast<unsigned>(nHeight);
    const uint8_t* src = page.data();
    if (bTurn) {
      turned.resize(nBytes);
      for (unsigned y = 0; y < W; ++y)
        for (unsigned x = 0; x < H; ++x)
          memcpy(&turned[(static_cast<size_t>(y) * H + x) * 3], &page[(static_cast<size_t>(H - 1 - x) * W + y) * 3], 3);
      src = turned.data();
      std::swap(W, H);
    }
    cups_page_header2_t header;
    memset(&header, 0, sizeof header);
    strcpy(header.MediaType, "auto");
    header.HWResolution[0] = header.HWResolution[1] = 300;
    header.PageSize[0] = nWidthPt;
    header.PageSize[1] = nHeightPt;
    header.cupsWidth = W;
    header.cupsHeight = H;
    header.cupsBitsPerColor = 8;
    header.cupsBitsPerPixel = bGray ? 8 : 24;
    header.cupsBytesPerLine = bGray ? W : 3 * W;
    header.cupsColorSpace = bGray ? CUPS_CSPACE_SW : CUPS_CSPACE_SRGB;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsNumColors = bGray ? 1 : 3;
    gray.resize(W);
    for (int nCopy = 0; nCopy < nCopies; ++nCopy) {
      if (!cupsRasterWriteHeader2(ras, &header)) return 1;
      for (unsigned y = 0; y < H; ++y) {
        const uint8_t* line = src + static_cast<size_t>(y) * W * 3;
        if (bGray) {
          for (unsigned x = 0; x < W; ++x)
            gray[x] = static_cast<uint8_t>(line[3 * x + 2] * 0.11 + line[3 * x + 1] * 0.59 + line[3 * x] * 0.3);
          cupsRasterWritePixels(ras, gray.data(), W);
        } else {
          cupsRasterWritePixels(ras, const_cast<uint8_t*>(line), 3 * W);
        }
      }
    }
  }
  cupsRasterClose(ras);
  return 0;
}
