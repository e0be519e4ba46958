// A raster job refused as busy before PAPPL 1.3.1 makes a job of it.
//
// PAPPL prints PWG and Apple raster only as the client sends it, so a
// Print-Job of raster for a printer that prints another job is answered
// server-error-busy (_papplJobCopyDocumentData in job-ipp.c).  PAPPL 1.3.1
// makes the job first and leaves it behind aborted: every busy answer adds
// an aborted job to the printer's list (845 of them in one run of clients
// that retry on busy, as CUPS does), and that path locks the printer and
// then the system (busy_deadlock.h).  Unchanged up to 1.4.11; no PAPPL
// issue names it.
//
// The authentication callback (request_guard.h) therefore answers such a
// request itself, with PAPPL's status and message, before PAPPL makes a
// job (submission_refusal.h).  The format is the request's
// document-format, or for application/octet-stream or none what the
// document's first bytes are, as PAPPL detects it.  The printer counts as
// busy also in the moments before PAPPL starts a job, which would make
// PAPPL's own check refuse the raster job it has made by then: while a job
// of the printer is pending, and from the moment a raster job is let
// through here until it starts (or kAdmittedWait has passed, when PAPPL
// refused it after all).  A job that starts in the few milliseconds
// between PAPPL's end of one job and its look for the next can still meet
// PAPPL's own answer, and leave its aborted job.
#pragma once

#include <pappl/pappl.h>

#include <chrono>

// How long a raster job let through keeps others of its printer refused
// while it has not started.
inline constexpr std::chrono::seconds kAdmittedWait{2};

// For a Print-Job of raster to a printer that prints or is about to: answers
// server-error-busy and returns the status the authentication callback
// returns.  HTTP_STATUS_CONTINUE otherwise (the job is let through).  Any
// client thread.
http_status_t RefuseBusyRaster(pappl_client_t* client);

// A raster job of the printer has started (its start callback runs): the
// next raster job is judged by the printer's state again.
void RasterJobStarted(pappl_printer_t* printer);
