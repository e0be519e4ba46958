// Finding printers on the network through DNS-SD, and what happens where
// it cannot work.
//
// PAPPL 1.3.1 reaches DNS-SD printers with an avahi client of its own and
// aborts the server when it cannot make one, as where no D-Bus system bus
// or avahi daemon runs ("avahi_service_browser_new: Assertion 'client'
// failed", device-network.c): when it lists devices (the Add Printer page,
// the PAPPL-Find-Devices request, "devices") and when it opens a dnssd://
// device.  Fixed in PAPPL 1.4.5 (pull request 320) for the listing.  Where
// avahi does not run at start, the application registers a "dnssd" device
// scheme of its own before PAPPL registers its schemes: it lists nothing
// and says why, and a dnssd:// device fails to open with a message.
// Discovery then stays off until the server is started again.
#pragma once

// Makes an avahi client as PAPPL does and tells whether it reaches a
// running avahi daemon.
bool NetworkDiscoveryAvailable();

// Registers PAPPL's device URI schemes, with the application's "dnssd"
// scheme where network discovery is not available.  Called first thing,
// before PAPPL lists or opens a device.  Returns whether network discovery
// is available.
bool PrepareDeviceSchemes();
