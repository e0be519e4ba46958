// Printer defaults checked against the model, against the same tables a
// job's values are mapped with (option_map.h).
//
// PAPPL 1.3.1 stores a default of a vendor attribute without looking at
// its -supported values, and standard defaults (media, quality, colour
// mode, sides) without asking the driver (no release up to 1.4.11 checks
// them); a default no job can print with (brightness-default 51 where the
// model takes -50 to 50) then aborts every later job that names no value
// of its own.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "app_context.h"

// Whether the value of pAttr, a printer attribute a client sets (a
// "...-default" attribute, media-ready or media-col-ready), is one the
// model prints with.  Attributes that are no default of the model pass.
// False with error naming the attribute and the value.
bool CheckDefaultAgainstModel(const ModelInfo& model, ipp_attribute_t* pAttr, std::string& error);

// The reason the model cannot print on the media (its size, source and
// type), or empty.
std::string MediaProblem(const ModelInfo& model, const pappl_media_col_t& media);

// Sets the printer's vendor defaults that the model does not take back to
// the model's own default, with a line in the printer's log for each
// (PAPPL's web interface stores what a form sends, unchecked as well).
void ResetInvalidVendorDefaults(pappl_printer_t* printer, const ModelInfo& model);
