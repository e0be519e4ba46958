// Installing: every file where the programs look for it, and the installed
// programs working together from there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "pwg_test_support.h"
#include "run_program.h"

namespace qvtest {
namespace {

// Kept in sorted order, because ExpectLayout compares the list with the sorted directory contents;
// capitals sort first, so ImagingArea and PaperDimension lead.
const std::string kModelFiles[] = {"ImagingArea", "PaperDimension", "paperinfij2", "qvsamplefunc", "qvsamplerc"};

// Runs cmake. A destdir that is not empty goes into the environment as DESTDIR, which an install
// puts in front of its absolute paths.
RunResult Cmake(const std::vector<std::string>& args, const std::string& destdir = {}) {
  RunOptions options;
  if (!destdir.empty()) options.env.push_back({"DESTDIR", destdir});
  return RunProgram(CMAKE_COMMAND_PATH, args, options);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  // A path that cannot be examined gives 0, which fails both the regular-file test and the
  // permission comparison in ExpectLayout.
  return stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Checks the programs in bindir and the sample model's files in infdir.
void ExpectLayout(const std::string& bindir, const std::string& infdir) {
  for (const char* pszProgram : {"pwgfilter", "qvpagestage", "qvprintconf", "pwginspect"}) {
    std::string path = bindir + "/" + pszProgram;
    EXPECT_TRUE(S_ISREG(ModeOf(path)) && access(path.c_str(), X_OK) == 0) << path;
  }
  // With an error code passed in, a missing link yields an empty path and a failed check instead
  // of an exception. The target is compared as stored: a bare name, so the link holds wherever the
  // directory is moved.
  std::error_code ec;
  EXPECT_EQ(std::filesystem::read_symlink(bindir + "/qvprintconf_sample", ec), "qvprintconf");
  for (const std::string& file : kModelFiles) {
    std::string path = infdir + "/" + file;
    EXPECT_EQ(ReadFile(path), ReadFile(SourceDir() + "/model/sample/" + file)) << path;
    // The mask drops the file type and keeps the permission, set-id and sticky bits. The rc file
    // alone is writable for everyone, since the configuration tool stores settings in it.
    EXPECT_EQ(ModeOf(path) & 07777, file == "qvsamplerc" ? 0666u : 0644u) << path;
  }
  // Comparing the whole listing also catches a file that does not belong there. Directory order is
  // unspecified, hence the sort.
  std::vector<std::string> installed;
  for (const auto& entry : std::filesystem::directory_iterator(infdir)) installed.push_back(entry.path().filename());
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(installed, std::vector<std::string>(std::begin(kModelFiles), std::end(kModelFiles)));
}

TEST(SampleInstall, DestdirHoldsEveryFileWhereTheProgramsLook) {
  TempDir dir;
  std::string stage = dir / "stage";
  RunResult install = Cmake({"--install", QV_BINARY_DIR, "--prefix", "/usr", "--component", "qvdriver"}, stage);
  ASSERT_EQ(install.nExit, 0) << install.out << install.err;
  // The model's files follow QV_ROOT_DIR and not the prefix, so below the stage they have a path
  // of their own beside /usr/bin.
  std::string infdir = stage + QV_ROOT_DIR + "/sample/bin/inf";
  ExpectLayout(stage + "/usr/bin", infdir);

  // Installing again keeps the settings a user has made.
  WriteFile(infdir + "/qvsamplerc", "[sample]\nPageSize=A5\n");
  install = Cmake({"--install", QV_BINARY_DIR, "--prefix", "/usr", "--component", "qvdriver"}, stage);
  ASSERT_EQ(install.nExit, 0) << install.err;
  EXPECT_NE(install.out.find("-- Keeping: " + infdir + "/qvsamplerc\n"), std::string::npos) << install.out;
  EXPECT_EQ(ReadFile(infdir + "/qvsamplerc"), "[sample]\nPageSize=A5\n");
}

// A build of the programs for a root in a scratch directory, installed
// there: the installed tool and filter find the model's files, the tool's
// setting reaches the filter, and the job decodes.
TEST(SampleInstall, InstalledProgramsWorkTogether) {
  TempDir dir;
  std::string root = dir / "root";
  std::string prefix = dir / "usr";
  // The root, the prefix and the CUPS directories all point into the scratch directory, so the
  // later install does not touch those of the system.
  RunResult step = Cmake({"-S", QV_SOURCE_DIR, "-B", dir / "build", "-DQV_BUILD_TESTS=OFF", "-DCMAKE_BUILD_TYPE=None",
                          "-DQV_ROOT_DIR=" + root, "-DCMAKE_INSTALL_PREFIX=" + prefix,
                          "-DQV_CUPS_FILTER_DIR=" + (dir / "cups-filter"), "-DQV_CUPS_PPD_DIR=" + (dir / "ppd")});
  ASSERT_EQ(step.nExit, 0) << step.err;
  // Everything the component installs, the spooler's filters and PPD
  // included, as the build lists it.
  step = Cmake({"--build", dir / "build", "-j2", "--target", "qvdriver_files"});
  ASSERT_EQ(step.nExit, 0) << step.out << step.err;
  // No DESTDIR this time: the programs must find the model's files at the very root they were
  // configured with.
  step = Cmake({"--install", dir / "build", "--component", "qvdriver"});
  ASSERT_EQ(step.nExit, 0) << step.out << step.err;
  std::string infdir = root + "/sample/bin/inf";
  ExpectLayout(prefix + "/bin", infdir);

  std::string tool = prefix + "/bin/qvprintconf_sample";
  RunResult usage = RunProgram(tool, {});
  EXPECT_EQ(usage.nExit, 0) << usage.err;
  EXPECT_TRUE(usage.out.starts_with("function list : " + infdir + "/qvsamplefunc\nresource file : " + infdir +
                                    "/qvsamplerc\n\nUsage on sample:\n" + tool + " <[option command] [setting]>...\n"))
      << usage.out;

  RunResult set = RunProgram(tool, {"-pt", "Qv3x5", "-corm", "Mono"});
  ASSERT_EQ(set.nExit, 0) << set.err;
  std::string rc = ReadFile(infdir + "/qvsamplerc");
  // The line feeds on both sides make this match a whole line, so a longer key or value cannot
  // pass for it.
  EXPECT_NE(rc.find("\nPageSize=Qv3x5\n"), std::string::npos) << rc;
  EXPECT_NE(rc.find("\nQVMonoColor=Mono\n"), std::string::npos) << rc;
  // Storing a setting must not narrow the mode, or other users could no longer change the file.
  EXPECT_EQ(ModeOf(infdir + "/qvsamplerc") & 07777, 0666u);

  // A 3 x 5 inch card: 900 x 1500 pixels, not turned, gray.
  std::vector<Image> doc = RenderSampleDocument(900, 1500, 300);
  RunOptions options;
  // The filter reads both pages from one stream, the second PPM image directly after the first.
  options.stdinData = PpmBytes(doc[0]) + PpmBytes(doc[1]);
  RunResult filter =
      RunProgram(prefix + "/bin/pwgfilter", {"-pi", infdir + "/paperinfij2", "-rc", infdir + "/qvsamplerc"}, options);
  ASSERT_EQ(filter.nExit, 0) << filter.err;
  EXPECT_NE(filter.out.find("@PJL SET PAPER=P3X5\n"), std::string::npos);
  EXPECT_NE(filter.out.find("@PJL SET RENDERMODE=GRAYSCALE\n"), std::string::npos);
  std::vector<CupsPage> cups = DecodeWithCups(filter.out);
  ASSERT_EQ(cups.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // 900 pixels at 300 dpi are 3 inches, or 216 points at 72 per inch; 1500 pixels are 5 inches,
    // or 360 points.
    EXPECT_EQ(cups[i].header.PageSize[0], 216u);
    EXPECT_EQ(cups[i].header.PageSize[1], 360u);
    EXPECT_TRUE(cups[i].image == ToGray(doc[i])) << "page " << i + 1;
  }

  WriteFile(dir / "job.prn", filter.out);
  RunResult inspected = RunProgram(prefix + "/bin/pwginspect", {dir / "job.prn"});
  EXPECT_EQ(inspected.nExit, 0) << inspected.err;
  EXPECT_TRUE(inspected.out.ends_with("\n2 pages; the job is complete.\n"));
}

}  // namespace
}  // namespace qvtest
