// Walking through a printer job from its first byte to its last: the PJL
// job header, the PWG raster sync word, the pages, the PJL job trailer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "sheet_turns.h"

struct InspectOptions {
  std::string imageDir;                  // where page images go; empty: none are written
  bool bPnm = false;                     // netpbm images in place of PNG
  bool bUpright = false;                 // also each page as the printed sheet shows it
  Binding binding = Binding::kLongEdge;  // of duplex sheets, for bUpright
};

// Exit statuses of the inspector.
enum InspectStatus : int {
  kInspectComplete = 0,   // the job is well-formed and complete
  kInspectMalformed = 1,  // the job is malformed or truncated
  kInspectUsage = 2,      // the command line is wrong
  kInspectIoError = 3,    // the input cannot be read or an image not written
  kInspectCancelled = 4,  // the job was cancelled: it ends with the printer's
                          // cancel sequence, the trailer behind it
};

// Reports the job held in data on out, naming it pszName, and writes each
// page's image when asked.  The first fault ends the walk: it is reported
// on err as "pwginspect: <name>: offset <n> (0x<n>): <what>", after
// everything before it was shown.  A job that ends with the printer's
// cancel sequence is reported as cancelled, before or during the page the
// sequence cut off, not as truncated.  Returns an InspectStatus.
int InspectJob(std::span<const uint8_t> data, const char* pszName, const InspectOptions& options, FILE* out, FILE* err);
