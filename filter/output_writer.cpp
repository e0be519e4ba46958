#include "output_writer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "termination.h"

namespace {

constexpr size_t kOutputBufferSize = 256 * 1024;

uint8_t g_aBuffer[kOutputBufferSize];
size_t g_nUsed = 0;
bool g_bFailed = false;
int g_nErrno = 0;

// Writes all n bytes to standard output, riding out interrupted and
// would-block writes.  Marks the writer failed on any other error.
bool WriteAll(const uint8_t* p, size_t n) {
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

bool FlushOutput() {
  if (g_bFailed) return false;
  size_t n = g_nUsed;
  g_nUsed = 0;
  return WriteAll(g_aBuffer, n);
}

bool OutputFailed() { return g_bFailed; }

int OutputErrno() { return g_nErrno; }
