/*
 * Keeps raster rows in a uniquely named temporary file and moves them with loops that absorb short
 * transfers. Reads and writes share the descriptor's file offset, so the caller must reposition it
 * between writing and reading back.
 */
#include "temp_raster_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

int CreateTempFile(const char* pszDir, char* pszPath, int nPathSize) {
  if (pszDir == nullptr) pszDir = "/tmp";
  for (int nAttempt = 0; nAttempt < 1000; ++nAttempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Microseconds need at most five hex digits (999999 is f423f). If the name exists, O_EXCL
    // makes open fail and the next attempt takes a new time.
    std::snprintf(pszPath, static_cast<size_t>(nPathSize), "%s/%08lx%05lx", pszDir,
                  static_cast<unsigned long>(now.tv_sec), static_cast<unsigned long>(now.tv_nsec / 1000));
    int fd = open(pszPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void DropTempFile(TempRasterFile& temp) {
  if (temp.nFd == -1) return;
  close(temp.nFd);
  unlink(temp.szPath);
  // Marks the file as gone, so a second call does nothing.
  temp.nFd = -1;
}

size_t WriteTempRows(const TempRasterFile& temp, const uint8_t* pData, size_t nSize) {
  size_t nDone = 0;
  while (nDone < nSize) {
    ssize_t n = write(temp.nFd, pData + nDone, nSize - nDone);
    if (n > 0) {
      nDone += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  // A result below nSize tells the caller that writing failed.
  return nDone;
}

TempReadResult ReadTempRows(const TempRasterFile& temp, uint8_t* pData, size_t nSize, const CancelState& cancel) {
  size_t nDone = 0;
  while (nDone < nSize) {
    ssize_t n = read(temp.nFd, pData + nDone, nSize - nDone);
    if (n > 0) {
      nDone += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (CancelPending(cancel)) return TempReadResult::kCancelled;
      continue;
    }
    // End of file also lands here, since the caller expects exactly nSize bytes.
    return TempReadResult::kFailed;
  }
  return TempReadResult::kOk;
}
