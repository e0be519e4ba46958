// Printing JPEG and PNG images: the application reads the image itself
// (image_reader.h), places it on the page image of the job's paper by the
// job's print-scaling and orientation-requested (page_placement.h), and
// sends the page image into pwgfilter once per copy, like the pages of a
// document (job_runner.h).  PAPPL's own placement (papplJobFilterImage,
// 1.3.1, unchanged on PAPPL's master; no PAPPL issue filed) is not used:
// it turns a picture only when the job's orientation is "none", which a
// job without orientation-requested never is (it gets the printer's
// default, portrait), crops a picture that
// it shrinks for "fill" unevenly, most of it on the right and bottom, and
// places on PAPPL's sheet rather than on the page image with its bleed, so
// a borderless "fill" left the bleed white.
//
// PAPPL 1.3.1's own PNG reader loops for ever on a damaged or oversized PNG
// (a cut-short file, a JPEG sent as image/png, 30000 x 30000 pixels): its
// error path calls png_read_end, whose error jumps back into the same error
// path, filling the log with "libpng error" lines while no cancel reaches
// the job.  PAPPL 1.4.10 fixes it (PAPPL issue 398).  The filters here are
// registered for the driver's format, which PAPPL looks up before its own
// readers, so those never run.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <string>

// The largest image printed: each side at most kMaxImageSide pixels, and at
// most kMaxImagePixels pixels in all.  Larger images are refused when they
// are submitted over the network (request_guard.h) and end the job at once
// otherwise, with a message; PAPPL advertises the sides as jpeg-x-dimension-supported
// and jpeg-y-dimension-supported.
inline constexpr int kMaxImageSide = 16384;
inline constexpr size_t kMaxImagePixels = 64'000'000;

// Whether an image of nWidth x nHeight pixels is printed; when not, why
// ("the image is 30000 x 30000 pixels; images of at most ...").
bool ImageWithinLimits(int nWidth, int nHeight, std::string& reason);

// MIME filter callback for image/png and image/jpeg into the driver's
// format.  False (the job is aborted) with the reason as the job's message.
bool PrintImage(pappl_job_t* job, pappl_device_t* device, void* pContext);
