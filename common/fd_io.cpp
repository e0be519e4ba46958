// Whole transfers on file descriptors.
#include "fd_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "unique_fd.h"

namespace qvposix {

namespace {

constexpr size_t kBlockSize = size_t{1} << 16;

// True when the transfer is to end now; sets errno for the caller.
bool StopRequested(StopCheck pfnStop) {
  // The check runs before errno is set, so nothing it does can hide the EINTR by which callers
  // recognise a stop.
  if (pfnStop == nullptr || !pfnStop()) return false;
  errno = EINTR;
  return true;
}

// Reads one block into pBuffer.  Returns the count (0 at the end), or -1
// with errno set.
ssize_t ReadBlock(int nFd, void* pBuffer, size_t nSize, StopCheck pfnStop) {
  for (;;) {
    if (StopRequested(pfnStop)) return -1;
    const ssize_t nRead = ::read(nFd, pBuffer, nSize);
    if (nRead >= 0 || errno != EINTR) return nRead;
  }
}

// Grows data by one block, reads straight into the new tail and trims it to what arrived: with 10
// bytes held and 100 read, the size goes 10, 65546, 110.
template <typename Bytes>
bool ReadAllInto(int nFd, Bytes& data, StopCheck pfnStop) {
  for (;;) {
    const size_t nUsed = data.size();
    data.resize(nUsed + kBlockSize);
    const ssize_t nRead = ReadBlock(nFd, data.data() + nUsed, kBlockSize, pfnStop);
    // Trimming comes before the return, so a failed read leaves no zero padding behind the earlier
    // data.
    data.resize(nUsed + (nRead > 0 ? static_cast<size_t>(nRead) : 0));
    if (nRead <= 0) return nRead == 0;
  }
}

}  // namespace

bool WriteAll(int nFd, const void* pData, size_t nLength, StopCheck pfnStop) {
  const char* pNext = static_cast<const char*>(pData);
  while (nLength > 0) {
    const ssize_t nWritten = ::write(nFd, pNext, nLength);
    if (nWritten < 0) {
      // An interrupted write took no bytes, so the retry starts from the same pNext.
      if (errno == EINTR && !StopRequested(pfnStop)) continue;
      return false;
    }
    pNext += nWritten;
    nLength -= static_cast<size_t>(nWritten);
  }
  return true;
}

bool ReadAll(int nFd, std::vector<uint8_t>& data, StopCheck pfnStop) { return ReadAllInto(nFd, data, pfnStop); }

bool ReadAll(int nFd, std::string& data, StopCheck pfnStop) { return ReadAllInto(nFd, data, pfnStop); }

CopyResult CopyToNewFile(int nIn, const char* pszTo, mode_t nMode, StopCheck pfnStop) {
  UniqueFd out(::open(pszTo, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, nMode));
  // Returning here skips the unlink below, so a file that already stood at pszTo is kept.
  if (!out.IsOpen()) return CopyResult::kCreateFailed;
  std::vector<char> block(kBlockSize);
  CopyResult result = CopyResult::kCopied;
  for (;;) {
    const ssize_t nRead = ReadBlock(nIn, block.data(), block.size(), pfnStop);
    if (nRead == 0) break;
    if (nRead < 0) {
      // ReadBlock retries interrupted reads itself, so EINTR can only mean that the stop check
      // ended the copy.
      result = errno == EINTR ? CopyResult::kStopped : CopyResult::kReadFailed;
      break;
    }
    if (!WriteAll(out.Get(), block.data(), static_cast<size_t>(nRead), pfnStop)) {
      result = errno == EINTR ? CopyResult::kStopped : CopyResult::kWriteFailed;
      break;
    }
  }
  // Close is tried only after a full copy, so an earlier failure keeps its own result and errno.
  if (result == CopyResult::kCopied && !out.Close()) result = CopyResult::kWriteFailed;
  if (result != CopyResult::kCopied) {
    // unlink may overwrite errno, which must still tell the caller why the copy failed.
    const int nSaved = errno;
    out.Reset();
    ::unlink(pszTo);
    errno = nSaved;
  }
  return result;
}

bool WriteWholeFile(const char* pszPath, std::string_view data, mode_t nMode) {
  UniqueFd file(::open(pszPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, nMode));
  if (!file.IsOpen()) return false;
  // The destructor closes the file on this path and preserves the errno of the failed write.
  if (!WriteAll(file.Get(), data)) return false;
  return file.Close();
}

}  // namespace qvposix
