// The job pipeline's programs in process: the one supervisor (starting,
// message lines as every front end gets them, cancel with its grace,
// output carried to a sink, reaping), and Ghostscript and the CPU time
// limit as both front ends start them.  Where a start fails, every
// descriptor opened for it is closed again and no child is left.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_supervisor.h"
#include "fd_io.h"
#include "job_programs.h"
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

ChildCommand Shell(const std::string& script) { return Command({"/bin/sh", "-c", script}); }

// A job context that records what it is told; canceled on demand.
class RecordingContext : public JobContext {
 public:
  bool isCanceled() const override { return bCancel; }
  void log(LogLevel level, const std::string& text) override { lines.emplace_back(level, text); }
  std::atomic<bool> bCancel{false};
  std::vector<std::pair<LogLevel, std::string>> lines;
};

// No child of this process is left (every one was reaped).
bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

struct StartCase {
  const char* pszRenderer;
  const char* pszFilter;
  const char* pszError;
};

TEST(ChildSupervisor, ProgramThatCannotStartFailsWithoutLeaks) {
  const StartCase cases[] = {
      {"/no/such/gs", "/bin/cat", "cannot start /no/such/gs: No such file or directory"},
      {"/bin/true", "/no/such/pwgfilter", "cannot start /no/such/pwgfilter: No such file or directory"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.pszError);
    const std::set<int> before = OpenFds();
    {
      RecordingContext context;
      ChildSupervisor supervisor(context);
      PrintPrograms programs;
      std::string error;
      const ChildCommand renderer = Command({c.pszRenderer});
      EXPECT_FALSE(
          StartPrintPrograms(supervisor, &renderer, Command({c.pszFilter}), -1, "gs", "", nullptr, programs, error));
      EXPECT_EQ(error, c.pszError);
    }
    EXPECT_EQ(OpenFds(), before);
    EXPECT_TRUE(NoChildLeft());
  }
}

// With the descriptor limit set so that only n more descriptors can be
// opened, the pipes and the null device fail in turn.
TEST(ChildSupervisor, DescriptorsThatCannotBeHadFailWithoutLeaks) {
  struct Case {
    int nFree;
    const char* pszError;
  };
  const Case cases[] = {
      {0, "cannot create a pipe: Too many open files"},  // the page pipe
      {1, "cannot create a pipe: Too many open files"},
      {2, "cannot open /dev/null: Too many open files"},
      {3, "cannot create a pipe: Too many open files"},  // the filter's messages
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
    std::string error;
    bool bStarted = true;
    {
      RecordingContext context;
      ChildSupervisor supervisor(context);
      PrintPrograms programs;
      const ChildCommand renderer = Command({"/bin/true"});
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limited), 0);
      bStarted =
          StartPrintPrograms(supervisor, &renderer, Command({"/bin/cat"}), -1, "gs", "", nullptr, programs, error);
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    }
    EXPECT_FALSE(bStarted);
    EXPECT_EQ(error, c.pszError);
    EXPECT_EQ(OpenFds(), before);
    EXPECT_TRUE(NoChildLeft());
  }
}

// What each source's lines become, for every front end alike: control
// characters blanked, blank lines dropped, a last line without a line feed
// kept, a line without end longer than 4096 bytes passed on in pieces, and
// only the print filter's own kinds taken at their word.  Ghostscript's
// page count is kept, not logged; its first damage report is kept.
TEST(ChildSupervisor, MessageLinesAreCleanedAndClassifiedAlike) {
  using Lines = std::vector<std::pair<LogLevel, std::string>>;
  const std::string longLine(5000, 'x');
  struct Case {
    const char* pszName;
    MessageSource source;
    const char* pszLabel;
    std::string script;
    Lines expected;
  };
  const Case cases[] = {
      {"filter kinds",
       MessageSource::kPrintFilter,
       "",
       "printf 'ERROR: no paper\nWARNING: low ink\nINFO: page 1\nDEBUG: x\nplain text\n\n   \n' >&2",
       {{LogLevel::kError, "no paper"},
        {LogLevel::kWarn, "low ink"},
        {LogLevel::kInfo, "page 1"},
        {LogLevel::kDebug, "x"},
        {LogLevel::kError, "plain text"}}},
      {"control characters and a last line without end",
       MessageSource::kPrintFilter,
       "pwgfilter",
       "printf 'INFO: a\033[2Jb\r\tc\nERROR: cut' >&2",
       {{LogLevel::kInfo, "pwgfilter: a [2Jb 	c"}, {LogLevel::kError, "pwgfilter: cut"}}},
      {"a document cannot raise Ghostscript's lines",
       MessageSource::kGhostscript,
       "gs",
       "printf 'ERROR: forged\n**** Error: xref broken\n**** Error: later\nQV-PAGE-COUNT 3\n' >&2",
       {{LogLevel::kDebug, "gs: ERROR: forged"},
        {LogLevel::kDebug, "gs: **** Error: xref broken"},
        {LogLevel::kDebug, "gs: **** Error: later"}}},
      {"the tool only refuses",
       MessageSource::kConfigTool,
       "",
       "printf 'INFO: bad value\n' >&2",
       {{LogLevel::kError, "INFO: bad value"}}},
      {"a line without end in pieces",
       MessageSource::kGhostscript,
       "",
       "head -c 5000 /dev/zero | tr '\\000' x >&2",
       {{LogLevel::kDebug, longLine}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    RecordingContext context;
    ChildSupervisor supervisor(context);
    std::string error;
    const int nChild = supervisor.Start(Shell(c.script), c.source, c.pszLabel, error);
    ASSERT_GE(nChild, 0) << error;
    supervisor.Supervise();
    EXPECT_EQ(supervisor.Outcome(nChild).nStatus, 0);
    if (c.source == MessageSource::kGhostscript && c.script.find("PAGE-COUNT") != std::string::npos) {
      EXPECT_EQ(supervisor.Outcome(nChild).nPages, 3);
      EXPECT_EQ(supervisor.Outcome(nChild).damage, "xref broken");
    }
    if (c.source == MessageSource::kGhostscript && c.script.find("head") != std::string::npos) {
      // The pieces are cut where the reads end: together they are the line.
      std::string joined;
      for (const auto& [level, text] : context.lines) {
        EXPECT_EQ(level, LogLevel::kDebug);
        EXPECT_LE(text.size(), 2 * kMaxMessageLine);
        joined += text;
      }
      EXPECT_EQ(joined, longLine);
      continue;
    }
    EXPECT_EQ(context.lines, c.expected);
  }
}

// The last error line of the print filter is kept for the job's message,
// and the error lines are counted.
TEST(ChildSupervisor, KeepsTheFilterErrors) {
  RecordingContext context;
  ChildSupervisor supervisor(context);
  std::string error;
  const int nChild = supervisor.Start(Shell("printf 'ERROR: first\nINFO: x\nERROR:   paper jam  \n' >&2; exit 3"),
                                      MessageSource::kPrintFilter, "", error);
  ASSERT_GE(nChild, 0) << error;
  supervisor.Supervise();
  EXPECT_EQ(supervisor.Outcome(nChild).nStatus, 3);
  EXPECT_EQ(supervisor.Outcome(nChild).nErrorLines, 2);
  EXPECT_EQ(supervisor.Outcome(nChild).lastError, "paper jam");
  EXPECT_FALSE(supervisor.Canceled());
}

// A cancel sends SIGTERM; a program that ignores it is killed once the
// grace period is over, one that obeys ends by it.
TEST(ChildSupervisor, CancelStopsThenKillsAfterTheGrace) {
  struct Case {
    const char* pszName;
    const char* pszScript;
    int nStatus;
  };
  const Case cases[] = {
      {"ignores SIGTERM", "trap '' TERM; echo up >&2; while :; do sleep 0.05; done", 128 + SIGKILL},
      {"obeys SIGTERM", "echo up >&2; exec sleep 30", 128 + SIGTERM},
  };
  constexpr auto kGrace = std::chrono::milliseconds(400);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    RecordingContext context;
    ChildSupervisor supervisor(context, kGrace);
    std::string error;
    const int nChild = supervisor.Start(Shell(c.pszScript), MessageSource::kGhostscript, "", error);
    ASSERT_GE(nChild, 0) << error;
    // Canceled once the shell has had time to set its trap.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    context.bCancel = true;
    const auto start = std::chrono::steady_clock::now();
    supervisor.Supervise();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(supervisor.Canceled());
    EXPECT_EQ(supervisor.Outcome(nChild).nStatus, c.nStatus);
    if (c.nStatus == 128 + SIGKILL) {
      EXPECT_GE(elapsed, kGrace);
    } else {
      EXPECT_LT(elapsed, kGrace);
    }
    EXPECT_LT(elapsed, std::chrono::seconds(20));
  }
  EXPECT_TRUE(NoChildLeft());
}

// Collects the output; fails from the nth write on when told to.
class CollectingSink : public OutputSink {
 public:
  explicit CollectingSink(int nFailAt = -1) : m_nFailAt(nFailAt) {}
  bool Write(const char* pData, size_t nLength, std::string& error) override {
    if (m_nFailAt >= 0 && m_nWrites++ >= m_nFailAt) {
      error = "the printer went away";
      return false;
    }
    bytes.append(pData, nLength);
    return true;
  }
  bool Flush(std::string&) override {
    bFlushed = true;
    return true;
  }
  std::string bytes;
  bool bFlushed = false;

 private:
  int m_nFailAt;
  int m_nWrites = 0;
};

// The filter's output reaches the sink whole and is flushed; a sink that
// fails stops the programs, and the rest is read and dropped.
TEST(ChildSupervisor, CarriesTheOutputToTheSink) {
  struct Case {
    const char* pszName;
    const char* pszFilter;
    int nFailAt;
    const char* pszOutputError;
  };
  const Case cases[] = {
      {"whole", "cat", -1, ""},
      {"sink fails", "cat; exec sleep 30", 0, "the printer went away"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    RecordingContext context;
    ChildSupervisor supervisor(context);
    PrintPrograms programs;
    qvposix::Pipe output;
    ASSERT_EQ(qvposix::OpenPipe(output), 0);
    std::string error;
    const ChildCommand renderer = Shell("head -c 1000000 /dev/zero");
    ASSERT_TRUE(StartPrintPrograms(supervisor, &renderer, Shell(c.pszFilter), output.writeEnd.Get(), "gs", "pwgfilter",
                                   nullptr, programs, error))
        << error;
    output.writeEnd.Reset();
    CollectingSink sink(c.nFailAt);
    supervisor.CarryOutput(std::move(output.readEnd), sink);
    const auto start = std::chrono::steady_clock::now();
    supervisor.Supervise();
    EXPECT_EQ(supervisor.OutputError(), c.pszOutputError);
    EXPECT_FALSE(supervisor.Canceled());
    if (c.nFailAt < 0) {
      EXPECT_EQ(supervisor.Outcome(programs.nRenderer).nStatus, 0);
      EXPECT_EQ(sink.bytes, std::string(1000000, '\0'));
      EXPECT_TRUE(sink.bFlushed);
      EXPECT_EQ(supervisor.Outcome(programs.nFilter).nStatus, 0);
    } else {
      EXPECT_TRUE(sink.bytes.empty());
      EXPECT_EQ(supervisor.Outcome(programs.nFilter).nStatus, 128 + SIGTERM);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
  }
}

// A print filter that ends before it reads its input: the pages written to
// it are refused, and the supervisor still ends with its status.
TEST(ChildSupervisor, FilterThatExitsBeforeReadingItsInput) {
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  RecordingContext context;
  ChildSupervisor supervisor(context);
  PrintPrograms programs;
  qvposix::UniqueFd feed;
  std::string error;
  ASSERT_TRUE(StartPrintPrograms(supervisor, nullptr, Shell("echo 'ERROR: no input wanted' >&2"), -1, "gs", "pwgfilter",
                                 &feed, programs, error))
      << error;
  EXPECT_EQ(programs.nRenderer, -1);
  std::thread pump([&] { supervisor.Supervise(); });
  const std::string page(4 << 20, 'p');
  const bool bWritten = qvposix::WriteAll(feed.Get(), page);
  feed.Reset();
  pump.join();
  sigaction(SIGPIPE, &before, nullptr);
  EXPECT_FALSE(bWritten);
  EXPECT_EQ(supervisor.Outcome(programs.nFilter).nStatus, 0);
  EXPECT_EQ(supervisor.Outcome(programs.nFilter).lastError, "no input wanted");
  const std::vector<std::pair<LogLevel, std::string>> expected = {{LogLevel::kError, "pwgfilter: no input wanted"}};
  EXPECT_EQ(context.lines, expected);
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
  struct sigaction ignore {
  }, before{};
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
