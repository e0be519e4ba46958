// The server's system object, made from the "-o name=value" options of the
// command line:
//
//   server-port, server-hostname, server-name, log-file, log-level
//   (fatal|error|warn|info|debug), spool-directory, state-file,
//   private-server (local socket only), job-cpu-limit (CPU seconds
//   Ghostscript may use for a job; 0: none), server-options
//   (comma-separated: none, no-multi-queue, no-web-interface, web-log,
//   web-network, web-remote, web-security, no-tls), and those that decide
//   who gets in (access_options.h): listen-hostname, auth-service,
//   admin-group, admin-socket, file-device-directory.
//
// Without them the server keeps its state and spool under /var/lib and
// /var/spool when run as root, under $XDG_CONFIG_HOME (or ~/.config)
// otherwise.  Per-job files live in <spool-directory>/jobs; what a server
// that ended without cleaning up left there is removed at start, and the
// jobs it left are set right (crash_recovery.h).
#pragma once

#include <pappl/pappl.h>

// System callback of the main loop; data is the AppContext.
pappl_system_t* SystemCallback(int nOptions, cups_option_t* pOptions, void* pContext);
