// job-media-sheets-completed: the sheets of a job that have reached the
// printer.
//
// No PAPPL release up to 1.4.11 reports it, and PAPPL 1.3.1 offers no call
// that adds an attribute to a job.  The attribute is therefore added, 0, to
// the job's own attributes as PAPPL makes the job (the program's
// ippAddInteger sees PAPPL add the job-id there, ipp_add_integer.h), which
// PAPPL then answers like any attribute of the job; ReportSheetsCompleted
// sets it as the job's impressions reach the printer.
#pragma once

#include <pappl/pappl.h>

// Adds job-media-sheets-completed = 0 to the attributes of a job being
// made, unless they hold it (a job read back from the server's state).
// Does nothing for a request or a response (which carry a request-id).
void AddJobSheetsAttribute(ipp_t* pAttrs);

// Sets the job's job-media-sheets-completed from its impressions
// completed: one sheet an impression, or one for two on two-sided paper.
void ReportSheetsCompleted(pappl_job_t* job, bool bTwoSided);
