// Standard error as the spooler reads it.
#include "cups_log.h"

#include <unistd.h>

#include "cancel_signal.h"
#include "fd_io.h"
#include "message_lines.h"

void WriteMessage(const char* pszPrefix, const std::string& text) {
  // A failure is not reported anywhere: standard error is where it would go.
  qvposix::WriteAll(STDERR_FILENO, std::string(pszPrefix) + " " + CleanLine(text) + "\n");
}

const char* LevelPrefix(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug:
      return "DEBUG:";
    case LogLevel::kInfo:
      return "INFO:";
    case LogLevel::kWarn:
      return "WARNING:";
    case LogLevel::kError:
      break;
  }
  return "ERROR:";
}

bool CupsJobContext::isCanceled() const { return IsCancelRequested(); }

void CupsJobContext::log(LogLevel level, const std::string& text) { WriteMessage(LevelPrefix(level), text); }
