// The shared POSIX helpers: descriptors are closed exactly once by their
// owner, whole transfers survive short and interrupted calls, a stop check
// ends them, and a copy never leaves a partial file or follows a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fd_io.h"
#include "run_program.h"
#include "unique_fd.h"

namespace {

using qvposix::CopyResult;
using qvposix::Pipe;
using qvposix::UniqueFd;

bool IsOpenFd(int nFd) { return fcntl(nFd, F_GETFD) != -1; }

// A pattern that shows a lost, doubled or reordered block.
std::string Pattern(size_t nLength) {
  std::string text(nLength, '\0');
  for (size_t i = 0; i < nLength; ++i) text[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
  return text;
}

void OnAlarm(int) {}

// SIGALRM every 200 µs with a handler that does not restart calls, so that
// blocking reads and writes return early or fail with EINTR.
class AlarmStorm {
 public:
  AlarmStorm() {
    struct sigaction action {};
    action.sa_handler = OnAlarm;
    sigaction(SIGALRM, &action, &m_old);
    itimerval timer{{0, 200}, {0, 200}};
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  ~AlarmStorm() {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &m_old, nullptr);
  }

 private:
  struct sigaction m_old {};
};

// Runs fn in a thread that never takes SIGALRM.
std::thread QuietThread(std::function<void()> fn) {
  sigset_t alarm, old;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, &old);
  std::thread thread(std::move(fn));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
}

TEST(UniqueFdTest, ClosesOnceAndMovesOwnership) {
  Pipe pipe;
  ASSERT_EQ(qvposix::OpenPipe(pipe), 0);
  const int nRead = pipe.readEnd.Get(), nWrite = pipe.writeEnd.Get();
  EXPECT_TRUE(fcntl(nRead, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(nWrite, F_GETFD) & FD_CLOEXEC);
  {
    UniqueFd moved(std::move(pipe.readEnd));
    EXPECT_FALSE(pipe.readEnd.IsOpen());
    EXPECT_EQ(moved.Get(), nRead);
    UniqueFd other;
    other = std::move(moved);
    EXPECT_TRUE(IsOpenFd(nRead));
  }
  EXPECT_FALSE(IsOpenFd(nRead));

  // Close reports a second close as an error instead of closing a
  // descriptor that may have been handed out again.
  EXPECT_TRUE(pipe.writeEnd.Close());
  EXPECT_FALSE(IsOpenFd(nWrite));
  errno = 0;
  EXPECT_FALSE(pipe.writeEnd.Close());
  EXPECT_EQ(errno, EBADF);

  const int nKept = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(nKept, 0);
  {
    UniqueFd released(nKept);
    EXPECT_EQ(released.Release(), nKept);
  }
  EXPECT_TRUE(IsOpenFd(nKept));
  UniqueFd reset(nKept);
  reset.Reset(nKept);  // taking the same descriptor again keeps it open
  EXPECT_TRUE(IsOpenFd(nKept));
}

// 8 MiB through a pipe while signals interrupt both sides: nothing lost,
// nothing doubled.
TEST(WholeTransferTest, SurvivesShortAndInterruptedCalls) {
  const std::string data = Pattern(8 << 20);
  Pipe pipe;
  ASSERT_EQ(qvposix::OpenPipe(pipe), 0);
  std::string received;
  bool bReadOk = false;
  int nWriteFd = pipe.writeEnd.Release();
  std::thread writer = QuietThread([&] {
    // The writer is quiet; the reader below takes the signals.
    EXPECT_TRUE(qvposix::WriteAll(nWriteFd, data));
    close(nWriteFd);
  });
  {
    AlarmStorm storm;
    bReadOk = qvposix::ReadAll(pipe.readEnd.Get(), received);
  }
  writer.join();
  EXPECT_TRUE(bReadOk);
  EXPECT_TRUE(received == data) << received.size() << " bytes received of " << data.size();

  // And the other way round: the writer takes the signals.
  Pipe back;
  ASSERT_EQ(qvposix::OpenPipe(back), 0);
  std::vector<uint8_t> bytes;
  int nReadFd = back.readEnd.Release();
  std::thread reader = QuietThread([&] {
    EXPECT_TRUE(qvposix::ReadAll(nReadFd, bytes));
    close(nReadFd);
  });
  {
    AlarmStorm storm;
    EXPECT_TRUE(qvposix::WriteAll(back.writeEnd.Get(), data));
  }
  back.writeEnd.Reset();
  reader.join();
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == data);
}

bool g_bStop = false;
bool StopWhenAsked() { return g_bStop; }

// A stop check ends a write that blocks on a full pipe and a read that
// waits for input; without one they would wait for ever.
TEST(WholeTransferTest, StopCheckEndsABlockedTransfer) {
  Pipe pipe;
  ASSERT_EQ(qvposix::OpenPipe(pipe), 0);
  g_bStop = false;
  std::thread stopper = QuietThread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_bStop = true;
  });
  {
    AlarmStorm storm;
    errno = 0;
    EXPECT_FALSE(qvposix::WriteAll(pipe.writeEnd.Get(), Pattern(4 << 20), StopWhenAsked));
    EXPECT_EQ(errno, EINTR);
    std::string text;
    EXPECT_FALSE(qvposix::ReadAll(pipe.readEnd.Get(), text, StopWhenAsked));
    EXPECT_EQ(errno, EINTR);
  }
  stopper.join();

  errno = 0;
  std::string text;
  EXPECT_FALSE(qvposix::ReadAll(-1, text));
  EXPECT_EQ(errno, EBADF);
}

TEST(CopyToNewFileTest, CopiesOrLeavesNothing) {
  qvtest::TempDir dir;
  const std::string source = dir / "source", copy = dir / "copy";
  const std::string data = Pattern(200000);
  ASSERT_TRUE(qvposix::WriteWholeFile(source.c_str(), data, 0644));
  UniqueFd in(open(source.c_str(), O_RDONLY));
  const mode_t nOldMask = umask(022);
  EXPECT_EQ(qvposix::CopyToNewFile(in.Get(), copy.c_str(), 0666), CopyResult::kCopied);
  umask(nOldMask);
  EXPECT_EQ(qvtest::ReadFile(copy), data);
  struct stat info {};
  ASSERT_EQ(stat(copy.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  // An existing file or a link at the target is left alone.
  lseek(in.Get(), 0, SEEK_SET);
  ASSERT_EQ(symlink(source.c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(qvposix::CopyToNewFile(in.Get(), copy.c_str(), 0600), CopyResult::kCreateFailed);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(qvposix::CopyToNewFile(in.Get(), (dir / "link").c_str(), 0600), CopyResult::kCreateFailed);
  EXPECT_EQ(qvtest::ReadFile(source), data);

  // A source that cannot be read leaves no partial file.
  UniqueFd directory(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  EXPECT_EQ(qvposix::CopyToNewFile(directory.Get(), (dir / "partial").c_str(), 0600), CopyResult::kReadFailed);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(qvtest::FileExists(dir / "partial"));
}

TEST(CopyToNewFileTest, WriteWholeFileReplacesLongerContent) {
  qvtest::TempDir dir;
  const std::string path = dir / "file";
  ASSERT_TRUE(qvposix::WriteWholeFile(path.c_str(), Pattern(5000), 0600));
  ASSERT_TRUE(qvposix::WriteWholeFile(path.c_str(), "short", 0600));
  EXPECT_EQ(qvtest::ReadFile(path), "short");
  errno = 0;
  EXPECT_FALSE(qvposix::WriteWholeFile("/dev/full", "x", 0600));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(qvposix::WriteWholeFile((dir / "missing/file").c_str(), "x", 0600));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
