// Per-job directory and file copies.
#include "job_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "fd_io.h"
#include "unique_fd.h"

namespace {

// Copies everything readable from nIn into a new file dst; pfnStop ends the
// copy.
bool CopyStream(int nIn, const std::string& what, const std::string& dst, qvposix::StopCheck pfnStop,
                std::string& error) {
  // Each failure names the side that failed: the new file for create and write, the source for
  // read. The texts use errno, so nothing that could change it may come between the copy and these
  // cases.
  switch (qvposix::CopyToNewFile(nIn, dst.c_str(), 0600, pfnStop)) {
    case qvposix::CopyResult::kCopied:
      return true;
    case qvposix::CopyResult::kCreateFailed:
      error = "cannot create " + dst + ": " + std::strerror(errno);
      return false;
    case qvposix::CopyResult::kReadFailed:
      error = "cannot read " + what + ": " + std::strerror(errno);
      return false;
    case qvposix::CopyResult::kWriteFailed:
      error = "cannot write " + dst + ": " + std::strerror(errno);
      return false;
    case qvposix::CopyResult::kStopped:
      break;
  }
  error = "job canceled";
  return false;
}

}  // namespace

// mkdtemp replaces the six X characters in place, hence the writable, null-terminated buffer
// instead of the string itself. m_path is set only on success, so after a failure Remove finds an
// empty path and does nothing. Create on an object that already holds a directory would drop its
// path, so call Remove first.
bool JobDirectory::Create(const char* pszTmpDir, std::string& error) {
  std::string pattern = (pszTmpDir != nullptr && *pszTmpDir != '\0') ? pszTmpDir : "/tmp";
  pattern += "/qvcups-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    error = std::string("cannot create the job directory: ") + std::strerror(errno);
    return false;
  }
  m_path = buffer.data();
  return true;
}

// Safe to repeat, as the destructor does after an explicit call: the path is cleared even when a
// removal fails. Errors are not reported. Only one level is emptied, and rmdir needs an empty
// directory, so keep subdirectories out of it.
void JobDirectory::Remove() {
  if (m_path.empty()) return;
  if (DIR* pDir = opendir(m_path.c_str())) {
    // Names are copied first and unlinked after closedir, so the directory does not change while
    // readdir walks it.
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

bool CopyFileTo(const std::string& src, const std::string& dst, qvposix::StopCheck pfnStop, std::string& error) {
  // O_CLOEXEC keeps this descriptor out of programs started while the copy runs.
  qvposix::UniqueFd in(open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.IsOpen()) {
    error = "cannot open " + src + ": " + std::strerror(errno);
    return false;
  }
  return CopyStream(in.Get(), src, dst, pfnStop, error);
}

bool SpoolStandardInput(const std::string& dst, qvposix::StopCheck pfnStop, std::string& error) {
  return CopyStream(STDIN_FILENO, "the job's input", dst, pfnStop, error);
}
