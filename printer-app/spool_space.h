// New jobs refused while the spool's disk is nearly full.
//
// PAPPL 1.3.1 takes a job whatever room its spool has left: documents fill
// the disk up to the last byte, and the state file then finds no room (its
// save fails, state_save_check.h), nor do the jobs' attributes files.  A
// document that finds no room ends in "server-error-internal-error".  (So
// up to PAPPL 1.4.11; no PAPPL issue covers it.)
//
// The application keeps a reserve on the disks of the spool and of the
// state file: while less than the reserve is free (or fewer than a few
// files can be made), Print-Job, Create-Job and Send-Document are answered
// "server-error-busy" (the reason goes to the log), before PAPPL makes a job or writes a
// byte, so that a client tries again later; a request whose length says its
// document does not fit is answered so too.  Jobs taken keep room for their
// state.
#pragma once

#include <pappl/pappl.h>

#include <string>

struct AppContext;

// Free space kept on each disk, above which new jobs are taken: a fixed
// part and twice the size of the state file.
constexpr long long kSpoolReserveBytes = 4LL << 20;

// Whether a request of nLength bytes (0: unknown) fits on the disks of
// spoolDir and stateFile and leaves the reserve free.  False with reason
// set.
bool SpoolHasRoom(const std::string& spoolDir, const std::string& stateFile, long long nLength, std::string& reason);

// From the authentication callback: refuses a Print-Job, Create-Job or
// Send-Document with "server-error-busy" when the spool has no room
// (submission_refusal.h).  HTTP_STATUS_CONTINUE lets the request go on.
http_status_t GuardSpoolSpace(pappl_client_t* client, const AppContext& context);
