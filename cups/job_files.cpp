// Per-job directory and file copies of the wrapper filter.
#include "job_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cancel_signal.h"
#include "fd_io.h"
#include "unique_fd.h"

namespace {

// Copies everything readable from nIn into a new file dst; a cancel request
// ends the copy.
int CopyStream(int nIn, const std::string& what, const std::string& dst, std::string& error) {
  switch (qvposix::CopyToNewFile(nIn, dst.c_str(), 0600, IsCancelRequested)) {
    case qvposix::CopyResult::kCopied:
      return 0;
    case qvposix::CopyResult::kCreateFailed:
      error = "cannot create " + dst + ": " + std::strerror(errno);
      return -1;
    case qvposix::CopyResult::kReadFailed:
      error = "cannot read " + what + ": " + std::strerror(errno);
      return -1;
    case qvposix::CopyResult::kWriteFailed:
      error = "cannot write " + dst + ": " + std::strerror(errno);
      return -1;
    // A stop is not a system error, so this case leaves errno out and takes the message below.
    case qvposix::CopyResult::kStopped:
      break;
  }
  error = "job canceled";
  return -1;
}

}  // namespace

// m_path is set only once mkdtemp has succeeded, so a failed first call leaves Remove with nothing
// to delete.
int JobDirectory::Create(const char* pszTmpDir) {
  std::string pattern = (pszTmpDir != nullptr && *pszTmpDir != '\0') ? pszTmpDir : "/tmp";
  pattern += "/qvcups-XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs a writable, zero-terminated copy:
  // "/var/tmp" gives "/var/tmp/qvcups-" plus six characters it picks.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return -1;
  m_path = buffer.data();
  return 0;
}

void JobDirectory::Remove() {
  // The path is cleared at the end, so a second call does nothing, as when the destructor follows
  // an explicit Remove.
  if (m_path.empty()) return;
  if (DIR* pDir = opendir(m_path.c_str())) {
    // The names are gathered before anything is unlinked, because POSIX leaves open what readdir
    // returns for entries removed during the scan.
    std::vector<std::string> names;
    while (const dirent* pEntry = readdir(pDir)) {
      if (std::strcmp(pEntry->d_name, ".") != 0 && std::strcmp(pEntry->d_name, "..") != 0) {
        names.push_back(pEntry->d_name);
      }
    }
    closedir(pDir);
    for (const std::string& name : names) unlink((m_path + "/" + name).c_str());
  }
  // rmdir takes only an empty directory, so it has to follow the unlinks.
  rmdir(m_path.c_str());
  m_path.clear();
}

int CopyFileTo(const std::string& src, const std::string& dst, std::string& error) {
  qvposix::UniqueFd in(open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.IsOpen()) {
    error = "cannot open " + src + ": " + std::strerror(errno);
    return -1;
  }
  return CopyStream(in.Get(), src, dst, error);
}

int SpoolStandardInput(const std::string& dst, std::string& error) {
  // The text stands where a file name would: a failed read says "cannot read the job's input:
  // ...".
  return CopyStream(STDIN_FILENO, "the job's input", dst, error);
}
