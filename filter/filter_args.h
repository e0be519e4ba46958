// The filter's command line: "-pi" paperinf, "-rc" rc file, optional input.
#pragma once

#include "job_settings.h"

// Parses argv into fpInput, pszPaperInfPath and pszRcPath of jobSettings and
// opens the input file.  Returns 0, or the reported code 1 or 2.
int ParseFilterArgs(int argc, char** argv, JobSettings& jobSettings);
