// qvurfcheck: the spooler's pre-filter of URF documents for the driver's
// queues (urf_check.h), named by the PPD's *cupsPreFilter.  Started as
// every filter is, "qvurfcheck job-id user title copies options [file]";
// the document is the file or standard input, and goes on unchanged on
// standard output.  Exit status 0 when it went on whole, 1 when it was
// refused, with the reason as an "ERROR:" line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cups_log.h"
#include "urf_check.h"

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    WriteMessage("ERROR:", std::string("usage: ") + (argc > 0 ? argv[0] : "qvurfcheck") +
                               " job-id user title copies options [file]");
    return 1;
  }
  FILE* in = stdin;
  if (argc == 7 && (in = std::fopen(argv[6], "rb")) == nullptr) {
    WriteMessage("ERROR:", std::string("cannot read the document ") + argv[6] + ": " + std::strerror(errno));
    return 1;
  }
  std::string error;
  const bool bOk = CopyCheckedUrf(in, stdout, error);
  if (in != stdin) std::fclose(in);
  if (!bOk) {
    WriteMessage("ERROR:", error);
    return 1;
  }
  return 0;
}
