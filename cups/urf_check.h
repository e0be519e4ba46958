// The pre-filter of URF documents (qvurfcheck): passes a URF document on
// unchanged when every page is one the spooler's URF filter reads right,
// and refuses it with the reason otherwise.
//
// A URF document reaches the driver through the spooler's own filters
// (rastertopdf, pdftopdf), which read only what the format defines.
// Ghostscript's urf device writes 1-bit pages by default; rastertopdf read
// them as a black page with stripes and the job "completed".  Only the
// page kinds this printer takes are let through: 8-bit sGray (W8) and
// 24-bit sRGB (SRGB24).
//
// A URF document: "UNIRAST\0", a 4-byte page count, then per page a
// 32-byte header (bits per pixel, colour space, duplex, quality, 8 bytes,
// width, height, resolution as 4-byte big-endian numbers, 8 bytes) and its
// lines: a line repeat count byte, then runs of pixels until the line is
// full: n < 128 one pixel n + 1 times, n > 128 257 - n pixels as they are,
// 128 the rest of the line white.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The URF page header's fields this check reads.
struct UrfPageHeader {
  int nBitsPerPixel = 0;
  int nColorSpace = 0;  // 0 sGray, 1 sRGB, 2 CIELab, 3 AdobeRGB, 4 Gray, 5 RGB, 6 CMYK
  uint32_t nWidth = 0;
  uint32_t nHeight = 0;
  uint32_t nResolution = 0;
};

// Reads the fields of a 32-byte page header.
UrfPageHeader ParseUrfPageHeader(const uint8_t* pHeader);

// Whether the page is one this printer takes.  False with error set to a
// sentence naming the page (nPage, from 1) and what it is.
bool CheckUrfPage(const UrfPageHeader& header, int nPage, std::string& error);

// Copies a URF document from in to out as it checks it, page by page: a
// page goes on once it is whole and good (it is held in memory until
// then).  False with error set: a page this printer does not take, a
// document cut short or damaged, or a failed write.  The pages before stay
// written.
bool CopyCheckedUrf(FILE* in, FILE* out, std::string& error);
