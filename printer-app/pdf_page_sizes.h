// The sizes of a PDF document's pages as Ghostscript will draw them, read
// with qpdf from the page tree alone (no page is interpreted): each page's
// media box, turned by its /Rotate.  Reading them this way costs a few
// milliseconds where a Ghostscript pass over the document costs its
// start-up and the interpretation of every page.
#pragma once

#include <string>
#include <vector>

#include "document_placement.h"

// The sizes of pages nFirstPage to nLastPage (0: to the end) of the PDF
// file.  False with error when qpdf cannot read the file (damaged beyond
// its repair, encrypted with a password): the caller measures the pages
// with Ghostscript then.
bool ReadPdfPageSizes(const std::string& path, int nFirstPage, int nLastPage, std::vector<DocumentPage>& pages,
                      std::string& error);
