// The wrapper's print pipeline in process: when its programs cannot be
// started or its descriptors cannot be had, it fails with a message and
// every descriptor it opened is closed again.  And Ghostscript, started as
// the wrapper and the printer application start it, writes its page images
// in large pieces.  A child started with a CPU time limit ends at it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "fd_io.h"
#include "job_programs.h"
#include "print_pipeline.h"
#include "run_program.h"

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

// One A4 page image at 300 dpi is 26 MB.  Through stdio's 4 KiB buffer
// for a pipe that is 6,400 writes; with the preloaded buffer about 100.
// The count is the kernel's (/proc/<pid>/io of the exited, not yet reaped
// Ghostscript).
TEST(GhostscriptOutput, PageImagesLeaveInLargeWrites) {
  if (*QV_STDBUF_LIBRARY == '\0') GTEST_SKIP() << "the build found no coreutils stdbuf library";
  qvtest::TempDir tmp;
  const std::string document = tmp.path() + "/page.ps";
  qvtest::WriteFile(document, "%!PS\n0.5 setgray 0 0 595 842 rectfill showpage\n");
  qvposix::Pipe pipe;
  ASSERT_EQ(qvposix::OpenPipe(pipe), 0);
  ChildCommand render;
  render.argv = GhostscriptCommand("gs", 2480, 3508, document);
  render.env = GhostscriptEnvironment(tmp.path());
  render.nStdout = pipe.writeEnd.Get();
  std::string error;
  const pid_t pid = StartChild(render, error);
  ASSERT_GT(pid, 0) << error;
  pipe.writeEnd.Reset();
  std::string pages;
  qvposix::ReadAll(pipe.readEnd.Get(), pages);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  long nWrites = -1;
  for (std::string name; io >> name;) {
    if (name == "syscw:") io >> nWrites;
  }
  EXPECT_EQ(WaitChild(pid), 0);
  EXPECT_EQ(pages.size(), 2480u * 3508 * 3 + pages.find("255\n") + 4);
  ASSERT_GE(nWrites, 0) << "no write count in /proc/" << pid << "/io";
  EXPECT_LE(nWrites, 2480 * 3508 * 3 / (kGhostscriptWriteSize / 2));
}

// A child that never stops ends at its CPU time limit (SIGXCPU, also when
// the starting process ignores the signal), and its exit status says so.
TEST(ChildProcess, ACpuTimeLimitEndsTheChild) {
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXCPU, &ignore, &before);
  ChildCommand command = Command({"/bin/sh", "-c", "while :; do :; done"});
  command.limits = {{RLIMIT_CPU, 1, 3}, {RLIMIT_CORE, 0, 0}};
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = StartChild(command, error);
  sigaction(SIGXCPU, &before, nullptr);
  ASSERT_GT(pid, 0) << error;
  const int nStatus = WaitChild(pid);
  EXPECT_EQ(128 + SIGXCPU, nStatus);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ("stopped at its CPU time limit (signal " + std::to_string(SIGXCPU) + ")", ExitStatusText(nStatus));
  EXPECT_EQ("status 3", ExitStatusText(3));
  EXPECT_EQ("killed by signal 9 (Killed)", ExitStatusText(128 + SIGKILL));

  // A limit the system refuses fails the start, and no child is left.
  command.limits = {{RLIMIT_CPU, 2, 1}};
  EXPECT_EQ(-1, StartChild(command, error));
  EXPECT_NE(std::string::npos, error.find("cannot limit /bin/sh")) << error;
  EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
}

}  // namespace
