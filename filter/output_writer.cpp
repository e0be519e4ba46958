/*
 * Gathers job bytes in one buffer and sends them in large blocks, in the order in which the items
 * were taken. OpenOutput must come first, since the other calls use its buffer and cancel state,
 * and FlushOutput last, because it sends a partly filled buffer. A failed write sets bFailed,
 * which later calls test before doing anything.
 */
#include "output_writer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "pipe_size.h"

namespace {

// Writes all n bytes to the descriptor, riding out interrupted and
// would-block writes.  Marks the writer failed on any other error.
bool WriteAll(OutputWriter& output, const uint8_t* p, size_t n) {
  // The flag is set before the attempt, so the pipe is tried once per opened output, whatever the
  // outcome.
  if (!output.bPipeChecked) {
    output.bPipeChecked = true;
    EnlargePipe(output.fd);
  }
  while (n > 0) {
    ssize_t nWritten = write(output.fd, p, n);
    if (nWritten > 0) {
      p += nWritten;
      n -= static_cast<size_t>(nWritten);
      continue;
    }
    if (nWritten < 0 && errno == EINTR) continue;
    // A non-blocking descriptor waits here without a time limit; the result of poll is ignored
    // because the next write reports any error.
    if (nWritten < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{output.fd, POLLOUT, 0};
      poll(&pfd, 1, -1);
      continue;
    }
    output.bFailed = true;
    output.nErrno = nWritten < 0 ? errno : EIO;
    return false;
  }
  return true;
}

bool Stopped(const OutputWriter& output) { return output.bFailed || CancelPending(*output.pCancel); }

}  // namespace

bool OpenOutput(OutputWriter& output, int fd, const CancelState& cancel) {
  output.fd = fd;
  output.pCancel = &cancel;
  output.pBuffer.reset(new (std::nothrow) uint8_t[kOutputBufferSize]);
  output.nUsed = 0;
  output.bFailed = false;
  output.nErrno = 0;
  output.bPipeChecked = false;
  return output.pBuffer != nullptr;
}

int WriteOutput(OutputWriter& output, const void* pData, uint32_t nLength) {
  if (Stopped(output)) return 0;
  uint8_t* pBuffer = output.pBuffer.get();
  const uint8_t* p = static_cast<const uint8_t*>(pData);
  size_t n = nLength;
  while (n > 0) {
    // With 512 KiB waiting, a 1.5 MiB item first fills and sends the buffer, then its last 1 MiB
    // goes out from here uncopied.
    if (output.nUsed == 0 && n >= kOutputBufferSize) return WriteAll(output, p, n) ? 1 : 0;
    size_t nTake = std::min(n, kOutputBufferSize - output.nUsed);
    std::memcpy(pBuffer + output.nUsed, p, nTake);
    output.nUsed += nTake;
    p += nTake;
    n -= nTake;
    if (output.nUsed == kOutputBufferSize) {
      output.nUsed = 0;
      if (!WriteAll(output, pBuffer, kOutputBufferSize)) return 0;
    }
  }
  return 1;
}

uint8_t* ReserveOutput(OutputWriter& output, size_t nSize) {
  if (Stopped(output) || nSize > kOutputBufferSize) return nullptr;
  if (kOutputBufferSize - output.nUsed < nSize) {
    size_t n = output.nUsed;
    output.nUsed = 0;
    if (!WriteAll(output, output.pBuffer.get(), n)) return nullptr;
  }
  return output.pBuffer.get() + output.nUsed;
}

int CommitOutput(OutputWriter& output, size_t nLength) {
  if (Stopped(output)) return 0;
  // nLength must stay within the reserved size, so that nUsed cannot pass the end of the buffer.
  output.nUsed += nLength;
  if (output.nUsed == kOutputBufferSize) {
    output.nUsed = 0;
    if (!WriteAll(output, output.pBuffer.get(), kOutputBufferSize)) return 0;
  }
  return 1;
}

bool FlushOutput(OutputWriter& output) {
  if (output.bFailed) return false;
  size_t n = output.nUsed;
  output.nUsed = 0;
  return WriteAll(output, output.pBuffer.get(), n);
}
