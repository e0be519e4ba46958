// A two-page job with two copies (collate off, so every page goes through
// the temporary raster file), cut at every byte offset of its input, read
// from standard input and from an input file.  Whatever the cut, the
// filter ends in order with the message and exit status that the place of
// the cut calls for, and leaves no temporary file:
//   - nothing or part of the first header: no pages, status 1, no output;
//   - a header without pixels: the sheet is empty, the copy from the
//     temporary file fails, the job ends;
//   - part of a page's pixels: the page is printed twice with the missing
//     bytes white, exactly as a complete job of that padded page;
//   - part of the second header: the print-phase error after page one.
#include <gtest/gtest.h>

#include <map>

#include "fault_support.h"

namespace faulttest {
namespace {

constexpr int kWidth = 3;
constexpr int kHeight = 2;
const std::string kNoPages = "ERROR: No pages found!\n";
const std::string kPrintPhase = "Error: error occurred at print phase !!\n";
const std::string kEmptySheet =
    "ERROR:   Reading pixels failed\nERROR: Reading raster data from temporary file failed!\n";

class TruncatedInputTest : public ::testing::TestWithParam<bool> {
 protected:
  TruncatedInputTest() : job(kWidth, kHeight, {{"Copies", "2"}, {"Collate", "OFF"}}) {}

  // Runs the job on input, from standard input or from a file.
  qvtest::RunResult Run(const std::string& input) {
    if (!GetParam()) return job.Run(input);
    qvtest::WriteFile(job.Path("input.ppm"), input);
    qvtest::RunOptions options;
    options.bCloseStdin = true;
    options.env = job.JobEnv();
    std::vector<std::string> args = job.Args();
    args.push_back(job.Path("input.ppm"));
    return qvtest::RunProgram(kFilterBin, args, options);
  }

  // The output of a complete, well-formed job (checked to be one), cached.
  const std::string& Reference(const std::string& input) {
    auto it = references.find(input);
    if (it != references.end()) return it->second;
    qvtest::RunResult r = job.Run(input);
    EXPECT_EQ(r.nExit, 0);
    EXPECT_EQ(r.err, kInfo);
    return references[input] = r.out;
  }

  JobFiles job;
  std::map<std::string, std::string> references;
};

TEST_P(TruncatedInputTest, EveryByteOffset) {
  const std::string header = PpmHeader(kWidth, kHeight);
  const std::string pixels[2] = {PatternPixels(kWidth, kHeight, 1), PatternPixels(kWidth, kHeight, 2)};
  const std::string input = header + pixels[0] + header + pixels[1];
  const size_t nPage = header.size() + pixels[0].size();

  // The complete job holds each page twice, the copies alike.
  const std::string& full = Reference(input);
  const std::string pjl = PjlHeaderOf(full);
  ASSERT_FALSE(pjl.empty());
  ASSERT_GT(full.size(), pjl.size() + kPlainTrailer.size());
  std::string body = full.substr(pjl.size(), full.size() - pjl.size() - kPlainTrailer.size());
  ASSERT_EQ(body.size() % 2, 0u);
  ASSERT_EQ(full.substr(full.size() - kPlainTrailer.size()), kPlainTrailer);
  std::vector<size_t> sheets;
  for (size_t p = body.find("PwgRaster"); p != std::string::npos; p = body.find("PwgRaster", p + 1))
    sheets.push_back(p);
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(body.substr(sheets[0], sheets[1] - sheets[0]), body.substr(sheets[1], sheets[2] - sheets[1]));
  EXPECT_EQ(body.substr(sheets[2], sheets[3] - sheets[2]), body.substr(sheets[3]));

  for (size_t n = 0; n <= input.size(); ++n) {
    SCOPED_TRACE("input cut after " + std::to_string(n) + " of " + std::to_string(input.size()) + " bytes");
    qvtest::RunResult r = Run(input.substr(0, n));
    EXPECT_EQ(r.nSignal, 0);
    EXPECT_TRUE(job.TmpEntries().empty());

    const size_t nPageIndex = n <= nPage ? 0 : 1;   // the page the cut falls in
    const size_t nInPage = n - nPageIndex * nPage;  // bytes of that page present
    const std::string before = nPageIndex == 0 ? "" : input.substr(0, nPage);
    if (n == 0 || (nPageIndex == 0 && nInPage < header.size())) {
      EXPECT_EQ(r.nExit, 1);
      EXPECT_EQ(r.err, n == 0 ? kNoPages : kPrintPhase + kNoPages);
      EXPECT_EQ(r.out, "");
    } else if (nInPage < header.size()) {
      EXPECT_EQ(r.nExit, 0);
      EXPECT_EQ(r.err, kPrintPhase + kInfo);
      EXPECT_EQ(r.out, Reference(before));
    } else if (nInPage == header.size()) {
      EXPECT_EQ(r.nExit, 0);
      EXPECT_EQ(r.err, kEmptySheet + kInfo);
      EXPECT_EQ(r.out, nPageIndex == 0 ? pjl + kPlainTrailer : Reference(before));
    } else {
      std::string padded = input.substr(nPageIndex * nPage, nInPage);
      padded.resize(nPage, '\xFF');
      EXPECT_EQ(r.nExit, 0);
      EXPECT_EQ(r.err, kInfo);
      EXPECT_EQ(r.out, Reference(before + padded));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FromStdinAndFile, TruncatedInputTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InputFile" : "StandardInput";
                         });

}  // namespace
}  // namespace faulttest
