// The program's own ippAttributeString: the values of password attributes
// never reach the log.
//
// At log-level=debug PAPPL 1.3.1 writes every attribute of every request
// into the log (_papplLogAttributes), before any code of the application
// runs, job-password and document-password included: "job-password
// octetString S3cr3tPW48".  No issue filed; the same up to 1.4.11.  PAPPL
// turns each value into text with libcups's ippAttributeString.
//
// The program therefore defines ippAttributeString itself, exported so that
// PAPPL's calls come here (the link option is set with the application's
// library): for job-password, document-password and printer-wifi-password
// it gives "(hidden)"; every other attribute goes to libcups's own.  No
// code reads a password's value through it (job_passwords.h reads the
// value itself).
#pragma once

// Looks up libcups's function; call once before other threads start.
void LoadLogSecretsHook();
