// Vendor attributes asked for with "all" beside other names.
//
// PAPPL 1.3.1 reads requested-attributes of Get-Printer-Attributes,
// Get-Jobs and Get-Job-Attributes with libcups's ippCreateRequestedArray.
// For "all" alone it answers "everything", vendor attributes too; for
// "all" beside other names (CUPS asks for "all" and "media-col-database"
// when it makes a driverless queue) libcups 2.4 puts its own list of
// standard names in place of "all", and every vendor attribute is left out
// of the response (no PAPPL issue filed; the same up to PAPPL 1.4.11 with
// libcups 2.4).
//
// The groups "printer-description" and "job-template" leave the vendor
// attributes out the same way, even alone, and libcups 2.4's printer
// description group lacks printer-strings-uri and
// printer-strings-languages-supported, so a driverless queue that CUPS
// makes had no labels for the model's media types and sources.
//
// The program therefore defines ippCreateRequestedArray itself, exported
// so that PAPPL's calls reach it (the link option is set with the
// application's library): it calls libcups's and, when "all" or one of
// the two groups was among the names, adds the vendor attributes of every
// model, NAME, NAME-default and NAME-supported, and for "all" and
// "printer-description" the strings file's two attributes.
#pragma once

#include "app_context.h"

// Takes the names of the models' vendor attributes (before the server
// starts; they are kept for the whole run).
void SetRequestedVendorNames(const AppContext& context);
