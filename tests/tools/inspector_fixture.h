// Building printer jobs for the inspector's tests: by hand, byte by byte,
// and through the filter with a small paper table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pwg_test_support.h"
#include "run_program.h"

namespace qvtest {

inline const std::string kUelText = "\033%-12345X";
inline const std::string kPjlHead = kUelText + "@PJL \n@PJL ENTER LANGUAGE=PWGRASTER\n";
inline const std::string kPjlTail = kUelText + kUelText;

// A 1796-byte PWG page header of an 8-bit page at 300 dpi.
inline std::string PwgHeader(uint32_t nWidth, uint32_t nHeight, uint32_t nColors, uint32_t nColorSpace) {
  std::string header(1796, '\0');
  auto Put = [&](size_t nOffset, uint32_t nValue) {
    for (int i = 0; i < 4; ++i) header[nOffset + i] = static_cast<char>(nValue >> (24 - 8 * i));
  };
  header.replace(0, 9, "PwgRaster");
  header.replace(128, 4, "auto");
  Put(276, 300);
  Put(280, 300);
  Put(352, nWidth * 72 / 300);
  Put(356, nHeight * 72 / 300);
  Put(372, nWidth);
  Put(376, nHeight);
  Put(384, 8);
  Put(388, 8 * nColors);
  Put(392, nWidth * nColors);
  Put(400, nColorSpace);
  Put(420, nColors);
  return header;
}

// Sets a 32-bit field of a PWG header.
inline void SetField(std::string& header, size_t nOffset, uint32_t nValue) {
  for (int i = 0; i < 4; ++i) header[nOffset + i] = static_cast<char>(nValue >> (24 - 8 * i));
}

// Raster bytes that send every line of the image as one group of its own,
// each pixel as a run of one.
inline std::string PlainRaster(const Image& image) {
  std::string raster;
  const size_t nLine = size_t{image.nWidth} * image.nChannels;
  for (uint32_t y = 0; y < image.nHeight; ++y) {
    raster += '\0';
    for (uint32_t x = 0; x < image.nWidth; ++x) {
      raster += '\0';
      raster.append(reinterpret_cast<const char*>(&image.pixels[y * nLine + x * image.nChannels]), image.nChannels);
    }
  }
  return raster;
}

// An image whose pixels count up, so that every pixel differs from its
// neighbours.
inline Image CountingImage(uint32_t nWidth, uint32_t nHeight, uint32_t nChannels) {
  Image image{nWidth, nHeight, nChannels, {}};
  image.pixels.resize(size_t{nWidth} * nHeight * nChannels);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 7 + i / 5);
  return image;
}

// Runs the inspector on the job given on standard input.
inline RunResult Inspect(const std::string& job, std::vector<std::string> args = {}) {
  RunOptions options;
  options.stdinData = job;
  return RunProgram(PWGINSPECT_PATH, args, options);
}

// The filter's paper tables with a small page image for A4 (turned a
// quarter by the filter) and A3 (not turned), and an rc file; the sheet
// sizes come from the sample model.
class SmallModel {
 public:
  static constexpr uint32_t kWidth = 149;  // the page image: A4 at 18 dpi
  static constexpr uint32_t kHeight = 211;

  SmallModel() {
    WriteFile(m_dir / "paperinfij2", "PaperInf test 18dpi pixels\nA4: 149 211\nA3: 149 211\nEnvChou3: 149 211\n");
    for (const char* pszTable : {"ImagingArea", "PaperDimension"}) {
      WriteFile(m_dir / pszTable, ReadFile(SourceDir() + "/model/sample/" + pszTable));
    }
  }

  // Runs the filter on the pages with the rc entries given (one per line,
  // under the header "[sample]").
  RunResult Print(const std::vector<Image>& pages, const std::string& entries,
                  const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {}) {
    WriteFile(m_dir / "qvsamplerc", "[sample]\n" + entries);
    RunOptions options;
    for (const Image& page : pages) options.stdinData += PpmBytes(page);
    options.env = env;
    options.env.push_back({"TMPDIR", m_dir.path()});
    return RunProgram(PWGFILTER_PATH, {"-pi", m_dir / "paperinfij2", "-rc", m_dir / "qvsamplerc"}, options);
  }

  // The sample document at the small page size.
  static const std::vector<Image>& Document() {
    static const std::vector<Image> pages = RenderSampleDocument(kWidth, kHeight, 18);
    return pages;
  }

 private:
  TempDir m_dir;
};

}  // namespace qvtest
