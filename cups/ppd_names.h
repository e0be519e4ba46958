// The names the PPD shows where they differ from the settings table's.
//
// The PPD's options are the settings rows by name, with one exception: the
// two-sided row is the standard Duplex option (None, DuplexNoTumble,
// DuplexTumble, the row's own value names).  The spooler's filters know a
// two-sided job only from Duplex or "sides": they put copies and
// collated sets on sheets of their own, and a two-sided job under a name
// of our own came out with each page on both sides of a sheet and a set
// starting on the back of the one before.  The wrapper hands Duplex to the
// configuration tool as the row's option.
//
// A choice's label may differ from the tool's display text where that
// text is wrong for a dialog (the tool keeps its own).
#pragma once

#include <string>

#include "qvfiletool.h"

// The PPD option keyword of a settings row: "Duplex" for the two-sided row,
// the row's name otherwise (rowName).
std::string PpdKeyword(RcRow nRow, const std::string& rowName);

// The keyword under which the two-sided row came in PPDs before it became
// the standard Duplex option; a queue made with such a PPD still sends it.
constexpr const char* kFormerDuplexKeyword = "QVDuplex";

// The label of a choice in print dialogs: display, unless the PPD shows
// that choice under another text.
std::string PpdChoiceLabel(RcRow nRow, const std::string& choice, const std::string& display);
