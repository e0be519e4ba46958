/*
 * Builds the inputs the filter tests feed to the program and, independently of it, the bytes they
 * expect back. A FilterJob writes paper tables and an rc file to its directory, then runs the
 * program on them. The image helpers make PPM pages and their turned or gray forms, while the PJL
 * and PWG builders supply the expected text and headers. Output can then be cut into parts or
 * decoded through libcups.
 */
#include "filter_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace filtertest {

// Extras follow the nullopt entries, so a list applied in order ends with the caller's value for a
// repeated name such as TITLE.
Env PlainEnv(Env extra) {
  Env env = {{"PASSWORD", std::nullopt}, {"OWNER", std::nullopt}, {"TITLE", std::nullopt}};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

FilterJob::FilterJob() = default;

void FilterJob::SetPapers(const std::vector<PaperEntry>& entries) {
  std::string inf = "PaperInfo Test Tables 1\n";
  std::string area = "# Imaging areas of the test sizes\n";
  std::string dim = "# Sheet sizes of the test sizes\n";
  for (const PaperEntry& e : entries) {
    inf += e.name + ":\t" + std::to_string(e.nWidth) + "\t" + std::to_string(e.nHeight) + "\n";
    // The imaging area is inset 10 points on every side: a 595 x 842 sheet gives 10, 10, 585, 832.
    area += e.name + ":\t10\t10\t" + std::to_string(e.nWidthPt - 10) + "\t" + std::to_string(e.nHeightPt - 10) + "\n";
    dim += e.name + ":\t" + std::to_string(e.nWidthPt) + "\t" + std::to_string(e.nHeightPt) + "\n";
  }
  qvtest::WriteFile(m_dir / "paperinfij2", inf);
  qvtest::WriteFile(m_dir / "ImagingArea", area);
  qvtest::WriteFile(m_dir / "PaperDimension", dim);
}

// Leaves an existing rc file alone, so after a change of name SetRc must run again to select the
// new size.
void FilterJob::SetPaper(const std::string& name, int nWidth, int nHeight) {
  m_pageSize = name;
  SetPapers({{name, nWidth, nHeight}});
}

void FilterJob::SetRc(const std::map<std::string, std::string>& settings) {
  std::string rc = "[QV]\n";
  // A PageSize given by the caller suppresses the default, so the file never holds two.
  if (!settings.count("PageSize")) rc += "PageSize=" + m_pageSize + "\n";
  for (const auto& [name, value] : settings) rc += name + "=" + value + "\n";
  qvtest::WriteFile(m_dir / "rc", rc);
}

std::vector<std::string> FilterJob::Args() const { return {"-pi", PaperInfPath(), "-rc", RcPath()}; }

// The arguments only name the table and rc paths, so SetPaper or SetPapers and SetRc must have
// written those files first.
qvtest::RunResult FilterJob::Run(const std::string& input, const Env& env) const {
  qvtest::RunOptions options;
  options.stdinData = input;
  options.env = PlainEnv(env);
  return qvtest::RunProgram(PWGFILTER_PATH, Args(), options);
}

std::string Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
}

Image PatternImage(int nWidth, int nHeight, int nSeed) {
  Image image{nWidth, nHeight, {}};
  for (int y = 0; y < nHeight; ++y)
    for (int x = 0; x < nWidth; ++x) {
      // The running pixel number is spread over the three channels. Seed 1 starts at 7919 =
      // 0x1EEF, giving red 0xEF, green 0x1E, blue 0x40.
      int n = y * nWidth + x + nSeed * 7919;
      image.rgb += Rgb(static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>((n >> 8) & 0xFF),
                       static_cast<uint8_t>(0x40 + (n >> 16)));
    }
  return image;
}

Image SolidImage(int nWidth, int nHeight, const std::string& pixel) {
  Image image{nWidth, nHeight, {}};
  for (int i = 0; i < nWidth * nHeight; ++i) image.rgb += pixel;
  return image;
}

std::string PpmHeader(int nWidth, int nHeight) {
  return "P6\n" + std::to_string(nWidth) + " " + std::to_string(nHeight) + "\n255\n";
}

std::string Ppm(const Image& image) { return PpmHeader(image.nWidth, image.nHeight) + image.rgb; }

uint8_t ExpectedGray(uint8_t r, uint8_t g, uint8_t b) {
  // The volatile stores force each intermediate to be rounded to double; fused or wider arithmetic
  // could land on the other side of an integer before truncation. Example: (10, 20, 30) gives 3.3
  // + 11.8 + 3.0 = 18.1, so 18.
  volatile double dBlue = b * 0.11;
  volatile double dGreen = g * 0.59;
  volatile double dRed = r * 0.3;
  volatile double dSum = dBlue + dGreen;
  dSum = dSum + dRed;
  return static_cast<uint8_t>(dSum);
}

std::string ToGray(const std::string& rgb) {
  // One or two bytes left over after the last whole pixel are dropped.
  std::string gray(rgb.size() / 3, '\0');
  for (size_t i = 0; i < gray.size(); ++i)
    gray[i] = static_cast<char>(ExpectedGray(static_cast<uint8_t>(rgb[3 * i]), static_cast<uint8_t>(rgb[3 * i + 1]),
                                             static_cast<uint8_t>(rgb[3 * i + 2])));
  return gray;
}

Image TurnQuarter(const Image& image) {
  // Turned line y is source column y read from the bottom up.
  Image out{image.nHeight, image.nWidth, {}};
  // For a 3 x 2 source the result is 2 x 3, and its first pixel is source (0, 1), the bottom left.
  for (int y = 0; y < out.nHeight; ++y)
    for (int x = 0; x < out.nWidth; ++x) out.rgb += image.Pixel(y, image.nHeight - 1 - x);
  return out;
}

Image TurnHalf(const Image& image) {
  Image out{image.nWidth, image.nHeight, {}};
  for (int y = 0; y < image.nHeight; ++y)
    for (int x = 0; x < image.nWidth; ++x) out.rgb += image.Pixel(image.nWidth - 1 - x, image.nHeight - 1 - y);
  return out;
}

const std::string kUel = "\033%-12345X";
// Built from kUel at start-up, so it must stay below kUel in the same source file.
const std::string kPlainTrailer = kUel + kUel;

// Ends with the "RaS2" sync word, which occurs once per job; PwgHeader therefore leaves it out.
std::string DefaultPjlHeader(const std::string& paperKeyword) {
  return kUel +
         "@PJL \n"
         "@PJL SET HOLD=OFF\n"
         "@PJL SET STRINGCODESET=UTF8\n"
         "@PJL SET PAPER=" +
         paperKeyword +
         "\n"
         "@PJL SET BORDERLESS=OFF\n"
         "@PJL SET JTTOPMARGIN=300\n"
         "@PJL SET JTBOTMARGIN=300\n"
         "@PJL SET JTLEFTMARGIN=300\n"
         "@PJL SET JTRIGHTMARGIN=300\n"
         "@PJL SET RENDERMODE=COLOR\n"
         "@PJL SET PRINTQUALITY=NORMAL\n"
         "@PJL SET DUPLEX=OFF\n"
         "@PJL SET MEDIATYPE=REGULAR\n"
         "@PJL SET MANUALFEED=OFF\n"
         "@PJL SET SOURCETRAY=AUTO\n"
         "@PJL SET FIDELITY=TRUE\n"
         "@PJL ENTER LANGUAGE=PWGRASTER\n"
         "RaS2";
}

namespace {
// Big-endian, high byte first: 300 is stored as 00 00 01 2C. The header must already reach nOffset
// + 4 bytes, as the index is unchecked.
void PutField(std::string& header, size_t nOffset, uint32_t nValue) {
  for (int i = 0; i < 4; ++i) header[nOffset + i] = static_cast<char>(nValue >> (24 - 8 * i));
}
}  // namespace

std::string PwgHeader(uint32_t nWidth, uint32_t nHeight, bool bGray, uint32_t nWidthPt, uint32_t nHeightPt) {
  // Fields not set below stay zero, and whole-header comparisons depend on that too.
  std::string header(1796, '\0');
  header.replace(0, 9, "PwgRaster");
  header.replace(128, 4, "auto");
  PutField(header, 276, 300);
  PutField(header, 280, 300);
  PutField(header, 352, nWidthPt);
  PutField(header, 356, nHeightPt);
  PutField(header, 372, nWidth);
  PutField(header, 376, nHeight);
  PutField(header, 384, 8);
  PutField(header, 388, bGray ? 8 : 24);
  // Bytes per line without padding: 3 pixels take 9 bytes in colour, 3 in gray.
  PutField(header, 392, bGray ? nWidth : 3 * nWidth);
  PutField(header, 400, bGray ? 18 : 19);
  PutField(header, 420, bGray ? 1 : 3);
  return header;
}

uint32_t HeaderField(const std::string& header, size_t nOffset) {
  uint32_t n = 0;
  // The cast to uint8_t stops a byte such as 0xFE from sign-extending over the higher bytes; at()
  // throws if the header is too short.
  for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<uint8_t>(header.at(nOffset + i));
  return n;
}

JobOutput SplitOutput(const std::string& out, const std::string& trailer) {
  JobOutput job;
  size_t nSync = out.find("RaS2");
  // Checking the length first keeps the trailer from overlapping the sync word and the subtraction
  // below from wrapping. With nSync 6, 78 bytes and an 18-byte trailer, 50 bytes of pages remain.
  if (nSync == std::string::npos || out.size() < nSync + 4 + trailer.size()) return job;
  if (out.compare(out.size() - trailer.size(), trailer.size(), trailer) != 0) return job;
  job.pjl = out.substr(0, nSync + 4);
  job.pages = out.substr(nSync + 4, out.size() - trailer.size() - nSync - 4);
  job.trailer = trailer;
  job.ok = true;
  return job;
}

std::vector<CupsPage> DecodeWithCups(const std::string& rasterStream) {
  qvtest::TempDir dir;
  std::string path = dir / "raster.pwg";
  qvtest::WriteFile(path, rasterStream);
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open raster copy");
  std::vector<CupsPage> pages;
  cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_READ);
  if (ras != nullptr) {
    CupsPage page{};
    while (cupsRasterReadHeader2(ras, &page.header)) {
      // Widened to size_t before multiplying, so the product of two 32-bit fields cannot wrap.
      page.pixels.assign(size_t(page.header.cupsBytesPerLine) * page.header.cupsHeight, '\0');
      unsigned nRead = cupsRasterReadPixels(ras, reinterpret_cast<unsigned char*>(page.pixels.data()),
                                            static_cast<unsigned>(page.pixels.size()));
      // A page cut short is dropped and ends the decoding, so callers notice it as a missing page.
      if (nRead != page.pixels.size()) break;
      pages.push_back(page);
      page = CupsPage{};
    }
    cupsRasterClose(ras);
  }
  // cupsRasterClose leaves the descriptor open, so it is closed here, also when cupsRasterOpen
  // failed.
  close(fd);
  return pages;
}

}  // namespace filtertest
