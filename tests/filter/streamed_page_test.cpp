// Upright pages are sent while they are read, a chunk of rows at a time.
// These jobs cross the chunks: pages of several chunks, a page that ends
// early inside a chunk (the rest white), copies from the temporary file,
// duplex back sides (which need the whole page), gray; and a cancel in the
// middle of a page whose first lines are already out.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "filter_test_support.h"
#include "process_session.h"

namespace filtertest {
namespace {

constexpr int kWidth = 2000;  // 6000 bytes a row: a chunk is 43 rows
constexpr int kHeight = 150;

Image NoisePage(int nWidth, int nHeight, unsigned nSeed) {
  std::mt19937 rng(nSeed);
  Image image{nWidth, nHeight, std::string(size_t(nWidth) * nHeight * 3, '\0')};
  // Runs of equal pixels among the noise, so that both kinds of runs occur.
  for (size_t i = 0; i < image.rgb.size(); i += 3) {
    uint32_t n = rng();
    if (i > 0 && (n & 3) == 0) {
      image.rgb.replace(i, 3, image.rgb, i - 3, 3);
    } else {
      image.rgb[i] = char(n >> 8), image.rgb[i + 1] = char(n >> 16), image.rgb[i + 2] = char(n >> 24);
    }
  }
  return image;
}

TEST(StreamedPageTest, PiecesCopiesDuplexAndShortPage) {
  const Image first = NoisePage(kWidth, kHeight, 1), second = NoisePage(kWidth, kHeight, 2);
  // The second page stops inside a pixel of row 100 (the third chunk).
  const size_t nCut = 100 * kWidth * 3 + 5 * 3 + 2;
  Image secondRead = second;
  std::fill(secondRead.rgb.begin() + ptrdiff_t(nCut), secondRead.rgb.end(), '\xFF');
  const std::string input = Ppm(first) + Ppm(second).substr(0, PpmHeader(kWidth, kHeight).size() + nCut);

  struct Case {
    const char* pszName;
    std::map<std::string, std::string> rc;
    std::vector<std::pair<const Image*, bool>> sheets;  // page, half turn
  };
  const Case cases[] = {
      {"copies",
       {{"Copies", "2"}, {"Collate", "OFF"}},
       {{&first, false}, {&first, false}, {&secondRead, false}, {&secondRead, false}}},
      {"duplex", {{"QVDuplex", "DuplexNoTumble"}}, {{&first, false}, {&secondRead, true}}},
      {"duplex copies",
       {{"QVDuplex", "DuplexNoTumble"}, {"Copies", "2"}, {"Collate", "OFF"}},
       {{&first, false}, {&first, true}, {&secondRead, false}, {&secondRead, true}}},
  };
  for (const Case& c : cases) {
    for (bool bGray : {false, true}) {
      SCOPED_TRACE(std::string(c.pszName) + (bGray ? ", gray" : ", colour"));
      FilterJob job;
      job.SetPaper("A3", kWidth, kHeight);
      std::map<std::string, std::string> rc = c.rc;
      if (bGray) rc["QVMonoColor"] = "Mono";
      job.SetRc(rc);
      qvtest::RunResult r = job.Run(input);
      ASSERT_EQ(r.nExit, 0) << r.err;
      JobOutput out = SplitOutput(r.out);
      ASSERT_TRUE(out.ok);
      std::vector<CupsPage> pages = DecodeWithCups("RaS2" + out.pages);
      ASSERT_EQ(pages.size(), c.sheets.size());
      for (size_t i = 0; i < pages.size(); ++i) {
        Image expected = c.sheets[i].second ? TurnHalf(*c.sheets[i].first) : *c.sheets[i].first;
        EXPECT_TRUE(pages[i].pixels == (bGray ? ToGray(expected.rgb) : expected.rgb)) << "sheet " << i + 1;
      }
    }
  }
}

// A cancel while a page is still being read, after its first lines went
// out: the output is a prefix of the complete job, the zero tail and the
// trailer.
TEST(StreamedPageTest, CancelAfterTheFirstLinesWentOut) {
  constexpr int kTall = 400;  // far more than the 1 MiB the writer holds back
  const std::string input = Ppm(NoisePage(kWidth, kTall, 3));
  FilterJob job;
  job.SetPaper("A3", kWidth, kTall);
  job.SetRc({});
  qvtest::RunResult reference = job.Run(input);
  ASSERT_EQ(reference.nExit, 0);
  const std::string& full = reference.out;

  qvtest::SessionOptions options;
  options.env = PlainEnv();
  qvtest::ProcessSession run(PWGFILTER_PATH, job.Args(), options);
  const size_t nPixelsAt = PpmHeader(kWidth, kTall).size();
  run.Write(input.substr(0, nPixelsAt + 300 * kWidth * 3));  // three quarters of the page
  const size_t nHeaders = DefaultPjlHeader("A3").size() + 1796;
  ASSERT_TRUE(run.WaitForOutput(nHeaders + 1));
  ASSERT_TRUE(run.WaitSleeping(qvtest::TermDisposition::kCaught));
  run.Signal(SIGTERM);
  qvtest::RunResult r = run.Finish();
  EXPECT_EQ(r.nExit, 0);
  EXPECT_EQ(r.err, "");

  const std::string tail = std::string(5768, '\0') + kPlainTrailer;
  ASSERT_GT(r.out.size(), nHeaders + tail.size());
  ASSERT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  const std::string sent = r.out.substr(0, r.out.size() - tail.size());
  EXPECT_GT(sent.size(), nHeaders);
  EXPECT_LT(sent.size(), full.size());
  EXPECT_TRUE(full.compare(0, sent.size(), sent) == 0) << "not a prefix of the complete job";
}

}  // namespace
}  // namespace filtertest
