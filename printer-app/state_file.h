// The state file: the printers with their settings and defaults, and the
// jobs PAPPL remembers.
//
// PAPPL 1.3.1 writes it in place (cupsFileOpen mode "w"): with mode 0666
// less the umask, so that under the usual umask every user reads it (the
// file is made 0600 on PAPPL's master branch since September 2024, in no
// release yet), and cut short when the server dies while it writes.  It
// writes each value as it is: a line break in a value (a job's name, a
// printer's location) writes lines of their own, which at the next start
// add printers or end a printer's section early, so that the printers
// after it are lost; no release of PAPPL escapes them.
//
// The application's save callback saves it instead:
// - values with control characters are cleaned first (each becomes a
//   space): through PAPPL's setters where it has them (locations,
//   organizations, contacts, DNS-SD names, print groups of the system and
//   the printers), and in the written text for printer and job names, job
//   owners and formats, which PAPPL cannot change;
// - vendor defaults the model does not take are set back to the model's
//   (printer_defaults.h);
// - PAPPL writes into a new file of mode 0600 next to the state file,
//   which then replaces it whole.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

// Save callback (papplSystemSetSaveCallback); data is the AppContext,
// whose stateFile names the file.
bool SaveStateFile(pappl_system_t* system, void* pContext);

// Makes an existing state file readable by its owner only (one that an
// earlier version left readable by others).
void ProtectStateFile(const std::string& path);

// text with each value of values, as PAPPL writes it between quotes, and
// a control character in it, replaced by its clean form.
std::string CleanQuotedValues(std::string text, const std::vector<std::string>& values);
