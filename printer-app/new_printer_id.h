// The printer-id of a printer made while the server runs.
//
// PAPPL 1.3.1 writes a new printer's printer-id into its attributes before
// it gives the printer its id, so a printer made by Create-Printer (the web
// page, the "add" sub-command) answered printer-id 0 to Get-Printer-
// Attributes until the server was restarted (PAPPL issue 301, fixed in
// 1.4.3).  No call of PAPPL's API reaches those attributes afterwards.
//
// The program therefore defines ippAddInteger itself, exported so that
// PAPPL's calls reach it (the link option is set with the application's
// library): an integer "printer-id" of 0 added to the printer group is given
// the id the system hands out next, which is the one the printer gets a
// moment later (papplSystemGetNextPrinterID).  Every other call goes to
// libcups's ippAddInteger as it is.  Two printers made at the very same
// moment could swap their numbers.
#pragma once

#include <pappl/pappl.h>

// The system whose next printer id new printers get (set once it exists).
void SetNewPrinterIdSystem(pappl_system_t* system);
