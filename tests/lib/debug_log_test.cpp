// The debug log, built with its file in the build tree.  Every case runs
// in a child process, because a process opens the log only once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qvfiletool.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The directory is emptied before and after every test, so that no log, link or foreign file from
// one case reaches the next.
class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(DEBUG_LOG_DIR);
    std::filesystem::create_directories(DEBUG_LOG_DIR);
  }
  void TearDown() override { std::filesystem::remove_all(DEBUG_LOG_DIR); }
  const std::string dir = DEBUG_LOG_DIR;
  const std::string log = QV_DEBUG_LOG_PATH;
};

// DebugLog returns the number of characters written: 8 for "first 1" and its line feed, 7 for
// "second" and its own. The child reports a wrong count as exit code 2.
TEST_F(DebugLogTest, AppendsInOrderToAPrivateFile) {
  EXPECT_EXIT(
      {
        int n1 = DebugLog("first %d\n", 1);
        int n2 = DebugLog("%s", "second\n");
        _exit(n1 == 8 && n2 == 7 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(Slurp(log), "first 1\nsecond\n");
  struct stat st;
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  // Only the owner may read or write the log.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A later process appends behind what is there.
  EXPECT_EXIT({ _exit(DebugLog("third\n") == 6 ? 0 : 2); }, testing::ExitedWithCode(0), "");
  EXPECT_EQ(Slurp(log), "first 1\nsecond\nthird\n");
}

// DebugLog must end the process itself with code 1; if it returned, the child would leave with 0
// and the test would fail.
TEST_F(DebugLogTest, PlantedLinkIsNotFollowed) {
  std::string target = dir + "/victim";
  std::ofstream(target) << "keep";
  ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
  std::string out = dir + "/stdout";
  EXPECT_EXIT(
      {
        if (!freopen(out.c_str(), "w", stdout)) _exit(3);
        DebugLog("x\n");
        _exit(0);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(Slurp(out), "\n!!! log file open error.!!! [" + log + "]\n");
  EXPECT_EQ(Slurp(target), "keep");
}

// Root may write to any file whatever its mode, so the refusal has to come from looking at the
// owner.
TEST_F(DebugLogTest, AnotherUsersFileIsNotWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  std::ofstream(log) << "theirs";
  ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
  EXPECT_EXIT(
      {
        if (!freopen("/dev/null", "w", stdout)) _exit(3);
        DebugLog("x\n");
        _exit(0);
      },
      testing::ExitedWithCode(1), "");
  // The old content must survive, neither cut to nothing nor added to.
  EXPECT_EQ(Slurp(log), "theirs");
}

}  // namespace
