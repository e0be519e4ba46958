// The programs of one print job, as both the CUPS filter and the
// printer application run them: the configuration tool that applies the
// job's options to the job's own copy of the model's rc file, the page
// image size that copy selects, Ghostscript's command line for that size
// and pwgfilter's command with the job's user, title and password.
//
// Everything here is safe to call from several threads at once: the rc
// copy is read into a settings set of the caller's own.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"
#include "qvfiletool.h"

// Resolution of the page images; the paper tables are made for it.
constexpr int kPageImageDpi = 300;

// Runs "tool -rcfile rcPath pairs..." with TMPDIR = tmpDir and collects what
// it writes on standard output and error into output.  Returns its exit
// status, or -1 with error set when it could not be run.
int RunConfigToolCapture(const std::string& tool, const std::string& rcPath, const std::vector<std::string>& pairs,
                         const std::string& tmpDir, std::string& output, std::string& error);

// Page image size in pixels of the rc file's PageSize, from the paperinf
// file, by the print filter's own readers.  When pSettings is given, it is
// set to the settings as the filter reads them from that file
// (DescribeSettings).  False with error set.
bool ReadJobPageImageSize(const std::string& rcPath, const std::string& paperInf, int& nWidth, int& nHeight,
                          std::string& error, std::string* pSettings = nullptr);

// The settings as the print filter reads them from a loaded rc file, for
// the job's log: "MediaType=Plain PageSize=A4 ... Language=us", every row
// in table order, a row without a current value as "Name=".
std::string DescribeSettings(const RcInfo& rcInfo);

// Ghostscript's command line: PPM pages of exactly nWidth x nHeight pixels
// at 300 dpi, pages on standard output and everything the document prints
// on standard error; the last two arguments are "-f" and the input.  With
// bFitPage each page is scaled to fit the page image; without it a page
// lies at the bottom left at its own size, for a caller that places the
// pages itself (with a PostScript file run before the document).
std::vector<std::string> GhostscriptCommand(const char* pszGhostscript, int nWidth, int nHeight,
                                            const std::string& input, bool bFitPage = true);

// Ghostscript's environment: the caller's, with TMPDIR = tmpDir and, where
// coreutils' stdbuf library was found at build time and is still there,
// that library preloaded to give Ghostscript's standard output a buffer of
// kGhostscriptWriteSize bytes.  Ghostscript writes its page images through
// stdio, which buffers a pipe in 4 KiB: 127,000 writes for 20 A4 pages,
// whose cost slows Ghostscript down by about a third.
constexpr int kGhostscriptWriteSize = 256 * 1024;
std::vector<std::string> GhostscriptEnvironment(const std::string& tmpDir);

// pwgfilter's command for the job: reads PPM pages on standard input, writes
// the printer job on standard output.  When the rc copy asks for image
// settings or reverse order, the page stage runs pwgfilter and feeds it
// (page_stage_command.h), as it does to send each sheet nSheetCopies
// times.  Empty owner, title or password leave
// the variable unset.  The streams are left to the caller.
ChildCommand PrintFilterCommand(const std::string& binDir, const std::string& paperInf, const std::string& rcPath,
                                const std::string& owner, const std::string& title, const std::string& password,
                                const std::string& tmpDir, int nSheetCopies = 1);
