// Numbered error messages of both programs, the trace channel, the debug
// log and the assertion that stops the process on a programming error.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <string>

#include "fd_io.h"
#include "qvfiletool.h"

namespace {

// Message of each code: with a detail ("%s") and without one.  A code
// whose message has no "%s" ignores the detail; codes 6 to 8 always take one.
struct ErrorMessage {
  const char* pszWithDetail;
  const char* pszWithout;
};

constexpr ErrorMessage kMessages[] = {
    /* 1 */ {"Error: %s :cannot open file !!\n", "Error: cannot open file !!\n"},
    /* 2 */ {"Error: %s :invalid option !!\n", "Error: invalid option !!\n"},
    /* 3 */ {"Error: exception handling !!\n", "Error: exception handling !!\n"},
    /* 4 */ {"Error: section not found !!\n", "Error: section not found !!\n"},
    /* 5 */ {"Error: invalid printer name at rc-file !!\n", "Error: invalid printer name at rc-file !!\n"},
    /* 6 */ {"Error: %s :invalid format found in paperinf !!\n", nullptr},
    /* 7 */ {"Error: %s: paper info not found in paperinf !!\n", nullptr},
    /* 8 */ {"Error: %s: this model is not supported !!\n", nullptr},
    /* 9 */ {"Error: memory allocation failed !!\n", "Error: memory allocation failed !!\n"},
    /* 10 */ {"Error: error occurred at print phase !!\n", "Error: error occurred at print phase !!\n"},
    /* 11 */ {"Error: %s :prohibited item is selected !!\n", "Error: prohibited item is selected !!\n"},
    /* 12 */ {"Error: %s :out of setting range !!\n", "Error: out of setting range !!\n"},
};

// Formats a printf-style text into a string.
std::string FormatText(const char* pszFormat, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int nLength = vsnprintf(nullptr, 0, pszFormat, copy);
  va_end(copy);
  if (nLength <= 0) return {};
  std::string text(static_cast<size_t>(nLength) + 1, '\0');
  vsnprintf(text.data(), text.size(), pszFormat, args);
  text.resize(static_cast<size_t>(nLength));
  return text;
}

int g_nDebugLogFd = -1;

// Opens the debug log for appending.  The log lives in a world-writable
// directory, so a planted symbolic link is not followed and a file that
// belongs to someone else is not written; a new log is private to its owner.
int OpenDebugLog() {
  int fd = open(kDebugLogPath, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int ReportError(int nCode, const char* pszDetail) {
  if (nCode < 1 || nCode > 12) return nCode;
  const ErrorMessage& message = kMessages[nCode - 1];
  const char* pszFormat =
      (pszDetail != nullptr || message.pszWithout == nullptr) ? message.pszWithDetail : message.pszWithout;
  fprintf(stderr, pszFormat, pszDetail != nullptr ? pszDetail : "");
  return nCode;
}

int DebugPrint(const char* /*pszFormat*/, ...) { return 0; }

int DebugLog(const char* pszFormat, ...) {
  if (g_nDebugLogFd < 0) {
    g_nDebugLogFd = OpenDebugLog();
    if (g_nDebugLogFd < 0) {
      printf("\n!!! log file open error.!!! [%s]\n", kDebugLogPath);
      exit(1);
    }
  }
  va_list args;
  va_start(args, pszFormat);
  std::string text = FormatText(pszFormat, args);
  va_end(args);

  if (!qvposix::WriteAll(g_nDebugLogFd, text)) {
    printf("\n!!! log file write error.!!! [%s]\n", kDebugLogPath);
    exit(1);
  }
  return static_cast<int>(text.size());
}

void QvAssertFail(const char* pszExpr, const char* pszFunction, int nLine) {
  fflush(stdout);
  fprintf(stderr, "src_header/qvfiletool:%d: %s: Assertion `%s' failed.\n", nLine, pszFunction, pszExpr);
  abort();
}
