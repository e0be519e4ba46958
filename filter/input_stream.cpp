#include "input_stream.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "pipe_size.h"
#include "termination.h"

namespace {

// Waits until fd has data (or its end), with SIGTERM unblocked only inside
// the wait, so that a signal arriving just before the wait is not lost.
// Returns false when a cancel is pending.
bool WaitReadable(int fd, const CancelState& cancel) {
  sigset_t termSet, oldSet;
  sigemptyset(&termSet);
  sigaddset(&termSet, SIGTERM);
  sigprocmask(SIG_BLOCK, &termSet, &oldSet);
  bool bReady = !CancelPending(cancel);
  if (bReady) {
    sigset_t waitSet = oldSet;
    sigdelset(&waitSet, SIGTERM);
    pollfd pfd{fd, POLLIN, 0};
    // A failed wait is left to the read that follows to report.
    ppoll(&pfd, 1, nullptr, &waitSet);
  }
  sigprocmask(SIG_SETMASK, &oldSet, nullptr);
  // A signal that stayed pending through the wait is handled on the unblock.
  return bReady && !CancelPending(cancel);
}

// One read from the descriptor into pData after waiting for data.  Returns
// the bytes read, 0 at the end, on an error or on a cancel (flags set).
size_t ReadOnce(InputStream& stream, uint8_t* pData, size_t nSize) {
  for (;;) {
    if (!WaitReadable(stream.fd, *stream.pCancel)) {
      stream.bInterrupted = true;
      return 0;
    }
    ssize_t nRead = read(stream.fd, pData, nSize);
    if (nRead > 0) return static_cast<size_t>(nRead);
    if (nRead < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    stream.bEnd = true;
    return 0;
  }
}

// Refills the buffer.  Returns false when nothing more can be had.
bool Fill(InputStream& stream) {
  if (stream.bEnd) return false;
  stream.nPos = 0;
  stream.nLen = ReadOnce(stream, stream.pBuffer.get(), kInputBufferSize);
  return stream.nLen > 0;
}

}  // namespace

bool OpenInputStream(InputStream& stream, int fd, const CancelState& cancel) {
  stream.fd = fd;
  stream.pCancel = &cancel;
  EnlargePipe(fd);
  stream.pBuffer.reset(new (std::nothrow) uint8_t[kInputBufferSize]);
  stream.nPos = stream.nLen = 0;
  stream.bEnd = stream.bInterrupted = false;
  return stream.pBuffer != nullptr;
}

int InputGetc(InputStream& stream) {
  stream.bInterrupted = false;
  if (stream.nPos == stream.nLen && !Fill(stream)) return -1;
  return stream.pBuffer[stream.nPos++];
}

size_t InputRead(InputStream& stream, void* pData, size_t nSize) {
  stream.bInterrupted = false;
  uint8_t* pOut = static_cast<uint8_t*>(pData);
  size_t nDone = std::min(nSize, stream.nLen - stream.nPos);
  std::memcpy(pOut, stream.pBuffer.get() + stream.nPos, nDone);
  stream.nPos += nDone;
  while (nDone < nSize && !stream.bEnd) {
    size_t nWant = nSize - nDone;
    if (nWant >= kInputBufferSize) {
      // Large rest: read straight into the caller's memory.
      size_t nRead = ReadOnce(stream, pOut + nDone, nWant);
      if (nRead == 0) break;
      nDone += nRead;
    } else {
      if (!Fill(stream)) break;
      size_t nTake = std::min(nWant, stream.nLen);
      std::memcpy(pOut + nDone, stream.pBuffer.get(), nTake);
      stream.nPos = nTake;
      nDone += nTake;
    }
  }
  return nDone;
}
