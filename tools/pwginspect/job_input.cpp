// Reading a whole printer job into memory.
#include "job_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Reads everything from fd into data in blocks of 1 MiB.
static int ReadAll(int fd, std::vector<uint8_t>& data) {
  constexpr size_t kBlock = 1 << 20;
  for (;;) {
    size_t nUsed = data.size();
    data.resize(nUsed + kBlock);
    ssize_t nRead = read(fd, data.data() + nUsed, kBlock);
    if (nRead < 0 && errno == EINTR) {
      data.resize(nUsed);
      continue;
    }
    data.resize(nUsed + (nRead > 0 ? static_cast<size_t>(nRead) : 0));
    if (nRead < 0) return -1;
    if (nRead == 0) return 0;
  }
}

int ReadJobInput(const char* pszPath, std::vector<uint8_t>& data, std::string& error) {
  data.clear();
  bool bStdin = pszPath == nullptr || std::strcmp(pszPath, "-") == 0;
  int fd = bStdin ? STDIN_FILENO : open(pszPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string(pszPath) + ": " + std::strerror(errno);
    return -1;
  }
  int nResult = ReadAll(fd, data);
  int nErrno = errno;
  if (!bStdin) close(fd);
  if (nResult != 0) {
    error = std::string(bStdin ? "standard input" : pszPath) + ": " + std::strerror(nErrno);
    return -1;
  }
  return 0;
}
