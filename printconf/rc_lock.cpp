// Serialising the runs that change one rc file.
//
// A run that rewrites the rc file holds an exclusive flock from before it
// reads the file until the new file has been renamed into place, so that
// runs started together apply their changes one after the other and none
// of them is lost.  Print jobs read the file without the lock and never
// wait: they see the old or the new file, which the rename swaps whole.
//
// The lock is taken on the rc file itself, not on a lock file beside it.
// The rewrite replaces the file (a new inode at the rc path), so a run
// that was granted the lock checks that the path still names the file it
// locked, and otherwise starts over on the file now there.  This way the
// lock needs nothing but read access to the rc file, which loading it needs
// anyway; it leaves no extra file in the model's directory that packages,
// installs or administrators would have to know of; and a lock file made
// by one user can never keep another user's runs out.  A run killed while
// it holds the lock loses it with its descriptor, and leaves the old file
// or the complete new one at the rc path.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdio>

#include "printconf.h"
#include "qvfiletool.h"

namespace {

// Milliseconds on the monotonic clock.
long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMs(long nMs) {
  timespec pause{nMs / 1000, (nMs % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// True when pszPath still names the file open as nFd.
bool PathNamesFile(const char* pszPath, int nFd) {
  struct stat atPath {
  }, held{};
  return ::stat(pszPath, &atPath) == 0 && ::fstat(nFd, &held) == 0 && atPath.st_dev == held.st_dev &&
         atPath.st_ino == held.st_ino;
}

}  // namespace

int LockRcFile(const char* pszRcPath, qvposix::UniqueFd& lock) {
  const long long nDeadline = NowMs() + kRcLockTimeoutMs;
  long nPauseMs = 1;
  for (;;) {
    lock.Reset(::open(pszRcPath, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!lock.IsOpen()) return ReportError(1, pszRcPath);
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) {
      if (PathNamesFile(pszRcPath, lock.Get())) return 0;
      continue;  // replaced while we waited: lock the new file
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      std::fprintf(stderr, "Error: %s :cannot lock file !!\n", pszRcPath);
      lock.Reset();
      return 1;
    }
    if (NowMs() >= nDeadline) {
      std::fprintf(stderr, "Error: %s :still locked by another run after %g seconds !!\n", pszRcPath,
                   kRcLockTimeoutMs / 1000.0);
      lock.Reset();
      return 1;
    }
    // Polling keeps the tool free of signal handlers; the pause grows to
    // 20 ms, far below the time a rewrite holds the lock on a busy disk.
    SleepMs(nPauseMs);
    if (nPauseMs < 20) nPauseMs *= 2;
  }
}
