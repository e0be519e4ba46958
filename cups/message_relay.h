// Passes the messages of the programs a job runs on to the spooler, line by
// line on standard error, each with a prefix the spooler understands.
//
// The spooler acts on what the prefix says ("ERROR:" becomes the queue's
// state message, "ATTR:", "PPD:" and "STATE:" change the queue), so only
// the print filter's own message kinds pass unchanged; everything
// Ghostscript prints (a document can make it print any text) becomes a
// "DEBUG:" line.
#pragma once

#include <cstddef>
#include <string>

enum class RelaySource {
  kPrintFilter,    // pwgfilter: "ERROR:", "WARNING:", "INFO:", "DEBUG:" pass; other lines are errors
  kGhostscript,    // every line is a "DEBUG:" line
  kConfigTool,     // every line is an "ERROR:" line (the tool only speaks when it refuses)
};

class MessageRelay {
 public:
  explicit MessageRelay(RelaySource source) : m_source(source) {}
  // Takes bytes read from the program; writes every complete line.
  void Feed(const char* pData, size_t nLength);
  // Writes a last line that has no line feed.
  void Flush();
  // Lines written as "ERROR:".
  int ErrorLines() const { return m_nErrorLines; }

 private:
  void WriteLine(const std::string& line);

  RelaySource m_source;
  std::string m_pending;
  int m_nErrorLines = 0;
};

// Writes one line of the wrapper's own to standard error ("ERROR: ..." etc.).
void WriteMessage(const char* pszPrefix, const std::string& text);
