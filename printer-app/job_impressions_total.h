// A raster job's job-impressions with its copies.
//
// When a streamed PWG or Apple raster document has ended, PAPPL 1.3.1 sets
// the job's job-impressions to the number of pages the document held
// (unless its first page header announced a total), after the driver has
// printed the copies: a 3-page document printed twice reported
// job-impressions 3 beside job-impressions-completed 6 (none filed; the
// same up to 1.4.11).  When the job has completed, its impressions are set
// to the impressions that were printed.
#pragma once

#include <pappl/pappl.h>

// For the server's event callback: on the end of a completed job, makes
// its job-impressions those completed where they are more.
void CompleteJobImpressions(pappl_job_t* job, pappl_event_t event);
