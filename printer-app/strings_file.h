// The printer's strings file: readable English labels for every vendor
// attribute and value and for the media types and sizes that have no
// standard label, as IPP clients (CUPS' driverless queues) show them.
//
// PAPPL 1.3.1 adds, for a strings file registered with a language
// (papplSystemAddStringsData), printer-strings-languages-supported to the
// printer's own attributes at every Get-Printer-Attributes, under a read
// lock: the attribute is answered once more with every request and the
// list grows while other requests read it (PAPPL issue 328, fixed in
// 1.4.6).  The file is therefore served as a plain resource, and the
// printer names it with attributes of its own.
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
