// The rewrite of the rc file: its exact content, its mode, the backup, and
// that every failure leaves the old file complete at the rc path with no
// backup or temporary file beside it.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "printconf_fixture.h"

namespace qvprintconf_test {
namespace {

using qvtest::RunOptions;

// Header and rows of the old file are carried over as loaded: its printer
// name, values of rows no pair names (even out of range), defaults for the
// rows it lacks; comments, unknown entries and its line order are not.
TEST_F(PrintconfTest, RewriteWritesTheWholeTableInOrder) {
  PutModel(kFuncFile,
           "# kept by hand\n"
           "\n"
           "[ Office 2 ]\n"
           "Language = canada\n"
           "Copies=500\n"
           "Unknown=1\n"
           "QVSkipBlank=ON\n"
           "PageSize=Letter\n"
           "MediaType=PostCard\n"
           "Saturation=-3\n");
  auto result = Run({"-md", "Glossy", "-brit", "7"});
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Get(RcPath()), RcText("Office2", {{"MediaType", "Glossy"},
                                              {"PageSize", "Letter"},
                                              {"Copies", "500"},
                                              {"Brightness", "7"},
                                              {"Saturation", "-3"},
                                              {"QVSkipBlank", "ON"},
                                              {"Language", "canada"}}));
  EXPECT_EQ(ListInf(), ModelFilesOnly());
}

// A "-rcfile" pair alone rewrites the named file; as the last of several
// pairs it names the file that takes the settings.
TEST_F(PrintconfTest, RcFilePairNamesTheFileToRewrite) {
  PutModel();
  Put("conf/printer.rc", "[Other]\r\nCopies = 4\nMediaType=Thin\n");
  auto result = Run({"-rcfile", "conf/printer.rc"});
  EXPECT_EQ(result.nExit, 0) << result.err;
  // Whatever follows the header's "]", a carriage return included, is dropped.
  EXPECT_EQ(Get("conf/printer.rc"), RcText("Other", {{"Copies", "4"}, {"MediaType", "Thin"}}));

  result = Run({"-md", "Glossy", "-copies", "9", "-rcfile", Abs("conf/printer.rc")});
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(Get("conf/printer.rc"), RcText("Other", {{"Copies", "9"}, {"MediaType", "Glossy"}}));
  EXPECT_EQ(Get(RcPath()), RcText("QV7000"));
  EXPECT_EQ(ModeOf(Abs("conf/printer.rc")), 0666u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Abs("conf")))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"printer.rc"});
}

TEST_F(PrintconfTest, RewrittenFileHasModeSixSixSixWhateverTheUmask) {
  for (mode_t nUmask : {0000, 0022, 0077, 0777}) {
    SCOPED_TRACE(nUmask);
    PutModel();
    chmod(Abs(RcPath()).c_str(), 0600);
    RunOptions options;
    options.umaskValue = nUmask;
    auto result = Run({"-copies", "3"}, options);
    EXPECT_EQ(result.nExit, 0) << result.err;
    EXPECT_EQ(ModeOf(Abs(RcPath())), 0666u);
    EXPECT_EQ(Get(RcPath()), RcText("QV7000", {{"Copies", "3"}}));
  }
}

// A file already at the backup path is replaced and then removed; a
// symbolic link there is removed without touching what it points to.
TEST_F(PrintconfTest, EarlierBackupIsReplacedAndRemoved) {
  PutModel();
  Put(RcPath() + ".old", "stale backup\n");
  auto result = Run({"-md", "Thin"});
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(ListInf(), ModelFilesOnly());

  Put("victim", "not to be touched\n");
  ASSERT_EQ(symlink(Abs("victim").c_str(), Abs(RcPath() + ".old").c_str()), 0);
  result = Run({"-md", "Glossy"});
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(ListInf(), ModelFilesOnly());
  EXPECT_EQ(Get("victim"), "not to be touched\n");
  EXPECT_EQ(Get(RcPath()), RcText("QV7000", {{"MediaType", "Glossy"}}));
}

// A backup that cannot be made ends the run before anything is written.
TEST_F(PrintconfTest, BackupThatCannotBeMadeLeavesTheRcFile) {
  PutModel();
  std::filesystem::create_directories(Abs(RcPath() + ".old/keep"));
  auto result = Run({"-md", "Thin"});
  EXPECT_EQ(result.nExit, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: " + RcPath() + ".old :cannot open file !!\n");
  EXPECT_EQ(Get(RcPath()), RcText("QV7000"));
  std::vector<std::string> expected = ModelFilesOnly();
  expected.push_back("qvQV7000rc.old");
  EXPECT_EQ(ListInf(), expected);
}

// The tool runs as a user who may read the model's files but not write in
// their directory: as root it drops to "nobody" through the helper.
TEST_F(PrintconfTest, UnwritableDirectoryLeavesTheRcFile) {
  PutModel();
  std::vector<std::string> userOptions;
  if (geteuid() == 0) {
    const passwd* pw = getpwnam("nobody");
    if (pw == nullptr) GTEST_SKIP() << "no user nobody to drop to";
    userOptions = {"--user", std::to_string(pw->pw_uid)};
    chmod(dir.path().c_str(), 0755);
  }
  ASSERT_EQ(chmod(Abs(InfDir()).c_str(), 0555), 0);

  std::vector<std::string> probe = userOptions;
  probe.insert(probe.end(), {"--", "/usr/bin/touch", "touch", Abs(InfDir() + "/probe")});
  if (qvtest::RunProgram(kExecLimitedBin, probe).nExit == 0)
    GTEST_SKIP() << "the directory stays writable for this user";

  std::vector<std::string> args = userOptions;
  args.insert(args.end(), {"--", kToolBin, "qvprintconf_" + model, "-md", "Thin"});
  RunOptions options;
  options.cwd = dir.path();
  auto result = qvtest::RunProgram(kExecLimitedBin, args, options);
  EXPECT_EQ(result.nExit, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: " + RcPath() + ".old :cannot open file !!\n");
  EXPECT_EQ(Get(RcPath()), RcText("QV7000"));
  EXPECT_EQ(ListInf(), ModelFilesOnly());
}

// An rc file that belongs to another user and that this user may only
// read, in a directory this user may write: the system may refuse a second
// link to it, and the backup is then a copy.  Needs root to set up.
TEST_F(PrintconfTest, RcFileOfAnotherUserIsRewritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the files to another user";
  const passwd* pw = getpwnam("nobody");
  if (pw == nullptr) GTEST_SKIP() << "no user nobody to drop to";
  PutModel();
  Put(RcPath() + ".old", "stale backup\n");
  chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(chmod(Abs(InfDir()).c_str(), 0777), 0);
  ASSERT_EQ(chmod(Abs(RcPath()).c_str(), 0644), 0);

  RunOptions options;
  options.cwd = dir.path();
  auto result = qvtest::RunProgram(
      kExecLimitedBin, {"--user", std::to_string(pw->pw_uid), "--", kToolBin, "qvprintconf_" + model, "-md", "Thin"},
      options);
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Get(RcPath()), RcText("QV7000", {{"MediaType", "Thin"}}));
  EXPECT_EQ(ModeOf(Abs(RcPath())), 0666u);
  EXPECT_EQ(ListInf(), ModelFilesOnly());
}

// A write that fails part-way (here: beyond a file size limit, as on a
// full disk) leaves the old file complete, and no backup or temporary file.
TEST_F(PrintconfTest, FailedWriteKeepsTheOldFile) {
  const std::string old = "# old settings, longer than the limit below\n" + RcText("QV7000");
  for (int nLimit : {0, 1, 64, 300}) {
    SCOPED_TRACE(nLimit);
    PutModel(kFuncFile, old);
    RunOptions options;
    options.cwd = dir.path();
    auto result = qvtest::RunProgram(
        kExecLimitedBin, {"--fsize", std::to_string(nLimit), "--", kToolBin, "qvprintconf_" + model, "-md", "Thin"},
        options);
    EXPECT_EQ(result.nExit, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: " + RcPath() + " :cannot open file !!\n");
    EXPECT_EQ(Get(RcPath()), old);
    EXPECT_EQ(ListInf(), ModelFilesOnly());
  }

  // The same limit with room for the whole file lets the rewrite through.
  PutModel(kFuncFile, old);
  RunOptions options;
  options.cwd = dir.path();
  auto result = qvtest::RunProgram(kExecLimitedBin,
                                   {"--fsize", "4096", "--", kToolBin, "qvprintconf_" + model, "-md", "Thin"}, options);
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(Get(RcPath()), RcText("QV7000", {{"MediaType", "Thin"}}));
  EXPECT_EQ(ListInf(), ModelFilesOnly());
}

}  // namespace
}  // namespace qvprintconf_test
