// What the job pipeline asks of the front end that runs a job: whether the
// job was canceled and where its messages go.  The CUPS filter answers with
// its SIGTERM flag and standard error, the printer application with its
// PAPPL job.
#pragma once

#include <string>

enum class LogLevel { kDebug, kInfo, kWarn, kError };

class JobContext {
 public:
  virtual ~JobContext() = default;
  // True once the job is to stop.  Called from the thread that supervises
  // the job's programs, often (every few dozen milliseconds while they run).
  virtual bool isCanceled() const = 0;
  // Takes one message line of the job (no line feed, no control
  // characters), from the supervising thread.
  virtual void log(LogLevel level, const std::string& text) = 0;
};
