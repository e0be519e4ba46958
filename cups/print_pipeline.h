// The two programs that print a job, joined by a pipe: Ghostscript renders
// the document into PPM pages on its standard output, pwgfilter reads them
// on its standard input and writes the printer job to the wrapper's
// standard output, which the spooler reads.  Their messages are relayed to
// the spooler; a cancel request is forwarded to both.
#pragma once

#include "child_process.h"

struct PipelineResult {
  int nRenderStatus = -1;   // Ghostscript's exit status (128 + signal when killed)
  int nFilterStatus = -1;   // pwgfilter's exit status
  int nFilterErrors = 0;    // error lines pwgfilter wrote
  bool bCanceled = false;   // a cancel request was forwarded
};

// Runs the renderer into the print filter and waits for both.  The
// standard streams of the specs are set here.  Returns 0 when both ran (see
// the result for how they ended), or -1 with error set when they could not
// be started.
int RunPrintPipeline(ChildCommand renderer, ChildCommand printFilter, PipelineResult& result,
                     std::string& error);
