// pwginspect: shows what a printer job holds and what the printer will
// print, without printing it.
//
//   pwginspect [-o DIR] [-f png|pnm] [-u] [-b long|short] [JOBFILE]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "job_input.h"
#include "job_walker.h"

namespace {

// Turns the command line into an InspectOptions and at most one input name, loads the whole job
// into memory and hands it to InspectJob, whose status becomes the exit status. Wrong arguments
// end the run through UsageError before any input is read. A repeated -o or -b replaces the
// earlier value. The report goes to standard output and faults go to standard error, so the two
// can be redirected separately.
constexpr char kUsage[] =
    "Usage: pwginspect [-o DIR] [-f png|pnm] [-u] [-b long|short] [JOBFILE]\n"
    "Shows what a printer job holds: the PJL commands in order, the header\n"
    "fields of each PWG raster page and, with -o, each page as an image.\n"
    "\n"
    "  -o DIR   write the pages as sent as DIR/page-001.png, page-002.png, ...\n"
    "           (DIR is created when missing)\n"
    "  -f pnm   write netpbm images (page-001.ppm, or .pgm for gray pages)\n"
    "  -u       with -o, also write each page as the sheet comes out of the\n"
    "           printer, turned back upright: DIR/page-001-upright.png, ...\n"
    "           (undoes the quarter turn of the papers fed short edge first\n"
    "           and the half turn of back sides and of some envelopes)\n"
    "  -b short with -u: the job's duplex sheets are bound on the short edge,\n"
    "           so back sides were sent unturned (the job does not record it;\n"
    "           the default, long, is the binding whose back sides are turned)\n"
    "  -h       show this help\n"
    "\n"
    "Without JOBFILE, or with \"-\", the job is read from standard input.\n"
    "Exit status: 0 the job is complete, 1 it is malformed or truncated (the\n"
    "byte offset of the fault is reported), 2 wrong command line, 3 the job\n"
    "cannot be read or an image cannot be written, 4 the job was cancelled\n"
    "(it ends with the printer's cancel sequence: 5768 zero bytes, then the\n"
    "trailer; the report names the page it cut off).\n";

// Reports a command-line fault with the usage and gives its status.
int UsageError(const char* pszWhat, const char* pszArg) {
  // The two texts are joined without a separator, so pszWhat brings its own trailing blank when
  // pszArg is to follow.
  std::fprintf(stderr, "pwginspect: %s%s\n%s", pszWhat, pszArg, kUsage);
  return kInspectUsage;
}

}  // namespace

int main(int argc, char** argv) {
  InspectOptions options;
  const char* pszInput = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* psz = argv[i];
    if (std::strcmp(psz, "-h") == 0 || std::strcmp(psz, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return kInspectComplete;
    }
    if (std::strcmp(psz, "-u") == 0) {
      options.bUpright = true;
    } else if (std::strcmp(psz, "-b") == 0) {
      // The bound is tested before ++i takes the value, so an option at the very end is reported
      // instead of reading past the arguments.
      if (i + 1 >= argc) return UsageError("missing value after ", psz);
      const char* pszValue = argv[++i];
      if (std::strcmp(pszValue, "long") == 0) {
        options.binding = Binding::kLongEdge;
      } else if (std::strcmp(pszValue, "short") == 0) {
        options.binding = Binding::kShortEdge;
      } else {
        return UsageError("unknown binding: ", pszValue);
      }
    } else if (std::strcmp(psz, "-o") == 0 || std::strcmp(psz, "-f") == 0) {
      if (i + 1 >= argc) return UsageError("missing value after ", psz);
      const char* pszValue = argv[++i];
      if (psz[1] == 'o') {
        // An empty imageDir means that no images are written, so an empty name would silently
        // switch the option off.
        if (*pszValue == '\0') return UsageError("empty folder name after ", psz);
        options.imageDir = pszValue;
      } else if (std::strcmp(pszValue, "png") == 0 || std::strcmp(pszValue, "pnm") == 0) {
        options.bPnm = pszValue[1] == 'n';
      } else {
        return UsageError("unknown image format: ", pszValue);
      }
    } else if (psz[0] == '-' && psz[1] != '\0') {
      // A lone "-" does not get here: it has no second character and falls through to become the
      // input name.
      return UsageError("unknown option: ", psz);
    } else if (pszInput != nullptr) {
      return UsageError("more than one job file: ", psz);
    } else {
      pszInput = psz;
    }
  }

  // Checked after the loop, so that -u may stand before or after -o on the command line.
  if (options.bUpright && options.imageDir.empty()) return UsageError("-u needs -o DIR", "");

  std::vector<uint8_t> data;
  std::string error;
  if (ReadJobInput(pszInput, data, error) != 0) {
    std::fprintf(stderr, "pwginspect: cannot read the job: %s\n", error.c_str());
    return kInspectIoError;
  }
  const char* pszName = pszInput == nullptr || std::strcmp(pszInput, "-") == 0 ? "(standard input)" : pszInput;
  int nStatus = InspectJob(data, pszName, options, stdout, stderr);
  // Buffered output may fail only when it is flushed, for example on a full disk. Such a failure
  // replaces only the status for a complete job; a malformed or cancelled job keeps its more
  // telling status.
  if (std::fflush(stdout) != 0 && nStatus == kInspectComplete) nStatus = kInspectIoError;
  return nStatus;
}
