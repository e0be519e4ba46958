// Shared pieces of the print filter's black-box tests: a job directory with
// paper tables and an rc file, PPM pages, the expected PJL and PWG bytes,
// and a second opinion on our raster from libcups.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace filtertest {

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Environment of a plain job: none of the variables the filter reads.
Env PlainEnv(Env extra = {});

// One entry of the paper tables.
struct PaperEntry {
  std::string name;
  int nWidth;           // page image width in pixels (paperinf)
  int nHeight;          // page image height in pixels (paperinf)
  int nWidthPt = 595;   // sheet width in points (PaperDimension)
  int nHeightPt = 842;  // sheet height in points (PaperDimension)
};

// A scratch directory holding the model's paper tables and rc file.
class FilterJob {
 public:
  FilterJob();
  // Writes paperinfij2, ImagingArea and PaperDimension with these entries.
  void SetPapers(const std::vector<PaperEntry>& entries);
  // Shorthand: the tables hold one paper size; the rc file selects it.
  void SetPaper(const std::string& name, int nWidth, int nHeight);
  // Writes the rc file: "[QV]" and the settings (PageSize is added from
  // SetPaper unless given).
  void SetRc(const std::map<std::string, std::string>& settings);
  std::vector<std::string> Args() const;
  qvtest::RunResult Run(const std::string& input, const Env& env = {}) const;
  const qvtest::TempDir& Dir() const { return m_dir; }
  std::string PaperInfPath() const { return m_dir / "paperinfij2"; }
  std::string RcPath() const { return m_dir / "rc"; }

 private:
  qvtest::TempDir m_dir;
  std::string m_pageSize = "A3";
};

// An RGB image, lines top to bottom.
struct Image {
  int nWidth = 0;
  int nHeight = 0;
  std::string rgb;
  std::string Pixel(int x, int y) const { return rgb.substr((size_t(y) * nWidth + x) * 3, 3); }
};

std::string Rgb(uint8_t r, uint8_t g, uint8_t b);
// An image whose pixels all differ from each other (and from white).
Image PatternImage(int nWidth, int nHeight, int nSeed = 0);
Image SolidImage(int nWidth, int nHeight, const std::string& pixel);
std::string PpmHeader(int nWidth, int nHeight);
std::string Ppm(const Image& image);

// Gray value of a colour: B*0.11 + G*0.59, then + R*0.3, each step rounded
// to double (no fused operations), truncated.
uint8_t ExpectedGray(uint8_t r, uint8_t g, uint8_t b);

// RGB pixels converted to gray bytes with ExpectedGray.
std::string ToGray(const std::string& rgb);

// Expected transformations of a page.
Image TurnQuarter(const Image& image);  // clockwise
Image TurnHalf(const Image& image);

// Expected output pieces.
extern const std::string kUel;
extern const std::string kPlainTrailer;  // the trailer without TITLE
// The PJL header of a default job (rc with only PageSize) for a paper
// keyword and bordered margins of 300.
std::string DefaultPjlHeader(const std::string& paperKeyword);
// The 1796-byte PWG page header.
std::string PwgHeader(uint32_t nWidth, uint32_t nHeight, bool bGray, uint32_t nWidthPt = 595, uint32_t nHeightPt = 842);

// The output cut in three: PJL header through "RaS2", the pages, and the
// trailer.  ok is false when the output does not have this shape.
struct JobOutput {
  bool ok = false;
  std::string pjl;
  std::string pages;
  std::string trailer;
};
JobOutput SplitOutput(const std::string& out, const std::string& trailer = kPlainTrailer);

// Pages decoded by libcups from the raster stream that starts at "RaS2".
struct CupsPage {
  cups_page_header2_t header;
  std::string pixels;  // cupsHeight lines of cupsBytesPerLine bytes
};
std::vector<CupsPage> DecodeWithCups(const std::string& rasterStream);

// 32-bit big-endian field of a page header at a byte offset.
uint32_t HeaderField(const std::string& header, size_t nOffset);

}  // namespace filtertest
