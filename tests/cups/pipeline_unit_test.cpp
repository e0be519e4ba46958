// The wrapper's print pipeline in process: when its programs cannot be
// started or its descriptors cannot be had, it fails with a message and
// every descriptor it opened is closed again.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "print_pipeline.h"

namespace {

// The descriptors open in this process.
std::set<int> OpenFds() {
  std::set<int> fds;
  DIR* pDir = opendir("/proc/self/fd");
  if (pDir == nullptr) return fds;
  while (const dirent* pEntry = readdir(pDir)) {
    if (pEntry->d_name[0] != '.') fds.insert(std::atoi(pEntry->d_name));
  }
  fds.erase(dirfd(pDir));
  closedir(pDir);
  return fds;
}

ChildCommand Command(std::vector<std::string> argv) {
  ChildCommand command;
  command.argv = std::move(argv);
  command.env = ChildEnvironment({});
  return command;
}

struct StartCase {
  const char* pszRenderer;
  const char* pszFilter;
  const char* pszError;
};

TEST(PrintPipeline, ProgramThatCannotStartFailsWithoutLeaks) {
  const StartCase cases[] = {
      {"/no/such/gs", "/bin/cat", "cannot start /no/such/gs: No such file or directory"},
      {"/bin/true", "/no/such/pwgfilter", "cannot start /no/such/pwgfilter: No such file or directory"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.pszError);
    const std::set<int> before = OpenFds();
    PipelineResult result;
    std::string error;
    EXPECT_EQ(RunPrintPipeline(Command({c.pszRenderer}), Command({c.pszFilter}), result, error), -1);
    EXPECT_EQ(error, c.pszError);
    EXPECT_EQ(OpenFds(), before);
  }
}

// With the descriptor limit set so that only n more descriptors can be
// opened, each of the pipes and the null device fails in turn.
TEST(PrintPipeline, DescriptorsThatCannotBeHadFailWithoutLeaks) {
  struct Case {
    int nFree;
    const char* pszError;
  };
  const Case cases[] = {
      {0, "cannot create a pipe: Too many open files"},
      {1, "cannot create a pipe: Too many open files"},
      {3, "cannot create a pipe: Too many open files"},
      {5, "cannot create a pipe: Too many open files"},
      {6, "cannot open /dev/null: Too many open files"},
  };
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nFree);
    const std::set<int> before = OpenFds();
    // The lowest limit that leaves exactly nFree descriptor numbers free.
    rlim_t nLimit = 0;
    for (int nFree = 0;; ++nLimit) {
      if (before.count(static_cast<int>(nLimit)) == 0) {
        if (nFree == c.nFree) break;
        ++nFree;
      }
    }
    rlimit limited = saved;
    limited.rlim_cur = nLimit;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limited), 0);
    PipelineResult result;
    std::string error;
    const int nResult = RunPrintPipeline(Command({"/bin/true"}), Command({"/bin/cat"}), result, error);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(nResult, -1);
    EXPECT_EQ(error, c.pszError);
    EXPECT_EQ(OpenFds(), before);
  }
}

}  // namespace
