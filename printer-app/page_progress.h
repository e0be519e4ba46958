// Pages of a printer job counted as they go to the device, for the job's
// job-impressions and job-impressions-completed.
//
// PAPPL counts the pages of the raster jobs it rasterizes itself; a PDF or
// PostScript job goes through Ghostscript and pwgfilter, and PAPPL saw no
// page of it (the web interface said "Pages 0").  Each PWG raster page of
// the printer job begins with a page header whose first field is
// "PwgRaster"; a page has gone to the device when the next header follows
// it or the printer job ends.
#pragma once

#include <cstddef>
#include <string>

class PageProgress {
 public:
  // Bytes written to the device, in order.  Returns how many page headers
  // began in them.
  int Feed(const char* pData, size_t nLength);
  // Pages whose header went out so far.
  int Pages() const { return m_nPages; }

 private:
  std::string m_tail;  // the last bytes of the stream, for a header cut between writes
  int m_nPages = 0;
};
