// The messages of the programs a job runs, cut into lines and classified
// the same way for every front end.
//
// A document can make Ghostscript print any text, and the front ends act on
// a message's kind (the spooler shows an "ERROR:" line as the queue's
// state), so only the print filter's own message kinds are taken at their
// word; everything Ghostscript prints is a debug line, everything the
// configuration tool prints an error (it only speaks when it refuses).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "job_context.h"

enum class MessageSource {
  kPrintFilter,  // pwgfilter: "ERROR:", "WARNING:", "INFO:", "DEBUG:" lines; other lines are errors
  kGhostscript,  // every line is a debug line
  kConfigTool,   // every line is an error
};

// The longest line kept whole; a longer line without end is passed on in
// pieces of this size and more.
constexpr size_t kMaxMessageLine = 4096;

// The line Ghostscript prints last in the printer application's jobs: this
// text, then the number of pages it put out.
constexpr std::string_view kPageCountLine = "QV-PAGE-COUNT ";

// The line with control characters (other than tab) replaced by blanks.
std::string CleanLine(std::string_view line);

// Cuts bytes into clean lines (CleanLine); blank lines are dropped.
class LineSplitter {
 public:
  // Takes bytes read from a program; adds every complete line to lines.
  void Feed(const char* pData, size_t nLength, std::vector<std::string>& lines);
  // Adds a last line that has no line feed.
  void Flush(std::vector<std::string>& lines);

 private:
  void Add(std::string_view line, std::vector<std::string>& lines);
  std::string m_pending;
};

struct MessageLine {
  LogLevel level = LogLevel::kDebug;
  std::string text;  // the line without its kind ("ERROR: " and the like)
};

// The kind of one clean line of a program.
MessageLine ClassifyLine(MessageSource source, std::string_view line);

// The text of a damaged-document report in a Ghostscript line ("**** Error
// ...: text"), or an empty text when the line is none.
std::string DamageReport(std::string_view line);
