// Whole transfers on file descriptors: writing all of a buffer, reading up
// to the end, copying into a new file.  Short transfers are continued and
// calls interrupted by a signal are retried unless the caller's stop check
// says otherwise.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvposix {

// Asked before each block of a transfer and after a call that a signal
// interrupted: true ends the transfer at once (errno EINTR).  Nullptr never
// stops.
using StopCheck = bool (*)();

// Writes all nLength bytes at pData to nFd.  Returns true, or false with
// errno set (the bytes written before the failure stay written).
bool WriteAll(int nFd, const void* pData, size_t nLength, StopCheck pfnStop = nullptr);
inline bool WriteAll(int nFd, std::string_view data, StopCheck pfnStop = nullptr) {
  return WriteAll(nFd, data.data(), data.size(), pfnStop);
}

// Reads from nFd up to its end and appends what it read to data.  Returns
// true, or false with errno set (what was read before stays appended).
bool ReadAll(int nFd, std::vector<uint8_t>& data, StopCheck pfnStop = nullptr);
bool ReadAll(int nFd, std::string& data, StopCheck pfnStop = nullptr);

// Outcome of CopyToNewFile; errno tells the reason of a failure.
enum class CopyResult {
  kCopied,
  kCreateFailed,  // the new file could not be created (it may exist)
  kReadFailed,    // reading the source failed
  kWriteFailed,   // writing or closing the new file failed
  kStopped,       // the stop check ended the copy
};

// Copies everything readable from nIn into a new file at pszTo, created
// exclusively (an existing file or link there is never followed) with mode
// nMode less the umask.  After any failure past its creation the partial
// file is removed.
CopyResult CopyToNewFile(int nIn, const char* pszTo, mode_t nMode, StopCheck pfnStop = nullptr);

// Writes data as the whole content of the file at pszPath, created with
// mode nMode less the umask or truncated when it exists.  Returns true, or
// false with errno set (the file may then hold part of the data).
bool WriteWholeFile(const char* pszPath, std::string_view data, mode_t nMode);

}  // namespace qvposix
