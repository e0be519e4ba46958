// The printer job on standard output, where the spooler's backend reads
// it, with each sheet side reported as it goes out.
//
// The spooler learns a job's pages (job-impressions-completed, the page
// log) only from "PAGE: page copies" lines of the filters; the wrapper
// said none, so every job was "total 0".  Each PWG raster page of the
// printer job begins with a page header whose first field is "PwgRaster";
// a page has gone out when the next header follows it, the last one when
// the job printed whole.  One line per page the printer receives: blank
// backs the spooler added count, pages left out as blank do not.
#pragma once

#include <cstddef>
#include <string>

#include "child_supervisor.h"

class SpoolerOutput : public OutputSink {
 public:
  // Writes the bytes to standard output (cut short by a cancel request)
  // and reports each page that a new page header ends.  False with error
  // set when standard output takes no more.
  bool Write(const char* pData, size_t nLength, std::string& error) override;
  // The output ended.  Reports nothing: the last page counts once the
  // job is known to have printed whole (ReportLastPage).
  bool Flush(std::string& error) override;
  // Reports the last page, once; nothing when the job had no page.
  void ReportLastPage();
  // Page headers that went out so far.
  int Pages() const { return m_nPages; }

 private:
  void ReportPage(int nPage);

  std::string m_tail;  // the last bytes written, for a header cut between writes
  int m_nPages = 0;
  int m_nReported = 0;
};
