// Runs that change the same rc file at the same time: each one's change
// reaches the file, none fails because of another, a run killed at any
// moment leaves a whole file and the next run proceeds, and a lock held
// too long fails the run cleanly.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "printconf_fixture.h"
#include "unique_fd.h"

namespace qvprintconf_test {
namespace {

inline const std::string kShortLockToolBin = QVPRINTCONF_SHORTLOCK_BIN;

// One change per run: option, value, and the row and text it leaves in the file.
struct Change {
  const char* pszOption;
  const char* pszValue;
  const char* pszRow;
};
constexpr Change kChanges[] = {
    {"-md", "Glossy", "MediaType"},
    {"-pt", "Letter", "PageSize"},
    {"-inslot", "Tray1", "InputSlot"},
    {"-reso", "Fine", "QVResolution"},
    {"-copies", "7", "Copies"},
    {"-collate", "ON", "Collate"},
    {"-rev", "ON", "QVReverse"},
    {"-corm", "Mono", "QVMonoColor"},
    {"-cm", "Vivid", "QVColorMatching"},
    {"-bp", "ON", "QVEnhanceBlkPrt"},
    {"-improve", "QVLessPaperCurl", "QVImproveOutput"},
    {"-brit", "10", "Brightness"},
    {"-cont", "-5", "Contrast"},
    {"-red", "3", "RedKey"},
    {"-green", "4", "GreenKey"},
    {"-blue", "-2", "BlueKey"},
    {"-satu", "7", "Saturation"},
    {"-duplex", "DuplexNoTumble", "QVDuplex"},
    {"-sb", "ON", "QVSkipBlank"},
};

TEST_F(PrintconfTest, ConcurrentRunsKeepEveryChange) {
  std::map<std::string, std::string> all;
  for (const Change& change : kChanges) all[change.pszRow] = change.pszValue;
  for (int nRound = 0; nRound < 5; ++nRound) {
    SCOPED_TRACE(nRound);
    PutModel();
    std::vector<qvtest::RunResult> results(std::size(kChanges));
    std::vector<std::thread> runs;
    for (size_t k = 0; k < std::size(kChanges); ++k) {
      runs.emplace_back([&, k] { results[k] = Run({kChanges[k].pszOption, kChanges[k].pszValue}); });
    }
    for (std::thread& run : runs) run.join();
    for (size_t k = 0; k < results.size(); ++k) {
      EXPECT_EQ(results[k].nExit, 0) << kChanges[k].pszOption << ": " << results[k].err;
      EXPECT_EQ(results[k].err, "");
    }
    EXPECT_EQ(Get(RcPath()), RcText("QV7000", all));
    EXPECT_EQ(ListInf(), ModelFilesOnly());
  }
}

// Starts the tool as "qvprintconf_<model>" in dir with its output discarded.
pid_t StartQuietly(const std::string& bin, const std::string& dir, const std::string& argv0,
                   std::vector<std::string> args) {
  args.insert(args.begin(), argv0);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int nNull = open("/dev/null", O_RDWR);
    dup2(nNull, 1);
    dup2(nNull, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Runs killed at random moments of their read-change-write: the rc path
// always holds the old or the new file, whole, and the next run goes
// through at once and cleans up what the killed one left.
TEST_F(PrintconfTest, RunKilledAtAnyMomentLeavesAWholeFile) {
  PutModel();
  const std::string texts[2] = {RcText("QV7000", {{"MediaType", "Plain"}}),
                                RcText("QV7000", {{"MediaType", "Glossy"}})};
  const char* const apszValues[2] = {"Plain", "Glossy"};
  std::mt19937 random(13);
  int nKilled = 0;
  for (int n = 0; n < 60; ++n) {
    const pid_t pid = StartQuietly(kToolBin, dir.path(), "qvprintconf_" + model, {"-md", apszValues[n % 2]});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    kill(pid, SIGKILL);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    nKilled += WIFSIGNALED(nStatus);
    const std::string text = Get(RcPath());
    ASSERT_TRUE(text == texts[0] || text == texts[1]) << "after run " << n << ":\n" << text;

    const auto start = std::chrono::steady_clock::now();
    const qvtest::RunResult next = Run({"-md", apszValues[(n + 1) % 2]});
    ASSERT_EQ(next.nExit, 0) << next.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "waited for a dead run's lock";
    ASSERT_EQ(Get(RcPath()), texts[(n + 1) % 2]);
    ASSERT_EQ(ListInf(), ModelFilesOnly());
  }
  EXPECT_GT(nKilled, 0) << "no run was killed before it ended";
}

// Another run holds the lock: a run that changes settings gives up after
// the wait of its build (0.3 s here) and changes nothing, a run that only
// shows the settings does not wait, and once the lock is given back the
// next run proceeds.
TEST_F(PrintconfTest, LockHeldTooLongFailsTheRunAndChangesNothing) {
  PutModel();
  qvposix::UniqueFd holder(open(Abs(RcPath()).c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(holder.IsOpen());
  ASSERT_EQ(flock(holder.Get(), LOCK_EX), 0);

  qvtest::RunOptions options;
  options.argv0 = "qvprintconf_" + model;
  options.cwd = dir.path();
  qvtest::RunResult result = qvtest::RunProgram(kShortLockToolBin, {"-md", "Glossy"}, options);
  EXPECT_EQ(result.nExit, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: " + RcPath() + " :still locked by another run after 0.3 seconds !!\n");
  EXPECT_EQ(Get(RcPath()), RcText("QV7000"));
  EXPECT_EQ(ListInf(), ModelFilesOnly());

  // The installed wait is 10 s: a usage run that waited would fail.
  result = Run({});
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_NE(result.out.find("Usage on QV7000:"), std::string::npos);

  holder.Reset();
  result = qvtest::RunProgram(kShortLockToolBin, {"-md", "Glossy"}, options);
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(Get(RcPath()), RcText("QV7000", {{"MediaType", "Glossy"}}));
}

}  // namespace
}  // namespace qvprintconf_test
