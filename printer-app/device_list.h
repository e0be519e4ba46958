// The "devices" sub-command: the printers PAPPL finds on USB, by SNMP and,
// when the avahi daemon runs, by DNS-SD, one device URI a line (with -v
// also the description and the IEEE-1284 device ID).  PAPPL's own listing
// stops the program in the DNS-SD client library when no avahi daemon
// runs, so the program lists devices itself.
#pragma once

// Runs the sub-command with its arguments after "devices".  Returns the
// exit status.
int ListDevices(int nArgc, char** ppszArgv);
