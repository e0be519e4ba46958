// Command line, rc file and paper tables: what the spooler sees when the
// job cannot start (messages, exit statuses, nothing on standard output),
// and the geometry that reaches the page header when it can.
#include <gtest/gtest.h>

#include "filter_test_support.h"

namespace filtertest {
namespace {

using qvtest::RunResult;

// Passes args on exactly as given, without adding "-pi" or "-rc", so that incomplete command lines
// can be tried as well.
RunResult RunArgs(const std::vector<std::string>& args, const std::string& input = "") {
  qvtest::RunOptions options;
  options.stdinData = input;
  options.env = PlainEnv();
  return qvtest::RunProgram(PWGFILTER_PATH, args, options);
}

// GoogleTest builds a new fixture for each test, so a test may overwrite the tables or the rc file
// without putting them back.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    job.SetPaper("A3", 2, 1);
    job.SetRc({});
    qvtest::WriteFile(job.Dir() / "page.ppm", Ppm(SolidImage(2, 1, Rgb(1, 2, 3))));
    // A second input that exists and is well formed: when it is refused, the reason is that there
    // are two inputs, not that the file is bad.
    qvtest::WriteFile(job.Dir() / "other.ppm", Ppm(SolidImage(2, 1, Rgb(1, 2, 3))));
  }
  std::string Path(const std::string& name) const { return job.Dir() / name; }
  FilterJob job;
};

// Status 2 stands for a command line that makes no sense, status 1 for a word taken as the input
// file that cannot be opened. Options match as whole words and by case, so "-PI" and "-pix" count
// as input names. With "-rc" missing, an existing page gives 2 but a missing one gives 1: the
// input is opened before the options are checked for completeness.
TEST_F(CommandLineTest, RefusedCommandLines) {
  const std::string pi = job.PaperInfPath(), rc = job.RcPath();
  const std::string missing = Path("missing.ppm"), page = Path("page.ppm"), other = Path("other.ppm");
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int nExit;
  } cases[] = {
      {{}, "Error: invalid option !!\n", 2},
      {{"-pi", pi}, "Error: invalid option !!\n", 2},
      {{"-pi", pi, "-rc"}, "Error: invalid option !!\n", 2},
      // "-rc" right after "-pi" is the paperinf path; the name is the input.
      {{"-pi", "-rc", page}, "Error: invalid option !!\n", 2},
      {{"-pi", "-rc", missing}, "Error: " + missing + " :cannot open file !!\n", 1},
      {{"-pi", pi, "-rc", rc, page, other}, "Error: " + other + " :invalid option !!\n", 2},
      {{"-pi", pi, "-rc", rc, "--stray"}, "Error: --stray :cannot open file !!\n", 1},
      {{"-pi", pi, "-PI", rc}, "Error: -PI :cannot open file !!\n", 1},
      {{"-pi", pi, missing}, "Error: " + missing + " :cannot open file !!\n", 1},
      {{"-pix", pi, "-rc", rc}, "Error: -pix :cannot open file !!\n", 1},
  };
  for (const Case& c : cases) {
    // A good page waits on standard input, so a refusal cannot come from a lack of pages.
    RunResult r = RunArgs(c.args, Ppm(SolidImage(2, 1, Rgb(1, 2, 3))));
    EXPECT_EQ(r.nExit, c.nExit) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
  }
}

TEST_F(CommandLineTest, OptionsInAnyOrderAndLastValueWins) {
  // The page body is five bytes: 0 for a line that is not repeated, 1 for a run of two pixels,
  // then the colour 1, 2, 3. The explicit length is needed because the literal starts with a zero
  // byte, where a C string would end.
  const std::string expected =
      DefaultPjlHeader("A3") + PwgHeader(2, 1, false) + std::string("\x00\x01\x01\x02\x03", 5) + kPlainTrailer;
  // rc first, then the input file, then "-pi": pages come from the file.
  RunResult r = RunArgs({"-rc", job.RcPath(), Path("page.ppm"), "-pi", job.PaperInfPath()}, "junk");
  EXPECT_EQ(r.nExit, 0);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "INFO: The printer is ready to print.\n");
  // A later "-pi" replaces an earlier one.
  r = RunArgs({"-pi", Path("nowhere/paperinfij2"), "-rc", job.RcPath(), "-pi", job.PaperInfPath()},
              Ppm(SolidImage(2, 1, Rgb(1, 2, 3))));
  // The first "-pi" names a directory that does not exist, so success shows that its tables were
  // never needed.
  EXPECT_EQ(r.nExit, 0);
  EXPECT_EQ(r.out, expected);
}

TEST_F(CommandLineTest, RcFileErrors) {
  RunResult r = RunArgs({"-pi", job.PaperInfPath(), "-rc", Path("none.rc")});
  EXPECT_EQ(r.nExit, 1);
  EXPECT_EQ(r.err, "Error: " + Path("none.rc") + " :cannot open file !!\n");
  // The same two lines as a working rc file, but in the wrong order: the section line has to come
  // before the first setting.
  qvtest::WriteFile(job.RcPath(), "PageSize=A3\n[QV]\n");
  r = RunArgs(job.Args(), Ppm(SolidImage(2, 1, Rgb(1, 2, 3))));
  EXPECT_EQ(r.nExit, 5);
  EXPECT_EQ(r.err, "Error: invalid printer name at rc-file !!\n");
  EXPECT_EQ(r.out, "");
}

// Every way the paper tables can fail, with the file contents that cause it.
TEST_F(CommandLineTest, PaperTableErrors) {
  // Good contents for the three tables. A case spoils one or two of them and takes the rest from
  // here, which ties the exit status to the spoiled table.
  const std::string okInf = "H1 H2 H3 H4\nA3:\t2\t1\n";
  const std::string okArea = "A3:\t1\t2\t3\t4\n";
  const std::string okDim = "A3:\t500\t700\n";
  // The paperinf header is four words, after which entries are read as a word and two numbers.
  // Three header words or an empty file therefore give 6, and so does a comment line, whose words
  // stand where numbers are expected. Well-formed entries for other sizes are passed over until
  // the file ends, which gives 7.
  struct Case {
    std::string name;
    // nullopt leaves the file out altogether, while an empty string creates an empty file; the two
    // lead to different errors.
    std::optional<std::string> inf, area, dim;
    int nExit;
    std::string err;
  } cases[] = {
      {"no paperinf", std::nullopt, okArea, okDim, 1, "Error: " + job.PaperInfPath() + " :cannot open file !!\n"},
      {"empty paperinf", "", okArea, okDim, 6, "Error: A3 :invalid format found in paperinf !!\n"},
      {"short header", "H1 H2 H3", okArea, okDim, 6, "Error: A3 :invalid format found in paperinf !!\n"},
      {"header only", "H1 H2 H3 H4\n", okArea, okDim, 7, "Error: A3: paper info not found in paperinf !!\n"},
      {"comment before entry", "H1 H2 H3 H4\n# a comment\nA3:\t2\t1\n", okArea, okDim, 6,
       "Error: A3 :invalid format found in paperinf !!\n"},
      {"no matching word", "H1 H2 H3 H4\nA3x:\t2\t1\nA3\t2\t1\nA4:\t2\t1\n", okArea, okDim, 7,
       "Error: A3: paper info not found in paperinf !!\n"},
      {"no ImagingArea", okInf, std::nullopt, okDim, 1,
       "Error: " + job.Dir() / "ImagingArea" + " :cannot open file !!\n"},
      {"no PaperDimension", okInf, okArea, std::nullopt, 1,
       "Error: " + job.Dir() / "PaperDimension" + " :cannot open file !!\n"},
      {"short ImagingArea entry", okInf, "A3:\t1\t2\t3\n", okDim, 13, ""},
      {"short PaperDimension entry", okInf, okArea, "A3:\t500\n", 14, ""},
      {"in neither table", okInf, "A4:\t1\t2\t3\t4\n", " A3:\t500\t700\n", 7,
       "Error: A3: paper info not found in paperinf !!\n"},
  };
  for (const Case& c : cases) {
    // A new directory per case, so that a table written by an earlier case cannot stand in for one
    // that is left out. The rc file stays in the fixture's directory.
    qvtest::TempDir dir;
    auto put = [&](const char* name, const std::optional<std::string>& text) {
      if (text) qvtest::WriteFile(dir / name, *text);
    };
    put("paperinfij2", c.inf);
    put("ImagingArea", c.area);
    put("PaperDimension", c.dim);
    std::vector<std::string> args = {"-pi", dir / "paperinfij2", "-rc", job.RcPath()};
    RunResult r = RunArgs(args, Ppm(SolidImage(2, 1, Rgb(1, 2, 3))));
    std::string expectedErr = c.err;
    // Paths in messages name this case's directory.
    for (std::string from : {job.PaperInfPath(), job.Dir() / "ImagingArea", job.Dir() / "PaperDimension"}) {
      // The case table was built with the fixture's paths. The whole path is searched for, but
      // just its directory part is replaced, so the file name at the end survives. Messages
      // without a path are left alone.
      size_t at = expectedErr.find(from);
      if (at != std::string::npos) expectedErr.replace(at, job.Dir().path().size(), dir.path());
    }
    EXPECT_EQ(r.nExit, c.nExit) << c.name;
    EXPECT_EQ(r.err, expectedErr) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
  }
}

// The sheet size comes from PaperDimension even when ImagingArea lacks the
// size; without a PaperDimension entry the header carries 0 by 0.  Words
// match by V and a colon, with anything after the colon; lines that start
// with white space never match; numbers wrap to 16 bits.
TEST_F(CommandLineTest, PaperGeometry) {
  struct Case {
    std::string name, inf, area, dim;
    // The expected page header, with the sheet size as its last two numbers. In the wrapped case
    // 65538 and 65537 become 2 and 1, which still fits the page, 65536 becomes 0, and 32768 turns
    // into -32768, which widens to 0xFFFF8000.
    std::string header;
  } cases[] = {
      {"both tables", "H1 H2 H3 H4\n  A3:\t2\t1\n", "A3:\t1\t2\t3\t4\n", "A3:\t500\t700 extra\n",
       PwgHeader(2, 1, false, 500, 700)},
      {"only PaperDimension", "H1 H2 H3 H4 A3: 2 1", "#\nA4:\t1\t2\t3\t4\n", "A3:\t500\t700\n",
       PwgHeader(2, 1, false, 500, 700)},
      {"only ImagingArea", "H1 H2 H3 H4\nA3:\t2\t1\n", "A3:\t1\t2\t3\t4\n", "\tA3:\t500\t700\n",
       PwgHeader(2, 1, false, 0, 0)},
      {"word goes on after the colon", "H1 H2 H3 H4\nA3x:\t9\t9\nA3:more\t2\t1\n", "A3:x\t1\t2\t3\t4\n",
       "A3x:\t1\t1\nA3:\t500\t700\n", PwgHeader(2, 1, false, 500, 700)},
      {"wrapped numbers", "H1 H2 H3 H4\nA3:\t65538\t65537\n", "A3:\t1\t2\t3\t4\n", "A3:\t65536\t32768\n",
       PwgHeader(2, 1, false, 0, 0xFFFF8000u)},
  };
  // All three tables are rewritten in place for each case, so nothing carries over from the one
  // before.
  for (const Case& c : cases) {
    qvtest::WriteFile(job.PaperInfPath(), c.inf);
    qvtest::WriteFile(job.Dir() / "ImagingArea", c.area);
    qvtest::WriteFile(job.Dir() / "PaperDimension", c.dim);
    RunResult r = RunArgs(job.Args(), Ppm(SolidImage(2, 1, Rgb(1, 2, 3))));
    EXPECT_EQ(r.nExit, 0) << c.name << r.err;
    EXPECT_EQ(r.out, DefaultPjlHeader("A3") + c.header + std::string("\x00\x01\x01\x02\x03", 5) + kPlainTrailer)
        << c.name;
  }
}

// A paperinf path from which the sibling tables cannot be named is refused
// with code 2 before anything is read; a prefix before "paperinfij2" is kept.
TEST_F(CommandLineTest, PaperInfPathRules) {
  qvtest::WriteFile(Path("paperinf"), qvtest::ReadFile(job.PaperInfPath()));
  // Taking off the directory's length makes the directory and the padding come to 260 characters
  // wherever the scratch directory lies, or 250 for longSibling. PaperDimension is three
  // characters longer than paperinfij2, so that sibling's path is longer than the path given. The
  // directory's own path must be shorter than 250, as the subtraction is unsigned.
  std::string longPath = Path(std::string(260 - job.Dir().path().size(), 'x') + "paperinfij2");
  std::string longSibling = Path(std::string(250 - job.Dir().path().size(), 'y') + "paperinfij2");
  for (const std::string& path : {Path("paperinf"), longPath, longSibling}) {
    RunResult r = RunArgs({"-pi", path, "-rc", job.RcPath()}, Ppm(SolidImage(2, 1, Rgb(1, 2, 3))));
    // The two long paths name files that were never created, so status 2 instead of 1 shows that
    // the name is judged before any open.
    EXPECT_EQ(r.nExit, 2) << path;
    EXPECT_EQ(r.err, "Error: " + path + " :invalid option !!\n");
    EXPECT_EQ(r.out, "");
  }

  for (const char* name : {"paperinfij2", "ImagingArea", "PaperDimension"})
    qvtest::WriteFile(Path(std::string("m1_") + name), qvtest::ReadFile(Path(name)));
  // Has to follow the loop, which would otherwise overwrite it. The size 11 by 22 differs from the
  // plain PaperDimension, so the header tells which of the two files was read.
  qvtest::WriteFile(Path("m1_PaperDimension"), "A3:\t11\t22\n");
  RunResult r = RunArgs({"-pi", Path("m1_paperinfij2"), "-rc", job.RcPath()}, Ppm(SolidImage(2, 1, Rgb(1, 2, 3))));
  EXPECT_EQ(r.nExit, 0);
  // The page header starts right behind the job header and is 1796 bytes long; the pixels after it
  // do not matter here.
  EXPECT_EQ(r.out.substr(DefaultPjlHeader("A3").size(), 1796), PwgHeader(2, 1, false, 11, 22));
}

}  // namespace
}  // namespace filtertest
