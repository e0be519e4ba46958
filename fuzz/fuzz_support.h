// Pieces shared by the fuzz targets: a scratch directory per fuzzing
// process, whole-file writes, and standard output captured in a memory
// file so that the filter's writer can run in-process.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qvfuzz {

// Stops the run: libFuzzer reports it as a crash with the input.
[[noreturn]] inline void Fail(const char* pszWhat) {
  std::fprintf(stderr, "fuzz check failed: %s\n", pszWhat);
  std::abort();
}

#define QVFUZZ_CHECK(cond) ((cond) ? static_cast<void>(0) : ::qvfuzz::Fail(#cond))

// A directory of this process, on a memory file system when there is one,
// created on first use.  It is left for the system to clean (the fuzzer
// may stop the process anywhere).
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* pszBase = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(pszBase) + "/qvfuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    return pattern;
  }();
  return dir;
}

// Replaces the file at path with the given bytes.
inline void WriteWholeFile(const std::string& path, const void* pData, size_t nSize) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("open for writing");
  const char* p = static_cast<const char*>(pData);
  while (nSize > 0) {
    ssize_t n = write(fd, p, nSize);
    if (n <= 0) Fail("write");
    p += n;
    nSize -= static_cast<size_t>(n);
  }
  close(fd);
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
  WriteWholeFile(path, text.data(), text.size());
}

// Everything from the start of fd.
inline std::string ReadAll(int fd) {
  std::string data;
  char buf[65536];
  off_t nOffset = 0;
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, nOffset);
    if (n < 0) Fail("pread");
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    nOffset += n;
  }
  return data;
}

// An anonymous memory file.
inline int MemoryFile(const char* pszName) {
  int fd = memfd_create(pszName, MFD_CLOEXEC);
  if (fd < 0) Fail("memfd_create");
  return fd;
}

// Puts the bytes into the memory file, from its start, and rewinds it.
inline void FillMemoryFile(int fd, const void* pData, size_t nSize) {
  if (ftruncate(fd, 0) != 0) Fail("ftruncate");
  if (nSize > 0 && pwrite(fd, pData, nSize, 0) != static_cast<ssize_t>(nSize)) Fail("pwrite");
  lseek(fd, 0, SEEK_SET);
}

// Standard output (file descriptor 1) sent into a memory file.  Begin()
// empties it and points standard output at it again (the fuzzer may have
// replaced descriptor 1); Output() returns what was written since.
class CapturedStdout {
 public:
  CapturedStdout() : m_fd(MemoryFile("stdout")) {}
  void Begin() {
    FillMemoryFile(m_fd, nullptr, 0);
    if (dup2(m_fd, STDOUT_FILENO) < 0) Fail("dup2");
    lseek(STDOUT_FILENO, 0, SEEK_SET);
  }
  std::string Output() const { return ReadAll(m_fd); }

 private:
  int m_fd;
};

}  // namespace qvfuzz
