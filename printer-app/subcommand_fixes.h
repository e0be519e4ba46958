// The sub-commands that PAPPL 1.3.1's main loop gets wrong, run by the
// application instead, against the same server PAPPL's would reach (the
// local socket, or the server of a -u URI):
//
// - delete and default -d PRINTER: PAPPL 1.3.1 gives a printer made by
//   Create-Printer the printer-id 0 in its attributes until the server is
//   restarted (PAPPL issue 301, fixed in 1.4.3), and its sub-commands look
//   the printer-id up there, so they failed with "Unable to get information
//   for printer: successful-ok".  The id is taken from the system's
//   system-configured-printers, which holds the real one (and, with
//   ipp_add_integer.h, the printer's attributes now do too).
// - modify: PAPPL 1.3.1 cannot change a printer's device (Set-Printer-
//   Attributes takes no device URI; "-v" was silently dropped), and its
//   Set-Printer-Attributes stores printer-location and printer-organization
//   as printer-geo-location and drops printer-organizational-unit (not
//   fixed in any PAPPL release up to 1.4.11).  Such a modify is refused
//   with the reason before anything is sent; the other options go to
//   PAPPL's modify.
// - add -v file:///path over the local socket: PAPPL refuses a file that
//   does not exist yet ("Unsupported device-uri"; its check runs before
//   any code of the application, up to 1.4.11); the file is made first,
//   empty, belonging to the server's user, and PAPPL's add runs.
// - shutdown: PAPPL's returns once the server was asked; this one waits,
//   at most kShutdownWait, until the server's process has ended.
// - options: PAPPL 1.3.1 lists neither sides, print-scaling nor any of
//   the model's own settings (the vendor attributes are listed since
//   1.4.0; sides and print-scaling are not up to 1.4.11); this one lists
//   them with the others.
// - status: PAPPL 1.3.1 writes the state reasons straight after the date
//   ("... GMTpaused."; not fixed up to 1.4.11); here they follow it in
//   brackets: "Running, stopped since DATE (paused)."
//
// When the server cannot be reached, PAPPL's own sub-command runs, which
// starts a private server where it would.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// How long shutdown waits for the server's process to end.
constexpr std::chrono::seconds kShutdownWait{60};

// Runs args (the program's command line) when it is one of the
// sub-commands above: true with nExit set to the exit status.  False when
// PAPPL's main loop is to run it.
bool RunFixedSubcommand(const std::vector<std::string>& args, int& nExit);
