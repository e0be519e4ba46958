// Descriptors owned by a scope, and pipes made of them.
#include "unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qvposix {

void UniqueFd::Reset(int nFd) noexcept {
  if (m_nFd >= 0 && m_nFd != nFd) {
    const int nSaved = errno;
    ::close(m_nFd);
    errno = nSaved;
  }
  m_nFd = nFd;
}

bool UniqueFd::Close() noexcept {
  if (m_nFd < 0) {
    errno = EBADF;
    return false;
  }
  // Linux releases the descriptor even when close fails: never retry.
  return ::close(Release()) == 0;
}

int OpenPipe(Pipe& pipe) {
  int anFds[2];
  if (::pipe2(anFds, O_CLOEXEC) != 0) return -1;
  pipe.readEnd.Reset(anFds[0]);
  pipe.writeEnd.Reset(anFds[1]);
  return 0;
}

}  // namespace qvposix
