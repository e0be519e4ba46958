// The program's own httpReadRequest and httpUpdate: an HTTP request whose
// Host header names no name or address of this server is refused before
// PAPPL serves it, so that a page of another site cannot reach the server
// through a name it makes point at this machine (DNS rebinding).
//
// PAPPL 1.3.1 checks the Host header of each request with a rule that
// takes any name beginning with a digit ("1evil.example") and any name
// ending in ".local" ("evil.local"); such requests are served, and a web
// form read back through the same name carries a valid form token, so a
// foreign page can change printer settings.  No issue filed; the same rule
// up to 1.4.11.  PAPPL reads the headers with libcups's httpUpdate and
// checks the Host with no call the application could answer.
//
// The program therefore defines both functions itself, exported so that
// PAPPL's calls come here (the link option is set with the application's
// library): httpReadRequest notes the connection a thread of the server
// reads a request from, and once httpUpdate has read that request's
// headers it answers HTTP_STATUS_BAD_REQUEST (PAPPL then answers 400 and
// closes the connection) unless the Host header, without its port, is
// - empty (HTTP/1.0; PAPPL refuses an empty Host of HTTP/1.1 itself),
// - "localhost", the system's host name (papplSystemGetHostName) or this
//   machine's (gethostname), each also with or without ".local" and a
//   final dot, in any case,
// - an IPv4 or bracketed IPv6 address of this machine (a loopback
//   address, one of its interfaces, or the address the connection came
//   in on).
// Connections on the local socket are not checked.
#pragma once

#include <pappl/pappl.h>

#include <string>

// Keeps the system whose names count and whose log tells of refusals, and
// looks up libcups's functions; call once before the server's threads
// start.
void SetHostHeaderSystem(pappl_system_t* system);

// Whether host (a Host header without its port) names this server, given
// the server's and the machine's host names.  localAddress: the address
// the connection came in on, numeric, or empty.
bool HostNamesThisServer(const std::string& host, const std::string& systemName, const std::string& machineName,
                         const std::string& localAddress);
