#include "filter_args.h"

#include <cstring>

// Walks the arguments in order; "-pi" and "-rc" take the next argument
// whatever it says, anything else names the (single) input file, which is
// opened at once so that its errors come before a missing option.
int ParseFilterArgs(int argc, char** argv, JobSettings& jobSettings) {
  jobSettings.fpInput = stdin;
  jobSettings.pszPaperInfPath = nullptr;
  jobSettings.pszRcPath = nullptr;

  if (argc < 2) return ReportError(2, nullptr);

  bool bHaveInput = false;
  for (int i = 1; i < argc; ++i) {
    const char* pszArg = argv[i];
    if (std::strcmp(pszArg, "-pi") == 0) {
      jobSettings.pszPaperInfPath = (i + 1 < argc) ? argv[i + 1] : nullptr;
      ++i;
    } else if (std::strcmp(pszArg, "-rc") == 0) {
      jobSettings.pszRcPath = (i + 1 < argc) ? argv[i + 1] : nullptr;
      ++i;
    } else {
      if (bHaveInput) return ReportError(2, pszArg);
      FILE* fp = std::fopen(pszArg, "rb");
      if (fp == nullptr) return ReportError(1, pszArg);
      jobSettings.fpInput = fp;
      bHaveInput = true;
    }
  }

  if (jobSettings.pszPaperInfPath == nullptr || jobSettings.pszRcPath == nullptr) return ReportError(2, nullptr);
  return 0;
}
