#include "output_writer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pipe_size.h"
#include "termination.h"

namespace {

// Large blocks keep the number of writes (and wake-ups of the reader on the
// other side of the pipe) low; a whole compressed line of the widest page
// always fits.
constexpr size_t kOutputBufferSize = 1024 * 1024;

uint8_t g_aBuffer[kOutputBufferSize];
size_t g_nUsed = 0;
bool g_bFailed = false;
int g_nErrno = 0;
bool g_bPipeChecked = false;

// Writes all n bytes to standard output, riding out interrupted and
// would-block writes.  Marks the writer failed on any other error.
bool WriteAll(const uint8_t* p, size_t n) {
  if (!g_bPipeChecked) {
    g_bPipeChecked = true;
    EnlargePipe(STDOUT_FILENO);
  }
  while (n > 0) {
    ssize_t nWritten = write(STDOUT_FILENO, p, n);
    if (nWritten > 0) {
      p += nWritten;
      n -= static_cast<size_t>(nWritten);
      continue;
    }
    if (nWritten < 0 && errno == EINTR) continue;
    if (nWritten < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{STDOUT_FILENO, POLLOUT, 0};
      poll(&pfd, 1, -1);
      continue;
    }
    g_bFailed = true;
    g_nErrno = nWritten < 0 ? errno : EIO;
    return false;
  }
  return true;
}

}  // namespace

int WriteOutput(const void* pData, uint32_t nLength) {
  if (g_bFailed || TerminationPending()) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(pData);
  size_t n = nLength;
  while (n > 0) {
    if (g_nUsed == 0 && n >= kOutputBufferSize) return WriteAll(p, n) ? 1 : 0;
    size_t nTake = std::min(n, kOutputBufferSize - g_nUsed);
    std::memcpy(g_aBuffer + g_nUsed, p, nTake);
    g_nUsed += nTake;
    p += nTake;
    n -= nTake;
    if (g_nUsed == kOutputBufferSize) {
      g_nUsed = 0;
      if (!WriteAll(g_aBuffer, kOutputBufferSize)) return 0;
    }
  }
  return 1;
}

uint8_t* ReserveOutput(size_t nSize) {
  if (g_bFailed || TerminationPending() || nSize > kOutputBufferSize) return nullptr;
  if (kOutputBufferSize - g_nUsed < nSize) {
    size_t n = g_nUsed;
    g_nUsed = 0;
    if (!WriteAll(g_aBuffer, n)) return nullptr;
  }
  return g_aBuffer + g_nUsed;
}

int CommitOutput(size_t nLength) {
  if (g_bFailed || TerminationPending()) return 0;
  g_nUsed += nLength;
  if (g_nUsed == kOutputBufferSize) {
    g_nUsed = 0;
    if (!WriteAll(g_aBuffer, kOutputBufferSize)) return 0;
  }
  return 1;
}

bool FlushOutput() {
  if (g_bFailed) return false;
  size_t n = g_nUsed;
  g_nUsed = 0;
  return WriteAll(g_aBuffer, n);
}

bool OutputFailed() { return g_bFailed; }

int OutputErrno() { return g_nErrno; }
