// The PPM header in front of each page: which headers start a page and
// where the pixels then begin, and which make the job's input malformed.
#include <gtest/gtest.h>

#include "filter_test_support.h"

namespace filtertest {
namespace {

using qvtest::RunResult;

TEST(PpmReaderTest, AcceptedHeaders) {
  FilterJob job;
  job.SetPaper("A3", 2, 1);
  job.SetRc({});
  const std::string pixels = Rgb(1, 2, 3) + Rgb(4, 5, 6);
  const std::string field70 = "7" + std::string(69, 'x');
  const std::string headers[] = {
      "P6\n2 1\n255\n",
      "P6 2 1 255 ",
      "P6\t2\v1\f255\r",
      "# comment first\nP6\n2 1\n255\n",
      "P6\n# comment\n2 1\n255\n",
      "P6\n#one\r#two\n2 1\n255\n",
      "P6 2 #not a comment\n1 255\n",  // a comment where a field begins
      "P6\n0 0\n0\n",
      "P6\nwide tall\nmax\n",
      "P6\n" + field70 + " 1\n255\n",
  };
  for (const std::string& header : headers) {
    RunResult r = job.Run(header + pixels);
    EXPECT_EQ(r.nExit, 0) << header;
    EXPECT_EQ(r.err, "INFO: The printer is ready to print.\n") << header;
    EXPECT_EQ(r.out,
              DefaultPjlHeader("A3") + PwgHeader(2, 1, false) + std::string("\x00\xFF", 2) + pixels + kPlainTrailer)
        << header;
  }
  // A carriage return ends the header; the line feed is the first pixel byte.
  RunResult r = job.Run("P6\n2 1\n255\r\n" + pixels.substr(0, 5));
  EXPECT_EQ(r.out, DefaultPjlHeader("A3") + PwgHeader(2, 1, false) + std::string("\x00\xFF\n", 3) +
                       pixels.substr(0, 5) + kPlainTrailer);
}

TEST(PpmReaderTest, MalformedFirstHeader) {
  FilterJob job;
  job.SetPaper("A3", 2, 1);
  job.SetRc({});
  const std::string pixels = Rgb(1, 2, 3) + Rgb(4, 5, 6);
  const std::string field71 = "7" + std::string(70, 'x');
  const std::string inputs[] = {
      "P5\n2 1\n255\n" + pixels,
      "p6\n2 1\n255\n" + pixels,
      "P6#\n2 1\n255\n" + pixels,
      "P6\r\n2 1\r\n255\r\n" + pixels,
      "P6\n2  1\n255\n" + pixels,
      " P6\n2 1\n255\n" + pixels,
      "P6\n#comment\n 2 1\n255\n" + pixels,
      "P6\n" + field71 + " 1\n255\n" + pixels,
      "P6\n",
      "P6\n2 1\n255",
      "#only a comment",
  };
  for (const std::string& input : inputs) {
    RunResult r = job.Run(input);
    EXPECT_EQ(r.nExit, 1) << input;
    EXPECT_EQ(r.err, "Error: error occurred at print phase !!\nERROR: No pages found!\n") << input;
    EXPECT_EQ(r.out, "") << input;
  }
  RunResult r = job.Run("");
  EXPECT_EQ(r.nExit, 1);
  EXPECT_EQ(r.err, "ERROR: No pages found!\n");
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace filtertest
