// The job driver: page loop, copies through the temporary raster file, the
// end of the job, and the cancel (SIGTERM) sequence.
#pragma once

#include <cstdint>

#include "printer_ops.h"

// Prints the whole job.  Returns 0 once a page was found (also after later
// failures and after a cancel), 1 when the job did not start or the input
// held no page or writing the printer data failed.
int16_t PrintJob(JobSettings& jobSettings);

// Fills the operation table for the built printer family.  Returns 0, or 1
// when the family has none.
int SetFunctionTable();

// Empties the operation table.
void ClearFunctionTable();

// Allocates the job's working record and attaches it.  Returns 0 or 1.
int AllocJobBuffers(JobState& jobState);

// One sheet (a copy of a page): start, pixels and raster, finish.
int16_t StartSheet(JobSettings& jobSettings, int nSequence, JobState& jobState);
int16_t ProcessPage(JobSettings& jobSettings, JobState& jobState);
int16_t FinishSheet(JobSettings& jobSettings, JobState& jobState);

// Writes the 5768 zero bytes that close a cancelled page.
void WriteNulTail();
