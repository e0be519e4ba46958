// Documents the printer cannot print, refused when they are submitted
// (document_format_guard.h).
#include "document_format_guard.h"

#include <cups/raster.h>

#include <algorithm>
#include <cstring>

#include "submission_refusal.h"

namespace {

// libcups reads the raster header from the peeked bytes.
struct PeekedBytes {
  // A view of the caller's buffer, which must outlive the raster stream that reads from it.
  std::string_view bytes;
  size_t nPos = 0;
};

// Gives what is left when more is asked for, then 0, which libcups takes as the end of the stream.
// A page header cut off by the end of the peeked bytes therefore fails to read instead of running
// past the buffer.
ssize_t ReadPeeked(void* pData, unsigned char* pBuffer, size_t nBytes) {
  PeekedBytes& peeked = *static_cast<PeekedBytes*>(pData);
  const size_t nCopy = std::min(nBytes, peeked.bytes.size() - peeked.nPos);
  std::memcpy(pBuffer, peeked.bytes.data() + peeked.nPos, nCopy);
  peeked.nPos += nCopy;
  return static_cast<ssize_t>(nCopy);
}

// For the refusal's text only; the caller adds the number, which tells apart the spaces that share
// a name or have none here.
const char* ColorSpaceName(unsigned nSpace) {
  switch (nSpace) {
    case CUPS_CSPACE_W:
    case CUPS_CSPACE_SW:
      return "gray";
    case CUPS_CSPACE_K:
      return "black";
    case CUPS_CSPACE_RGB:
    case CUPS_CSPACE_SRGB:
      return "RGB";
    case CUPS_CSPACE_ADOBERGB:
      return "Adobe RGB";
    case CUPS_CSPACE_CMYK:
      return "CMYK";
    default:
      return "colour space";
  }
}

}  // namespace

std::string DocumentFormatRefusal(DocumentKind kind) {
  const char* pszWhat = kind == DocumentKind::kText ? "The document is plain text, which this printer does not print"
                                                    : "The document's format was not recognised";
  return std::string(pszWhat) +
         "; it prints PDF, PostScript, JPEG, PNG, PWG Raster and Apple Raster (print text through CUPS, which "
         "converts it, or as a PDF)";
}

// The signatures are tried before the text check, because a PDF, PostScript or PJL start can
// consist of text characters alone and would otherwise count as plain text.
DocumentKind SniffDocument(std::string_view start) {
  // PAPPL's own typing, in its order.
  if (start.starts_with("%PDF")) return DocumentKind::kPdf;
  if (start.starts_with("%!")) return DocumentKind::kPostScript;
  // The size is tested first because the fourth byte is read directly.
  if (start.size() >= 4 && start.starts_with("\377\330\377") && static_cast<unsigned char>(start[3]) >= 0xe0 &&
      static_cast<unsigned char>(start[3]) <= 0xef) {
    return DocumentKind::kJpeg;
  }
  if (start.starts_with("\211PNG")) return DocumentKind::kPng;
  if (start.starts_with("RaS2PwgR")) return DocumentKind::kPwgRaster;
  // The length is given because the signature ends in a NUL byte, which a view made from the bare
  // literal would drop.
  if (start.starts_with(std::string_view("UNIRAST\0", 8))) return DocumentKind::kAppleRaster;
  if (start.starts_with("\033%-12345X")) return DocumentKind::kPjl;
  // Without this an empty start would skip the loop and come out as text.
  if (start.empty()) return DocumentKind::kUnknown;
  // Text: no control characters but white space, form feed and escape,
  // and valid UTF-8 (a character cut at the end of the bytes counts).
  size_t nPos = 0;
  while (nPos < start.size()) {
    const unsigned char c = static_cast<unsigned char>(start[nPos]);
    if (c < 0x80) {
      if (c < 0x20 && std::strchr("\t\n\r\f\033", c) == nullptr) return DocumentKind::kUnknown;
      if (c == 0x7f) return DocumentKind::kUnknown;
      ++nPos;
      continue;
    }
    // The lead byte tells the character's length: 0xc3 gives 2, 0xe2 gives 3, 0xf0 gives 4. A
    // continuation byte such as 0x82 in this place gives 0.
    const size_t nLength = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
    if (nLength == 0) return DocumentKind::kUnknown;
    for (size_t k = 1; k < nLength && nPos + k < start.size(); ++k) {
      if ((static_cast<unsigned char>(start[nPos + k]) & 0xc0) != 0x80) return DocumentKind::kUnknown;
    }
    // May step past the end when the last character is cut: with 8192 bytes and a three-byte
    // character at 8190, nPos becomes 8193 and the loop ends with the text accepted.
    nPos += nLength;
  }
  return DocumentKind::kText;
}

// Lets libcups parse the header, so both raster formats and their byte orders come out in the same
// fields. Only a header that was read in full can lead to a refusal.
bool RasterPagePrintable(std::string_view start, std::string& reason) {
  PeekedBytes peeked{start};
  cups_raster_t* pRaster = cupsRasterOpenIO(ReadPeeked, &peeked, CUPS_RASTER_READ);
  if (pRaster == nullptr) return true;
  cups_page_header2_t header;
  const bool bHeader = cupsRasterReadHeader2(pRaster, &header) != 0;
  cupsRasterClose(pRaster);
  if (!bHeader) return true;
  const bool bGray = header.cupsBitsPerPixel == 8 &&
                     (header.cupsColorSpace == CUPS_CSPACE_SW || header.cupsColorSpace == CUPS_CSPACE_W);
  const bool bColor = header.cupsBitsPerPixel == 24 &&
                      (header.cupsColorSpace == CUPS_CSPACE_SRGB || header.cupsColorSpace == CUPS_CSPACE_RGB);
  // Depth and colour space must fit together. A 1-bit black page (colour space 3) sets neither
  // flag and is refused as "1-bit black"; 24-bit Adobe RGB is refused for its colour space alone.
  if (header.cupsBitsPerColor == 8 && (bGray || bColor)) return true;
  reason = "The raster's pages are " + std::to_string(header.cupsBitsPerPixel) + "-bit " +
           ColorSpaceName(header.cupsColorSpace) + " (colour space " + std::to_string(header.cupsColorSpace) +
           "); this printer takes 8-bit gray and 24-bit sRGB raster (sgray_8, srgb_8; Apple raster W8, SRGB24)";
  return false;
}

http_status_t GuardDocumentFormat(pappl_client_t* client, ipp_t* pRequest, const char* pszRawFormat) {
  http_t* http = papplClientGetHTTP(client);
  // Only in this state does the client still have document data to send; otherwise there is
  // nothing to peek at.
  if (httpGetState(http) != HTTP_STATE_POST_RECV) return HTTP_STATUS_CONTINUE;
  ipp_attribute_t* pFormat = ippFindAttribute(pRequest, "document-format", IPP_TAG_MIMETYPE);
  const char* pszFormat = ippGetString(pFormat, 0, nullptr);
  // A request without the attribute gives a null string here and is treated like
  // application/octet-stream.
  const std::string_view format = pszFormat != nullptr ? pszFormat : "application/octet-stream";
  const bool bDetect = format == "application/octet-stream";
  if (!bDetect && format != "image/pwg-raster" && format != "image/urf") return HTTP_STATUS_CONTINUE;

  // As many bytes as PAPPL reads to type a document: a raster page header
  // fits.
  char aStart[8192];
  // Peeking leaves the bytes in the connection's buffer, so PAPPL still reads the document from
  // its first byte. It may return fewer bytes than asked for, even less than a page header.
  const ssize_t nPeeked = httpPeek(http, aStart, sizeof aStart);
  if (nPeeked <= 0) return HTTP_STATUS_CONTINUE;  // nothing sent yet: PAPPL judges it
  const std::string_view start(aStart, static_cast<size_t>(nPeeked));
  const DocumentKind kind = SniffDocument(start);

  ipp_status_t status = IPP_STATUS_OK;
  std::string reason;
  if (kind == DocumentKind::kPwgRaster || kind == DocumentKind::kAppleRaster) {
    if (!RasterPagePrintable(start, reason)) status = IPP_STATUS_ERROR_DOCUMENT_UNPRINTABLE;
  } else if (!bDetect) {
    return HTTP_STATUS_CONTINUE;  // raster named but not raster: the raster job reports it
  } else if (kind == DocumentKind::kPjl) {
    // PAPPL does not type the printer's own format; the job prints as it is.
    if (pFormat != nullptr) {
      // pFormat is the request's own attribute, so PAPPL sees the new value when it goes on with
      // the request.
      ippSetString(pRequest, &pFormat, 0, pszRawFormat);
    } else {
      ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, pszRawFormat);
    }
    return HTTP_STATUS_CONTINUE;
  } else if (kind == DocumentKind::kText || kind == DocumentKind::kUnknown) {
    status = IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED;
    reason = DocumentFormatRefusal(kind);
  }
  // PDF, PostScript, JPEG and PNG match no branch above and leave here with the status untouched,
  // as does raster that can be printed.
  if (status == IPP_STATUS_OK) return HTTP_STATUS_CONTINUE;

  return RefuseDocument(client, pRequest, status, reason, pFormat);
}
