// A raster job's job-impressions with its copies (job_impressions_total.h).
#include "job_impressions_total.h"

// Raises a job's impression total to its completed count and never lowers it; the state test
// leaves canceled and aborted jobs alone.
void CompleteJobImpressions(pappl_job_t* job, pappl_event_t event) {
  if (job == nullptr || (event & PAPPL_EVENT_JOB_COMPLETED) == 0) return;
  if (papplJobGetState(job) != IPP_JSTATE_COMPLETED) return;
  const int nCompleted = papplJobGetImpressionsCompleted(job);
  if (nCompleted > papplJobGetImpressions(job)) papplJobSetImpressions(job, nCompleted);
}
