// Every value a Set-Printer-Attributes or Create-Printer request sets,
// checked whole before PAPPL acts on any of it.
//
// PAPPL 1.3.1 (_papplPrinterSetAttributes) marks a value it does not take
// as unsupported but still acts on it in the same pass, and acts on values
// of the right syntax without a check: a media-col-default or
// media-col-ready whose media-size-name is no PWG size name, or whose
// media-size is 0 x 0, makes _papplMediaColImport read a size that does
// not exist and the server crashes at once; a value of another syntax (an
// integer where a keyword belongs) is read as a missing string;
// print-content-optimize-default=bogus is answered "Printer attributes
// set." and the next job crashes in libc; orientation-requested-default=99
// and print-darkness-default=1000 are stored.  No issue filed; the
// media-col crash is not fixed up to 1.4.11 (1.4 checks the
// print-content-optimize keyword).
//
// The request guard therefore refuses the request, before PAPPL reads it,
// at the first printer attribute that is not among the attributes below
// with their syntax and number of values, or whose value the printer does
// not take:
//   media-col-default, media-col-ready (each member a size PWG names and the
//   model has, its margins, source, type and tracking), media-default,
//   media-ready, orientation-requested-default (3 to 7),
//   print-color-mode-default, print-content-optimize-default,
//   print-quality-default, printer-resolution-default (printer_defaults.h),
//   printer-contact-col, printer-geo-location, printer-location,
//   printer-organization, printer-organizational-unit, and NAME-default
//   of each vendor attribute of the model (its values only).
// Darkness, speed, label and Wi-Fi settings are none of this printer's.
// The administrators' local socket, where the guard does not run, gets the
// same check without the model as the request is read (ipp_read_limits.h);
// the model's values are checked there as they are stored
// (driver_defaults_hook.h).
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "app_context.h"

// The first printer attribute of the request that cannot be set on a
// printer of the model, with the reason; nullptr when every one can.
// pModel nullptr: only what PAPPL could not read without harm (the syntax,
// the number of values, sizes PWG names, the attributes above and those
// PAPPL reads although this printer has none of them); other names pass.
// bCreatePrinter: the request is a Create-Printer, whose printer-name,
// printer-device-id and driver and device attributes PAPPL reads itself.
ipp_attribute_t* RefusedSettableAttribute(ipp_t* pRequest, const ModelInfo* pModel, bool bCreatePrinter,
                                          std::string& reason);
