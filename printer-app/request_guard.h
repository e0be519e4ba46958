// The request guard: what an IPP request of a client may bring into the
// server, looked at before PAPPL acts on it.
//
// PAPPL 1.3.1 calls the application's operation callback only for
// operations it does not handle itself (so for no Print-Job, Create-Job,
// Create-Printer or Set-Printer-Attributes), and no later release calls it
// earlier.  The first application code PAPPL runs for such a request is
// its authentication callback, which PAPPL calls before every operation
// that creates, changes or reads jobs and printers, for every client that
// connects over the network (TCP, loopback included).  Clients of the
// local socket are the administrators (access_options.h); PAPPL lets them
// in without that call, so the guard does not see their requests; what
// they store is checked where PAPPL lets the application check it (the
// driver callback for device URIs, the state file for line breaks).
//
// What the guard does, for every request it sees:
// - every name, text, keyword, URI, charset, language and MIME type value
//   with a control character is cleaned, each such character becoming a
//   space (in every group, inside collections too);
// - job-name is cut to kMaxJobNameBytes (PAPPL names the file it opens on
//   a file: device after the job);
// - job-password is taken out of the request and kept for the job
//   (job_passwords.h); a job-media-sheets-completed the client sent is
//   dropped (the printer reports it, job_sheets.h);
// - Create-Printer: a device URI that FileDeviceAllowed refuses, or a
//   default the model does not take, refuses the printer: the driver
//   callback then makes none (RefusalOfThisRequest), and the reason goes
//   to the response as detailed-status-message (PAPPL's own
//   status-message then says the driver cannot be used); an allowed file:
//   URI naming a file that does not exist yet gets that file made, empty
//   (MakeNamedDeviceFile), which PAPPL requires;
// - Create-Printer also: a printer value that cannot be set
//   (settable_attributes.h) refuses the printer the same way;
// - Set-Printer-Attributes: a printer-uri in the printer group (where
//   PAPPL's own "modify -u" puts it) moves to the operation group;
// Once the client is let in (GuardSubmission):
// - Set-Printer-Attributes: a value the printer cannot take
//   (settable_attributes.h) is refused with client-error-attributes-or-
//   values-not-supported, the reason as status-message and the attribute
//   in the unsupported group, answered from the authentication callback
//   (submission_refusal.h) so that PAPPL acts on none of the request;
// - Print-Job, Create-Job and Validate-Job: a vendor attribute of the job
//   whose value the model does not take (vendor_job_values.h) is refused
//   with client-error-attributes-or-values-not-supported, the reason as
//   status-message and the attribute in the unsupported group; so is a
//   job-name that would make PAPPL empty a file in the folder of a file:
//   device (JobNameSafeForDevice, file_device.h);
// - Print-Job and Send-Document: a document the printer cannot print
//   (plain text, an unknown format, raster of another colour space or
//   depth) is refused with the reason (document_format_guard.h), and a PJL
//   job sent without its format is typed as the printer's own; a PNG or
//   JPEG image over the size limit
//   (image_job.h) is refused with client-error-document-unprintable-error
//   and the reason as status-message (submission_refusal.h); for
//   Send-Document its job is cancelled.
// - Print-Job of PWG or Apple raster to a printer that prints a job:
//   answered server-error-busy before PAPPL makes a job (busy_refusal.h).
// - Resume-Printer: the printer's queue is arranged first, so that it
//   starts the job that goes next (job_order.h).
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <string>

#include "app_context.h"

// The longest job name kept, in bytes (IPP allows 255): PAPPL names a
// job's file on a file: device "<job-name>.prn", which has to fit the
// file system's limit for a name.
inline constexpr size_t kMaxJobNameBytes = 200;

// Guards the client's current request as above.  A client without an IPP
// request (a web page) only clears what an earlier request of its thread
// left.
void GuardRequest(pappl_client_t* client, const AppContext& context);

// Once the client is let in: refuses what the current request submits and
// cannot be printed (documents of other formats, images over the size
// limit).  HTTP_STATUS_CONTINUE,
// or the status the authentication callback returns when the request was
// answered with a refusal (submission_refusal.h).
http_status_t GuardSubmission(pappl_client_t* client);

// Why the printer the current request of this thread would create is
// refused, or empty.
const std::string& RefusalOfThisRequest();

// text cut to at most nBytes bytes, not inside a UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t nBytes);
