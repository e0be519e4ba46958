// The submit sub-command checks each file before it sends it.
//
// The server refuses a document it cannot print when a network client
// submits it (document_format_guard.h), but PAPPL lets the clients of its
// local socket in without the application's check, so a text file given
// to "submit" was accepted, opened the device for nothing and ended
// "aborted" with no reason.  The sub-command therefore looks at the first
// bytes of each file itself and refuses, before it sends anything, what the
// server would refuse: plain text, an unknown format, raster of another
// colour space or depth.  Files that are all PJL jobs are sent as the
// printer's own format, which PAPPL's typing does not know.  A file given
// with an explicit document-format, standard input and files it cannot read
// are left to PAPPL.
#pragma once

#include <string>
#include <vector>

// For a submit command line (explicit, or files given without a
// sub-command): true with nExit 1 when a file is refused, after a message
// on standard error that names it and says why.  False when the command is
// to run; args then name the document-format of PJL files (pszRawFormat,
// the printer's own format).
bool RefuseUnprintableSubmit(std::vector<std::string>& args, const char* pszRawFormat, int& nExit);
