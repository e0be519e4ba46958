// The wrapper filter that makes the driver a spooler filter: the spooler
// starts it as "filter job-id user title copies options [file]" with a PDF
// or PostScript document; it writes the printer job on standard output.
//
// One job: a private job directory; the document (the file, or standard
// input spooled into the job directory); a copy of the model's rc file
// with the job's options applied by the configuration tool, so that the
// model's function list judges them; Ghostscript renders the pages at the
// page image size that the paper table gives for the job's page size and
// pwgfilter turns them into the printer job, which the wrapper carries to
// standard output, reporting each page to the spooler (page_report.h).
#pragma once

// Where the driver is installed; fixed when the wrapper is built.
struct FilterConfig {
  const char* pszModel;        // model name, e.g. "sample"
  const char* pszRootDir;      // root of the models: <root>/<model>/bin/inf/
  const char* pszBinDir;       // directory of pwgfilter and qvprintconf_<model>
  const char* pszGhostscript;  // Ghostscript program (searched in PATH without "/")
};

// Runs one job.  Returns the exit status: 0 when the job printed whole,
// 1 when it failed or was canceled.
int RunCupsFilter(int nArgc, char** ppszArgv, const FilterConfig& config);
