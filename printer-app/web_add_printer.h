// The web interface's "Add Printer" page, in place of PAPPL's own.
//
// PAPPL 1.3.1's page browses DNS-SD with no regard for whether avahi runs,
// and aborted the server where it does not (see network_discovery.h); nor
// can it say why it lists no network printer.  This page lists the
// printers PAPPL finds on USB, by SNMP and, when avahi ran at start, by
// DNS-SD; without avahi it says that network discovery is off.  A printer
// at a host name or address is added as "Network Printer", as on PAPPL's
// page, whose form fields, labels and answers it keeps.
#pragma once

#include <pappl/pappl.h>

// Registers the page at /addprinter; before the system runs, so that it
// replaces PAPPL's.  data of the page is the AppContext.
void AddPrinterPage(pappl_system_t* system, void* pContext);
