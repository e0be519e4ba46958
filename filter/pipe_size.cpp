#include "pipe_size.h"

#include <fcntl.h>
#include <sys/stat.h>

void EnlargePipe(int fd) {
#ifdef F_SETPIPE_SZ
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  // Never shrink a pipe that is already larger.  Unprivileged processes get
  // at most the system's pipe size limit; try smaller sizes until one is
  // granted.
  int nCurrent = fcntl(fd, F_GETPIPE_SZ);
  for (int nSize = 1 << 20; nSize > 64 * 1024 && nSize > nCurrent; nSize /= 2)
    if (fcntl(fd, F_SETPIPE_SZ, nSize) >= 0) return;
#else
  (void)fd;
#endif
}
