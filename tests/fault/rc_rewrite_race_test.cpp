// The configuration tool rewrites the rc file over and over, switching
// between two sets of settings that differ in rows at the start, the
// middle and the end of the file, while print jobs read it.  No job may
// fail to open the rc file or see a mixture: every job's output is exactly
// the output of one of the two settings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "fault_support.h"

namespace faulttest {
namespace {

const std::string kToolBin = QVPRINTCONF_TESTROOT_BIN;
constexpr int kJobs = 150;

const std::string kFuncFile =
    "[SelectionItem]\n"
    "MediaType={Plain,Glossy}\n"
    "PageSize={A3}\n"
    "Copies={\"1~9\"}\n"
    "QVMonoColor={Auto,Mono}\n"
    "QVDuplex={None,DuplexNoTumble}\n";

// The two settings, as tool options.
const std::vector<std::string> kSettings[2] = {
    {"-md", "Plain", "-copies", "1", "-corm", "Auto", "-duplex", "None", "-sb", "OFF"},
    {"-md", "Glossy", "-copies", "2", "-corm", "Mono", "-duplex", "DuplexNoTumble", "-sb", "ON"},
};

TEST(RcRewriteRaceTest, JobsReadWhileTheToolRewrites) {
  JobFiles job(6, 4, {});
  const std::string inf = job.Path("qvroot/race/bin/inf");
  std::filesystem::create_directories(inf);
  qvtest::WriteFile(inf + "/qvracefunc", kFuncFile);
  qvtest::WriteFile(inf + "/qvracerc", "[race]\nPageSize=A3\n");
  const std::string rcPath = inf + "/qvracerc";

  qvtest::RunOptions toolOptions;
  toolOptions.argv0 = "qvprintconf_race";
  toolOptions.cwd = job.Path("");
  std::vector<std::string> jobArgs = {"-pi", job.Path("paperinfij2"), "-rc", rcPath};
  const std::string input = PatternPpm(6, 4, 1) + PpmHeader(6, 4) + std::string(6 * 4 * 3, '\xff');

  // The output of each setting, from a quiet rc file.
  std::string expected[2];
  for (int s = 0; s < 2; ++s) {
    qvtest::RunResult tool = qvtest::RunProgram(kToolBin, kSettings[s], toolOptions);
    ASSERT_EQ(tool.nExit, 0) << tool.err;
    qvtest::RunOptions options;
    options.stdinData = input;
    options.env = job.JobEnv();
    qvtest::RunResult r = qvtest::RunProgram(kFilterBin, jobArgs, options);
    ASSERT_EQ(r.nExit, 0);
    expected[s] = r.out;
  }
  ASSERT_NE(expected[0], expected[1]);

  // The rewriting loop runs in a child process until its stop pipe closes;
  // it ends with 0 after the count of its rewrites, or 1 when one failed.
  int stopPipe[2], countPipe[2];
  ASSERT_EQ(pipe(stopPipe), 0);
  ASSERT_EQ(pipe(countPipe), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(stopPipe[1]);
    close(countPipe[0]);
    fcntl(stopPipe[0], F_SETFL, O_NONBLOCK);
    long nRewrites = 0;
    char c;
    while (read(stopPipe[0], &c, 1) < 0) {
      qvtest::RunResult tool = qvtest::RunProgram(kToolBin, kSettings[nRewrites % 2], toolOptions);
      if (tool.nExit != 0) _exit(1);
      ++nRewrites;
    }
    if (write(countPipe[1], &nRewrites, sizeof nRewrites) != sizeof nRewrites) _exit(1);
    _exit(0);
  }
  close(stopPipe[0]);
  close(countPipe[1]);

  int anSeen[2] = {0, 0};
  for (int n = 0; n < kJobs; ++n) {
    qvtest::RunOptions options;
    options.stdinData = input;
    options.env = job.JobEnv();
    qvtest::RunResult r = qvtest::RunProgram(kFilterBin, jobArgs, options);
    ASSERT_EQ(r.nExit, 0) << "job " << n << ": " << r.err;
    ASSERT_EQ(r.err, kInfo) << "job " << n;
    if (r.out == expected[0])
      ++anSeen[0];
    else if (r.out == expected[1])
      ++anSeen[1];
    else
      ADD_FAILURE() << "job " << n << " saw neither setting";
  }

  close(stopPipe[1]);
  long nRewrites = 0;
  ssize_t nRead = read(countPipe[0], &nRewrites, sizeof nRewrites);
  close(countPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a rewrite failed";
  EXPECT_EQ(nRead, static_cast<ssize_t>(sizeof nRewrites));
  EXPECT_GT(nRewrites, 0);
  std::cout << "rc race: " << kJobs << " jobs (" << anSeen[0] << " first setting, " << anSeen[1] << " second) during "
            << nRewrites << " rewrites\n";
  // No backup or temporary file of the tool is left beside the rc file.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(inf)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"qvracefunc", "qvracerc"}));
  EXPECT_TRUE(job.TmpEntries().empty());
}

}  // namespace
}  // namespace faulttest
