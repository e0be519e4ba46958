// The program's own ippAddInteger, through which the application reaches
// two of PAPPL 1.3.1's own attributes that no call of its API reaches.
//
// The function is exported so that PAPPL's calls come here (the link
// option is set with the application's library); every call goes on to
// libcups's ippAddInteger, and two are changed or followed:
//
// - a printer's printer-id: PAPPL 1.3.1 writes a new printer's printer-id
//   into its attributes before it gives the printer its id, so a printer
//   made by Create-Printer (the web page, the "add" sub-command) answered
//   printer-id 0 to Get-Printer-Attributes until the server was restarted
//   (PAPPL issue 301, fixed in 1.4.3).  An integer "printer-id" of 0 in the
//   printer group gets the id the system hands out next, which is the one
//   the printer gets a moment later (papplSystemGetNextPrinterID).  Two
//   printers made at the very same moment could swap their numbers.
// - a job's job-id, as PAPPL adds it to the attributes of a job it makes:
//   the job gets its job-media-sheets-completed there (job_sheets.h).
#pragma once

#include <pappl/pappl.h>

// The system whose next printer id new printers get (set once it exists).
void SetNewPrinterIdSystem(pappl_system_t* system);
