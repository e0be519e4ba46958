// Reading a whole printer job into memory.
#include "job_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fd_io.h"
#include "unique_fd.h"

int ReadJobInput(const char* pszPath, std::vector<uint8_t>& data, std::string& error) {
  data.clear();
  const bool bStdin = pszPath == nullptr || std::strcmp(pszPath, "-") == 0;
  // Stays unset for standard input, so that descriptor is passed to ReadAll directly and is never
  // owned here.
  qvposix::UniqueFd file;
  if (!bStdin) {
    file.Reset(open(pszPath, O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
      error = std::string(pszPath) + ": " + std::strerror(errno);
      return -1;
    }
  }
  // The message takes its reason from errno, so nothing that may change errno should come between
  // the failed read and strerror.
  if (!qvposix::ReadAll(bStdin ? STDIN_FILENO : file.Get(), data)) {
    error = std::string(bStdin ? "standard input" : pszPath) + ": " + std::strerror(errno);
    return -1;
  }
  return 0;
}
