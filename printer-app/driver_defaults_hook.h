// The program's own papplPrinterSetDriverDefaults and
// papplPrinterSetReadyMedia: defaults and ready media checked against the
// printer's model before PAPPL stores them, whoever sets them.
//
// PAPPL 1.3.1's web pages store what their forms send: on the Printing
// Defaults page a print-content-optimize, print-quality or print-scaling
// keyword it does not know becomes 0 ("Changes saved."; the next job
// crashes in libc and is lost), a vendor value is stored as sent (or, for
// an integer attribute that is no number, the default is dropped); on the
// Media page any PWG size and type is stored as ready.  A changed
// orientation-requested-default is answered with success and dropped
// (papplPrinterSetDriverDefaults copies every default but this one; kept
// since 1.4).  PAPPL checks only
// the colour mode, sides, resolution and the media default's size range
// (validate_defaults).  No issue filed; not fixed up to 1.4.11.  The forms
// are read by PAPPL itself, after the authentication callback, so the
// request guard cannot see them; both pages save through these two
// functions, which PAPPL calls through its own exported symbols.
//
// The program therefore defines them itself, exported so that PAPPL's calls
// come here (the link option is set with the application's library): each
// checks the values it changes against the printer's model (once the
// system runs: loading the state file sets what an earlier run stored,
// which the state saving checks) and, when one is refused,
// logs it and returns false without calling PAPPL's (a change of
// orientation-requested-default is refused so), which the pages answer
// with "Bad printer defaults." and Set-Printer-Attributes with "One or more
// attribute values were not supported."  Values that pass go to PAPPL's own
// function.  Set-Printer-Attributes is checked earlier, whole
// (settable_attributes.h); this is the check of what reaches the store.
#pragma once

// Looks up PAPPL's two functions; call once before other threads start.
void LoadDriverDefaultsHook();
