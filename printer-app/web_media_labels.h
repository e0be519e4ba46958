// Labels of the web pages that PAPPL gets wrong.
//
// PAPPL's own strings, which its web pages use, label ISO B5
// (iso_b5_176x250mm) an envelope in every language it ships ("B5
// Envelope", "B5 Umschlag", ...); 1.3.1 has that and no later release
// changes it (no PAPPL issue filed).  A label of PAPPL's cannot be replaced
// through its interface: an application's strings are added only for keys
// PAPPL does not have, and registering them with a language repeats
// printer-strings-languages-supported (strings_file.h).  The label is
// therefore rewritten in place, in the text PAPPL keeps for each of its
// languages, before the server answers its first client.
#pragma once

#include <pappl/pappl.h>

// The label of ISO B5 on the web pages, in every language.  English uses
// the strings file's label; a language whose text is too short for it gets
// the shorter kIsoB5ShortLabel.
inline constexpr const char* kIsoB5Label = "B5 (ISO)";
inline constexpr const char* kIsoB5ShortLabel = "ISO B5";

// Rewrites PAPPL's ISO B5 labels as above.  Call before papplSystemRun.
void CorrectWebMediaLabels(pappl_system_t* system);
