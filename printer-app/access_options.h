// Who reaches the server: where it listens, who logs in, the local socket
// of the administrators and the folder of file: devices.  Options
// (-o name=value):
//
//   listen-hostname=HOST  the network listeners, "localhost" when not
//       given.  A name that is not loopback only ("*", an address or host
//       name of the network) needs auth-service and admin-group both: PAPPL
//       1.3.1 shows its pages of administration (add printers, change
//       defaults) to every client that asks, whatever web-remote says,
//       unless logins are on (client_auth.h).  A path ("/run/x.sock") is
//       a local socket, which PAPPL makes mode 0777 and whose clients it
//       takes for administrators: its folder is checked as admin-socket's.
//   auth-service=SERVICE  the PAM service that checks logins.
//   admin-group=GROUP     the group whose members administer the server.
//   admin-socket=PATH     a local socket for the sub-commands (add,
//       printers, ...) of administrators.  PAPPL takes every client of a
//       local socket for an administrator, so the folder of PATH decides
//       who may use it and must not let every user in.  The package's
//       service listens on /run/qv-printer-app/qv-printer-app.sock (folder
//       mode 0750, group lpadmin), and /run/qv-printer-app.sock, where the
//       sub-commands of root and then of every user look, links to it.
//   file-device-directory=DIR  the folder file: devices may write into
//       (file_device.h).
//
// The sub-commands also start a private server of their own, which
// listens on a local socket only.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "app_context.h"

struct AccessOptions {
  std::string listenHostname;  // network listeners; empty: none
  std::string adminGroup;
  std::string adminSocket;  // empty: none
};

// Reads the options above into access and context (auth service, file
// device folder).  False with error, a sentence for the administrator,
// when the server must not start so.
bool ReadAccessOptions(int nOptions, cups_option_t* pOptions, AppContext& context, AccessOptions& access,
                       std::string& error);

// Sets up the new system: the admin group, the listeners, the callbacks
// that check clients (client_auth.h) and keep job passwords
// (job_passwords.h).  False with error when the admin socket cannot be
// made.
bool SetUpAccess(pappl_system_t* system, AppContext& context, const AccessOptions& access, std::string& error);

// Whether a listen-hostname value listens on loopback (or a local socket)
// only.
bool IsLoopbackOnly(const std::string& hostname);
