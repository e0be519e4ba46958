// The tool's entry: program-name rule, model paths, "-rcfile" scan, the
// order in which files are read and the exit statuses of the entry.
#include <unistd.h>

#include "printconf_fixture.h"

namespace qvprintconf_test {
namespace {

using qvtest::RunOptions;

TEST_F(PrintconfTest, ProgramNameWithoutPatternPrintsNoPrinter) {
  PutModel();
  for (std::string argv0 : {"qvprintconf", "QVPRINTCONF_QV7000", "Qvprintconf_QV7000", "qvprintconfQV7000", ""}) {
    SCOPED_TRACE(argv0);
    RunOptions options;
    options.argv0 = argv0;
    auto result = Run({}, options);
    EXPECT_EQ(result.nExit, 1);
    EXPECT_EQ(result.out, "No printer!\n");
    EXPECT_EQ(result.err, "");
  }
}

// The model is the text after the first "qvprintconf_"; the func path
// carries it twice.
TEST_F(PrintconfTest, ModelNameComesFromTheProgramName) {
  struct Case {
    std::string argv0;
    std::string funcPath;
  };
  const Case cases[] = {
      {"qvprintconf_QV7000", "qvroot/QV7000/bin/inf/qvQV7000func"},
      {"/usr/local/bin/qvprintconf_QV7000", "qvroot/QV7000/bin/inf/qvQV7000func"},
      {"./x/qvprintconf_A-b.c", "qvroot/A-b.c/bin/inf/qvA-b.cfunc"},
      {"qvprintconf_qvprintconf_Z", "qvroot/qvprintconf_Z/bin/inf/qvqvprintconf_Zfunc"},
      {"qvprintconf_", "qvroot//bin/inf/qvfunc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0);
    RunOptions options;
    options.argv0 = c.argv0;
    auto result = Run({}, options);
    EXPECT_EQ(result.nExit, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: " + c.funcPath + " :cannot open file !!\n");
  }
}

// With the files in place the same names reach the usage: the model read
// from the program name names the files and the printer until the rc file
// names another.
TEST_F(PrintconfTest, EmptyAndRepeatedModelNamesFindTheirFiles) {
  Put("qvroot/bin/inf/qvfunc", kFuncFile);
  Put("qvroot/bin/inf/qvrc", "# no header: the printer keeps the model name\n");
  RunOptions options;
  options.argv0 = "qvprintconf_";
  auto result = Run({}, options);
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_NE(result.out.find("\nUsage on :\nqvprintconf_ <[option command] [setting]>...\n"), std::string::npos)
      << result.out;

  model = "qvprintconf_Z";
  PutModel(kFuncFile, "[qvprintconf_Z]\n");
  options.argv0 = "bin/qvprintconf_qvprintconf_Z";
  result = Run({"-md", "Glossy"}, options);
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(Get(RcPath()), RcText("qvprintconf_Z", {{"MediaType", "Glossy"}}));
}

TEST_F(PrintconfTest, ModelNameOfThirtyOneCharactersIsTheLimit) {
  model = std::string(31, 'm');
  PutModel(kFuncFile, RcText("P"));
  auto result = Run({"-md", "Thin"});
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(Get(RcPath()), RcText("P", {{"MediaType", "Thin"}}));

  model = std::string(32, 'm');
  PutModel(kFuncFile, RcText("P"));
  result = Run({"-md", "Thin"});
  EXPECT_EQ(result.nExit, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: model name is longer than 31 characters !!\n");
  EXPECT_EQ(Get(RcPath()), RcText("P"));
  EXPECT_EQ(ListInf(), ModelFilesOnly());
}

// The installed build reads its func file below the default root.
TEST_F(PrintconfTest, DefaultBuildReadsBelowTheInstalledRoot) {
  ASSERT_STREQ(QVPRINTCONF_ROOT_DIR, "/opt/quavero") << "configured with another root";
  std::string absent = "qvtest-absent-" + std::to_string(getpid());
  RunOptions options;
  options.argv0 = "/usr/bin/qvprintconf_" + absent;
  options.cwd = dir.path();
  auto result = qvtest::RunProgram(kDefaultToolBin, {}, options);
  EXPECT_EQ(result.nExit, 1);
  EXPECT_EQ(result.err, "Error: /opt/quavero/" + absent + "/bin/inf/qv" + absent + "func :cannot open file !!\n");
  EXPECT_TRUE(dir.List().empty());
}

// A missing func file or rc file is reported before the argument count is
// judged, and nothing is written.
TEST_F(PrintconfTest, MissingFilesAreReportedFirst) {
  const std::vector<std::vector<std::string>> commandLines = {
      {}, {"-md"}, {"-md", "Plain"}, {"-md", "Plain", "-pt"}, {"-bogus", "x"}};
  for (const auto& args : commandLines) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto result = Run(args);
    EXPECT_EQ(result.nExit, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: " + FuncPath() + " :cannot open file !!\n");

    Put(FuncPath(), kFuncFile);
    result = Run(args);
    EXPECT_EQ(result.nExit, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: " + RcPath() + " :cannot open file !!\n");
    std::filesystem::remove(Abs(FuncPath()));
  }
  EXPECT_TRUE(ListInf().empty());
}

TEST_F(PrintconfTest, BadRcHeaderExitsWithFive) {
  const std::string bad[] = {"MediaType=Plain\n[QV7000]\n", "[QV7000]\n[QV7000]\n", "[\n",
                             "[" + std::string(32, 'p') + "]\n"};
  for (const std::string& rc : bad) {
    SCOPED_TRACE(rc);
    PutModel(kFuncFile, rc);
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-md", "Thin"}, {"-md"}}) {
      auto result = Run(args);
      EXPECT_EQ(result.nExit, 5);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "Error: invalid printer name at rc-file !!\n");
      EXPECT_EQ(Get(RcPath()), rc);
    }
  }
}

TEST_F(PrintconfTest, EvenArgumentCountIsRefused) {
  PutModel();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-md"}, {"-md", "Thin", "-pt"}, {"-rcfile"}, {"-md", "Thin", "-rcfile"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto result = Run(args);
    EXPECT_EQ(result.nExit, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: invalid option !!\n");
    EXPECT_EQ(Get(RcPath()), RcText("QV7000"));
    EXPECT_EQ(ListInf(), ModelFilesOnly());
  }
}

// A program started without even a program name.  Current Linux kernels
// hand such a program one empty argument instead; the helper finds out.
TEST_F(PrintconfTest, NoArgumentsAtAllIsAnInvalidOption) {
  auto probe = qvtest::RunProgram(kExecLimitedBin, {"--empty-argv", "--", kExecLimitedBin});
  if (probe.nExit == 101) GTEST_SKIP() << "the kernel supplies a program name";
  ASSERT_EQ(probe.nExit, 100) << probe.err;

  PutModel();
  RunOptions options;
  options.cwd = dir.path();
  auto result = qvtest::RunProgram(kExecLimitedBin, {"--empty-argv", "--", kToolBin}, options);
  EXPECT_EQ(result.nExit, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: invalid option !!\n");
}

// "-rcfile" is looked for only at option positions that have a value
// after them; the last one wins; the scan also runs for an even count.
TEST_F(PrintconfTest, RcFileScan) {
  PutModel();
  Put("a.rc", RcText("A"));
  Put("b.rc", RcText("B"));

  // As the last argument it is no rc path: the default rc file is read.
  std::filesystem::rename(Abs(RcPath()), Abs("default.rc"));
  auto result = Run({"-rcfile"});
  EXPECT_EQ(result.nExit, 1);
  EXPECT_EQ(result.err, "Error: " + RcPath() + " :cannot open file !!\n");
  result = Run({"-md", "Thin", "-rcfile"});
  EXPECT_EQ(result.err, "Error: " + RcPath() + " :cannot open file !!\n");
  std::filesystem::rename(Abs("default.rc"), Abs(RcPath()));

  // The scan runs before the count is judged.
  result = Run({"-rcfile", "missing.rc", "-md"});
  EXPECT_EQ(result.nExit, 1);
  EXPECT_EQ(result.err, "Error: missing.rc :cannot open file !!\n");

  // The later of two pairs is read and rewritten.
  result = Run({"-rcfile", "a.rc", "-md", "Thin", "-rcfile", "b.rc"});
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(Get("a.rc"), RcText("A"));
  EXPECT_EQ(Get("b.rc"), RcText("B", {{"MediaType", "Thin"}}));
  EXPECT_EQ(Get(RcPath()), RcText("QV7000"));

  // At a value position it is a value: refused as MediaType's value, and
  // the default rc file was read (no "-pt" file is looked for).
  result = Run({"-md", "-rcfile", "-pt", "A4"});
  EXPECT_EQ(result.nExit, 2);
  EXPECT_EQ(result.err, "Error: -md -rcfile :invalid option !!\n");

  // Two pairs in a row: the second is read as the rc file, then refused as
  // a setting that no row has.
  Put("b.rc", "[B]\nCopies=7\n");
  result = Run({"-rcfile", "a.rc", "-rcfile", "b.rc"});
  EXPECT_EQ(result.nExit, 2);
  EXPECT_EQ(result.err, "Error: -rcfile b.rc :invalid option !!\n");
  EXPECT_EQ(Get("b.rc"), "[B]\nCopies=7\n");
  EXPECT_EQ(Get("a.rc"), RcText("A"));
  EXPECT_EQ(ListInf(), ModelFilesOnly());
}

// rc paths up to 1024 characters are used; a longer one is refused before
// anything is read.  The backup path "<rc path>.old" has the same limit.
TEST_F(PrintconfTest, PathLengthLimits) {
  PutModel();
  // A relative path of exactly `length` characters below the scratch directory.
  auto pathOfLength = [](size_t length) {
    std::string path;
    while (length - path.size() > 250) path += std::string(199, 'd') + "/";
    path += std::string(length - path.size(), 'f');
    return path;
  };

  std::string tooLong = pathOfLength(1025);
  Put(tooLong, RcText("L"));
  auto result = Run({"-rcfile", tooLong});
  EXPECT_EQ(result.nExit, 1);
  EXPECT_EQ(result.err, "Error: rc file path is longer than 1024 characters !!\n");
  EXPECT_EQ(Get(tooLong), RcText("L"));
  result = Run({"-rcfile", tooLong, "-rcfile", RcPath()});  // a later pair replaces it
  EXPECT_EQ(result.nExit, 2) << result.err;
  EXPECT_EQ(result.err, "Error: -rcfile " + RcPath() + " :invalid option !!\n");

  // 1024 characters are read, but the backup path would be too long.
  std::string longest = pathOfLength(1024);
  Put(longest, RcText("L"));
  result = Run({"-rcfile", longest, "-md", "Thin"});
  EXPECT_EQ(result.nExit, 1);
  EXPECT_EQ(result.err, "Error: backup file path is longer than 1024 characters !!\n");
  EXPECT_EQ(Get(longest), RcText("L"));
  result = Run({"-rcfile", longest, "-md", "Bogus"});
  EXPECT_EQ(result.err, "Error: -md Bogus :invalid option !!\n");

  // 1020 characters leave room for ".old".
  std::string fits = pathOfLength(1020);
  Put(fits, RcText("L"));
  result = Run({"-rcfile", fits, "-md", "Thin"});
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(Get(fits), RcText("L", {{"MediaType", "Thin"}}));
  EXPECT_FALSE(qvtest::FileExists(Abs(fits + ".old")));
}

}  // namespace
}  // namespace qvprintconf_test
