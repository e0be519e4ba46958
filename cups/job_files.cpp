// Per-job directory and file copies of the wrapper filter.
#include "job_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "cancel_signal.h"

namespace {

// Closes a descriptor on every return.
struct FdCloser {
  int nFd;
  ~FdCloser() {
    if (nFd >= 0) close(nFd);
  }
};

// Writes all of pData; returns false on failure.
bool WriteAll(int nFd, const char* pData, size_t nLength) {
  while (nLength > 0) {
    const ssize_t nWritten = write(nFd, pData, nLength);
    if (nWritten < 0) {
      if (errno == EINTR && !IsCancelRequested()) continue;
      return false;
    }
    pData += nWritten;
    nLength -= static_cast<size_t>(nWritten);
  }
  return true;
}

// Copies everything readable from nIn into a new file dst, in blocks.
int CopyStream(int nIn, const std::string& what, const std::string& dst, std::string& error) {
  FdCloser out{open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
  if (out.nFd < 0) {
    error = "cannot create " + dst + ": " + std::strerror(errno);
    return -1;
  }
  std::vector<char> block(1 << 16);
  for (;;) {
    if (IsCancelRequested()) {
      error = "job canceled";
      return -1;
    }
    const ssize_t nRead = read(nIn, block.data(), block.size());
    if (nRead == 0) break;
    if (nRead < 0) {
      if (errno == EINTR) continue;
      error = "cannot read " + what + ": " + std::strerror(errno);
      return -1;
    }
    if (!WriteAll(out.nFd, block.data(), static_cast<size_t>(nRead))) {
      error = "cannot write " + dst + ": " + std::strerror(errno);
      return -1;
    }
  }
  if (close(out.nFd) != 0) {
    out.nFd = -1;
    error = "cannot write " + dst + ": " + std::strerror(errno);
    return -1;
  }
  out.nFd = -1;
  return 0;
}

}  // namespace

int JobDirectory::Create(const char* pszTmpDir) {
  std::string pattern = (pszTmpDir != nullptr && *pszTmpDir != '\0') ? pszTmpDir : "/tmp";
  pattern += "/qvcups-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return -1;
  m_path = buffer.data();
  return 0;
}

void JobDirectory::Remove() {
  if (m_path.empty()) return;
  if (DIR* pDir = opendir(m_path.c_str())) {
    std::vector<std::string> names;
    while (const dirent* pEntry = readdir(pDir)) {
      if (std::strcmp(pEntry->d_name, ".") != 0 && std::strcmp(pEntry->d_name, "..") != 0) {
        names.push_back(pEntry->d_name);
      }
    }
    closedir(pDir);
    for (const std::string& name : names) unlink((m_path + "/" + name).c_str());
  }
  rmdir(m_path.c_str());
  m_path.clear();
}

int CopyFileTo(const std::string& src, const std::string& dst, std::string& error) {
  FdCloser in{open(src.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.nFd < 0) {
    error = "cannot open " + src + ": " + std::strerror(errno);
    return -1;
  }
  return CopyStream(in.nFd, src, dst, error);
}

int SpoolStandardInput(const std::string& dst, std::string& error) {
  return CopyStream(STDIN_FILENO, "the job's input", dst, error);
}
