// The CUPS filter's messages: lines on standard error with the prefixes the
// spooler acts on ("ERROR:" becomes the queue's state message), and the
// job context the pipeline library reports to and asks about a cancel.
#pragma once

#include <string>

#include "job_context.h"

// Writes one line of the filter's own to standard error ("ERROR: ..." and
// the like), with control characters blanked.
void WriteMessage(const char* pszPrefix, const std::string& text);

// The spooler's prefix of a level: "DEBUG:", "INFO:", "WARNING:", "ERROR:".
const char* LevelPrefix(LogLevel level);

// A job of the CUPS filter: canceled once SIGTERM arrived (cancel_signal.h),
// its lines go to standard error with the level's prefix.
class CupsJobContext : public JobContext {
 public:
  bool isCanceled() const override;
  void log(LogLevel level, const std::string& text) override;
};
