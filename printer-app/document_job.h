// Printing PDF and PostScript documents: Ghostscript renders the pages at
// the page image size of the job's paper, pwgfilter prints them.
#pragma once

#include <pappl/pappl.h>

// The private format of the printer jobs the driver writes.
inline constexpr const char* kDriverFormat = "application/vnd.qvdriver-pjl";

// MIME filter callback for application/pdf and application/postscript;
// data is the AppContext.  False (the job is aborted) with the reason as
// the job's message.  A document that Ghostscript reports damaged but
// renders completes with errors (job-state-reasons), its message naming
// the damage and the pages printed.
bool PrintDocument(pappl_job_t* job, pappl_device_t* device, void* pContext);

// The model of the job's printer, or nullptr.
struct ModelInfo;
const ModelInfo* JobModel(pappl_job_t* job);

// Whether the job's copies come page by page ("1 1 2 2",
// multiple-document-handling separate-documents-uncollated-copies) rather
// than as sets ("1 2 1 2", the printer's default).
bool UncollatedCopies(pappl_job_t* job);
