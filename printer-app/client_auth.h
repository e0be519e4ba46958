// Clients of the network: the request guard, then logins, in PAPPL's
// authentication callback.
//
// PAPPL 1.3.1 checks a login's group with getgrouplist() and takes any
// non-zero return for a failure, but glibc returns the number of groups
// found: only the user's primary group then counts, and a member of the
// administrators' group by a secondary group (the usual way on Debian,
// "adduser alice lpadmin") is refused (PAPPL issue 343, fixed in PAPPL
// 1.4.7).  The application checks logins itself: PAM with the server's
// auth-service, then the group with all of the user's groups.
//
// With the callback set, PAPPL asks it for every operation on jobs and
// printers and every web page of administration, except from clients of
// the local socket; loopback clients are no longer let in unasked.  The
// guard (request_guard.h) therefore runs first, for every request.
// Without an auth-service every client is let in, as PAPPL does on
// loopback: the server then listens on loopback only (access_options.h).
// With one, PAPPL's rules stay: a client on another host is asked to use
// TLS first, every client logs in with HTTP Basic, and the group the
// operation names (the administrators' group, a printer's print group)
// must be one of the user's groups.
#pragma once

#include <pappl/pappl.h>

// Authentication callback (papplSystemSetAuthCallback); data is the
// AppContext.  HTTP_STATUS_CONTINUE lets the request in.
http_status_t AuthorizeClient(pappl_client_t* client, const char* pszGroup, gid_t groupId, void* pContext);

// Whether the user is in the group by their primary group or any other.
bool UserInGroup(const char* pszUser, gid_t groupId);
