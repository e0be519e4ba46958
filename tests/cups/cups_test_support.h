// Shared pieces of the spooler tests: where the staged driver lives, a
// ServerBin directory in which CUPS finds its own filters and ours, PDF
// documents made with Ghostscript, reference renderings, and printer jobs
// decoded with libcups.
#pragma once

#include <cups/raster.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run_program.h"

namespace cupstest {

// The staged install (see CMakeLists.txt).
struct Stage {
  static std::string Dir() { return QV_CUPS_STAGE; }
  static std::string Filter() { return Dir() + "/filter/qvcupsfilter_sample"; }
  static std::string UrfCheck() { return Dir() + "/filter/qvurfcheck"; }
  static std::string Ppd() { return Dir() + "/ppd/qvsample.ppd"; }
  static std::string BinDir() { return Dir() + "/usr/bin"; }
  static std::string ModelDir() { return Dir() + "/root/sample/bin/inf"; }
};

// Full path of a program found in PATH (or the usual system directories);
// empty when there is none.
std::string FindProgram(const std::string& name);

// A ServerBin directory for CUPS: filter/ and backend/ hold a link to each
// filter and backend of the system except the driver's own (a driver
// installed on this machine, older or newer, takes no part), and filter/
// links to the staged wrapper and URF pre-filter; daemon/ links to the
// system's.
class ServerBin {
 public:
  // systemDir: the system's ServerBin (Debian's layout by default).
  explicit ServerBin(const std::string& systemDir = "/usr/lib/cups");
  const std::string& Path() const { return m_dir.path(); }
  // A cups-files.conf for cupsfilter that names this ServerBin.
  std::string CupsFilterConf() const { return m_dir / "cupsfilter.conf"; }
  // Why the directory could not be made, or empty when it is complete.
  const std::string& Error() const { return m_error; }

 private:
  // Links the entries of a folder of the system's ServerBin one by one,
  // leaving out the names of our programs.
  void LinkSystemEntries(const std::string& systemDir, const std::string& dir);
  void Link(const std::string& target, const std::string& link);

  qvtest::TempDir m_dir;
  std::string m_error;
};

// An RGB image read from a PPM file.
struct Image {
  int nWidth = 0;
  int nHeight = 0;
  std::string rgb;
};

// Writes a PDF made by Ghostscript from PostScript source.  Returns an empty
// text, or what went wrong.  Records no test failure, so that a fixture's
// suite set-up can use it and report the error from each test's SetUp.
std::string MakePdf(const std::string& postScript, const std::string& pdfPath);

// A PDF written by hand from its objects, numbered from 1 in order (the
// first is the catalog), with the cross-reference table at the end: for a
// page tree no PDF writer makes.
std::string PdfFromObjects(const std::vector<std::string>& objects);

// PostScript of an A4 document with nPages pages, each different in colour
// and text; used for the spooled jobs.
std::string SamplePostScript(int nPages);

// The pages of a document as Ghostscript renders them for the driver:
// ppmraw, 300 dpi, nWidth x nHeight pixels, the page fitted.
std::vector<Image> RenderReference(const std::string& document, int nWidth, int nHeight);

// A printer job cut into its parts and decoded.
struct DecodedPage {
  cups_page_header2_t header;
  std::string pixels;  // cupsHeight lines of cupsBytesPerLine bytes
};
struct DecodedJob {
  bool ok = false;                 // PJL header, "RaS2", pages and trailer found
  std::string pjl;                 // the PJL header up to the sync word
  std::vector<DecodedPage> pages;  // decoded by libcups
  std::string error;
};
DecodedJob DecodeJob(const std::string& job);

// The sheet sides of a job as pages of a reference job: k for its page k
// (from 1, the same pixels), 0 for a white side, -1 for a side that is
// none of them.
std::vector<int> SidesAsReferencePages(const DecodedJob& job, const DecodedJob& reference);

// True when the PJL header holds this exact line ("@PJL SET PAPER=A4").
bool HasPjlLine(const std::string& pjl, const std::string& line);

// The page the printer receives for a rendered page: turned a quarter
// (clockwise) for the sizes the filter turns, a half for the back sides of
// long-edge duplex jobs, and in gray for monochrome jobs.
std::string ExpectedPixels(const Image& page, bool bQuarterTurn, bool bHalfTurn, bool bGray);

// Processes whose command line or environment holds the text (a job's
// temporary directory), as "pid: command line and environment".
std::vector<std::string> DriverProcesses(const std::string& text);

// Compares a decoded page with the expected pixels; describes the first
// difference.
::testing::AssertionResult SamePixels(const DecodedPage& page, const std::string& expected);

}  // namespace cupstest
