// The summary "qv-printer-app --help" prints: the sub-commands, the options
// and the devices this application prints to.
#pragma once

// Writes the summary to standard output; data is unused (PAPPL's usage
// callback).
void ShowUsage(void* data);
