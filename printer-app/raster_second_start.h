// A streamed raster job that PAPPL 1.3.1 starts a second time.
//
// PAPPL streams a PWG or Apple raster job from its client's connection: it
// marks the job pending and then starts it in that connection's thread.  A
// job that ends in between (finish_job in job-process.c) looks for pending
// jobs and starts the raster job a second time in a thread of its own,
// which finds no filter for the format, aborts the job while the stream
// still prints it, truncates its file on a file:// device, and adds the job
// to the completed jobs a second time (freed once, listed twice).  Clients
// that retry on server-error-busy meet it about once in a hundred jobs.
// PAPPL still marks the job pending before it starts it upstream (master,
// commit 025a780); no PAPPL issue names it.
//
// The filter below is what the second start finds for the raster formats.
// It keeps its thread until the stream has ended the job and then for
// good, so that PAPPL never ends the job a second time: one idle thread for
// each time the race hits.
#pragma once

#include <pappl/pappl.h>

// MIME filter callback for image/pwg-raster and image/urf into the
// driver's format.  A raster document spooled to a file (a local
// submission) is refused as before: PAPPL prints raster only as it streams.
bool HoldSecondStart(pappl_job_t* job, pappl_device_t* device, void* pContext);
