// Documents the printer cannot print, refused when they are submitted.
//
// A document sent without a format (or as application/octet-stream) is
// typed by PAPPL from its first bytes; what PAPPL does not recognise, plain
// text among it, was accepted as application/octet-stream, and its job then
// opened the device, wrote nothing and ended "aborted" with no reason.
// Raster pages of a colour space or depth the printer does not list
// (Ghostscript's pwgraster and urf devices write 1-bit black by default)
// were accepted too, and PAPPL handed their 1-bit lines on as 8-bit gray:
// a squeezed, inverted strip on black, reported "completed".
//
// The first bytes of the document of a Print-Job or Send-Document request
// are read (without taking them from the client) before PAPPL reads them:
// - PDF, PostScript, JPEG, PNG pass; so does what the printer prints as it
//   is (a PJL job, which is typed as the driver's format so that it
//   prints);
// - PWG and Apple raster pass when their first page is 8-bit gray or 24-bit
//   RGB, and are refused with client-error-document-unprintable-error and
//   the page's colour space and depth otherwise;
// - anything else is refused with client-error-document-format-not-supported
//   and the reason (plain text named as such).
// A Send-Document refused so cancels its job.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <string_view>

// What the first bytes of a document are.
enum class DocumentKind { kPdf, kPostScript, kJpeg, kPng, kPwgRaster, kAppleRaster, kPjl, kText, kUnknown };

// The kind of a document that starts with these bytes.
DocumentKind SniffDocument(std::string_view start);

// Whether the first page of the PWG or Apple raster that starts with these
// bytes is one the printer takes: true when it is, or when the bytes hold
// no whole page header (the raster job judges it then).  False with reason
// set to a sentence that names the page's colour space and depth.
bool RasterPagePrintable(std::string_view start, std::string& reason);

// The reason a document of this kind (text or unknown) is refused.
std::string DocumentFormatRefusal(DocumentKind kind);

// Checks the document of the client's Print-Job or Send-Document request
// as above.  Returns HTTP_STATUS_CONTINUE when PAPPL is to go on, or the
// status that stops PAPPL after the refusal was answered.  pszRawFormat is
// the printer's own format.
http_status_t GuardDocumentFormat(pappl_client_t* client, ipp_t* pRequest, const char* pszRawFormat);
