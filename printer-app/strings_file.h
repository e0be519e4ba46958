// The printer's strings file: readable English labels for every vendor
// attribute and value and for the media types and sizes that have no
// standard label, as IPP clients (CUPS' driverless queues) and PAPPL's web
// pages show them.
//
// The file is registered with PAPPL for English (papplSystemAddStringsData),
// so that PAPPL's web pages label the vendor settings with it.  PAPPL 1.3.1
// then gets two attributes wrong, and the program's own ippAddStrings and
// ippAddString (exported, as ipp_add_integer.h describes) set them right:
// - at every Get-Printer-Attributes it adds printer-strings-languages-
//   supported once more to the printer's own attributes, under a read lock,
//   so the attribute came back once more with every request (PAPPL issue
//   328, fixed in 1.4.6): that addition to a printer's attributes (values
//   given, a message without a request-id) is skipped;
// - it answers printer-strings-uri with the first strings file of the
//   language, whichever model's it is: where the response already holds the
//   printer's own printer-strings-uri (the driver's attributes, added by
//   AddStringsAttributes), PAPPL's is skipped.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "app_context.h"

// The path of the model's English strings file on the server.
std::string StringsFilePath(const ModelInfo& model);

// The strings file of the model ("key" = "label"; lines), in UTF-8.
std::string StringsFileText(const ModelInfo& model);

// Serves each model's strings file (its text kept in the model).
void AddStringsFiles(pappl_system_t* system, AppContext& context);

// printer-strings-languages-supported and printer-strings-uri of a
// printer of the model, into the driver's attributes.  The URI names the
// host the context gives (localhost for a server on loopback only), else
// the system's host name.
void AddStringsAttributes(pappl_system_t* system, const ModelInfo& model, ipp_t* pAttrs);
