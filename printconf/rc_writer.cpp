// Rewriting the rc file from the settings set.
//
// The rc path holds a complete file at every moment: the new content is
// written to a temporary file beside the rc file, flushed to the disk and
// renamed over the rc path in one step.  A print job that reads the rc file
// meanwhile finds either the old or the new file, never a partial one, and
// a failure (a full disk, say) leaves the old file in place.  A backup
// "<rc path>.old" of the old file exists while the new one is written.
// The caller holds the rc file's lock (rc_lock.cpp) throughout.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "fd_io.h"
#include "printconf.h"
#include "qvfiletool.h"

namespace {

using qvposix::UniqueFd;

// The rc file as the tool writes it: the section header with the printer
// name, then one line per row in table order.
std::string FormatRcContent() {
  std::string content;
  content.append("[").append(g_RcInfo.szPrinterName).append("]\n");
  for (int nId = 0; nId < g_RcInfo.nParamCount; ++nId) {
    const RcParam& param = g_RcInfo.pParams[nId];
    content.append(param.pszName).append("=");
    if (IsRowIn(kNumericRows, nId)) {
      content.append(std::to_string(param.nValue));
    } else {
      QV_ASSERT(param.nIndex >= 0 && param.nIndex < param.nCount);
      content.append(param.ppszValue[param.nIndex]);
    }
    content.append("\n");
  }
  return content;
}

// Copies the file at pszFrom into a new file at pszTo (which must not exist).
// A partial copy is removed.
bool CopyFile(const char* pszFrom, const char* pszTo) {
  UniqueFd from(::open(pszFrom, O_RDONLY | O_CLOEXEC));
  return from.IsOpen() && qvposix::CopyToNewFile(from.Get(), pszTo, 0600) == qvposix::CopyResult::kCopied;
}

// Makes the backup of the rc file, replacing a file already at the backup
// path.  The backup is a second link to the rc file, so the rc path keeps
// its content; where the file system or its owner allows no link, it is a
// copy.
bool MakeBackup(const char* pszRcPath, const char* pszBackupPath) {
  ::unlink(pszBackupPath);  // a backup left from an earlier run is replaced
  if (::link(pszRcPath, pszBackupPath) == 0) return true;
  switch (errno) {
    case EPERM:
    case EXDEV:
    case EMLINK:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
      return CopyFile(pszRcPath, pszBackupPath);
    default:
      return false;
  }
}

// Writes the new content into a new file at pszTempPath (one left there
// by a run that was killed is replaced), flushes it to the disk and gives
// it mode 0666.  Returns false after any failure; the file is then removed.
bool WriteTempFile(const char* pszTempPath, std::string_view content) {
  ::unlink(pszTempPath);
  UniqueFd file(::open(pszTempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!file.IsOpen()) return false;
  bool bOk = qvposix::WriteAll(file.Get(), content) && ::fsync(file.Get()) == 0;
  if (bOk) ::fchmod(file.Get(), 0666);  // the mode, whatever the umask
  if (!file.Close()) bOk = false;
  if (!bOk) ::unlink(pszTempPath);
  return bOk;
}

}  // namespace

// Rewrites the rc file at pszRcPath from the settings set: the header with
// the loaded printer name and all rows in table order, mode 0666.  Returns
// 0, or 1 after reporting the path that failed; after a failure the old
// file is at the rc path and no backup or temporary file is left.
int WriteRcFile(const char* pszRcPath) {
  char szBackupPath[kPathSize];
  int nLength = std::snprintf(szBackupPath, sizeof szBackupPath, "%s.old", pszRcPath);
  if (nLength < 0 || nLength > kMaxPathLength) {
    std::fprintf(stderr, "Error: backup file path is longer than %d characters !!\n", kMaxPathLength);
    return 1;
  }

  // "<rc path>.new".  The names of the backup and the new file need not be
  // unique: the caller holds the rc file's lock, so no other run uses them.
  char szTempPath[kPathSize + 8];
  std::snprintf(szTempPath, sizeof szTempPath, "%s.new", pszRcPath);

  std::string content = FormatRcContent();

  if (!MakeBackup(pszRcPath, szBackupPath)) return ReportError(1, szBackupPath);

  bool bWritten = WriteTempFile(szTempPath, content);
  if (!bWritten || ::rename(szTempPath, pszRcPath) != 0) {
    if (bWritten) ::unlink(szTempPath);
    ::unlink(szBackupPath);
    return ReportError(1, pszRcPath);
  }

  ::unlink(szBackupPath);
  return 0;
}
