// Where the pages of a PDF or PostScript document go on the page image.
// Ghostscript reads the document once without drawing it and tells the size
// of every page it puts out (PageSizesCommand, ReadPageSizes); each page is
// then placed as a picture of that size (page_placement.h), and
// Ghostscript draws the document through a prologue that sets each page's
// transformation as the page begins (PlacementPrologue).  A PDF page's
// size is its media box turned by its /Rotate; a PostScript page's the
// size its setpagedevice asked for, or the job's paper when it asks none.
//
// The prologue counts the pages put out itself, in global memory that the
// document's save and restore leave alone, and places the page of that
// number; a document that ends up with more pages than were measured
// starts over at the first placement.  A PostScript page that calls
// initmatrix or initgraphics after it began (rare in what applications
// print) draws in the unplaced page image from then on, as a document
// that sets BeginPage or EndPage itself does.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "page_placement.h"

// One page as the page device sees it, in points.
struct DocumentPage {
  double dWidth = 0, dHeight = 0;
};

// Ghostscript's command line that reads the document (pages nFirstPage to
// nLastPage, 0: to the end) without drawing it and writes one line
// "QV-PAGE-SIZE width height" for every page on standard output.  Pages
// that ask no size get the paper's, dPaperWidth x dPaperHeight points.
std::vector<std::string> PageSizesCommand(const char* pszGhostscript, double dPaperWidth, double dPaperHeight,
                                          int nFirstPage, int nLastPage, const std::string& document);

// The pages in what PageSizesCommand's Ghostscript wrote; other lines (a
// document's own output) are skipped, as are sizes that are not positive.
std::vector<DocumentPage> ReadPageSizes(std::string_view text);

// The placement of each page, as a picture of the page's size with the
// scaling, orientation and page image of base (its source fields are set
// here).  One exception: under auto and auto-fit on paper with margins, a
// page of the paper's own size (within 1 %) prints at that size exactly on
// the sheet.  It is no larger than the paper; its sender laid it out for
// the paper, often fitted to the printable area already (a CUPS queue
// does), and shrinking it into the margins again would leave them double.
std::vector<Placement> PlaceDocumentPages(std::span<const DocumentPage> pages, const PlacementRequest& base);

// The PostScript prologue that Ghostscript runs before the document: each
// page begins transformed into its placement and clipped to its own size.
// pages and placements are of the same length, at least 1.
std::string PlacementPrologue(std::span<const DocumentPage> pages, std::span<const Placement> placements,
                              int nPageHeight, int nPageDpi);

// PostScript that makes the prologue's page count start again (before each
// further set of copies of the document).  Does nothing without the prologue.
inline constexpr const char* kPlacementRestart = "/qvplace where { /qvplace get /n 0 put } if";
