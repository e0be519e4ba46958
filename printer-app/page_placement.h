// Where a picture goes on the page image: from the picture's size and
// resolution, the page image, the printable area of the sheet and the
// job's print-scaling and orientation-requested, the quarter turns of the
// picture and the box it is scaled into.  Pure calculation; the image job
// (image_job.cpp) draws the pixels by it.
//
// The meanings of the scaling modes:
//   fit      the whole picture as large as the printable area allows,
//            centred in it;
//   fill     the whole page image covered (the bleed of a borderless sheet
//            too), the picture cut evenly on the two sides that stick out;
//   none     the picture at its own size, centred in the printable area,
//            cut evenly on the sides that do not fit;
//   auto     fill on a borderless sheet; otherwise fit when the picture is
//            larger than the printable area, else none;
//   auto-fit fit when the picture is larger than the printable area, else
//            none.
// A picture of unknown resolution counts as larger than any page for auto
// and auto-fit, and is taken at kUnknownPpi pixels per inch for none.
#pragma once

#include <pappl/pappl.h>

#include "app_context.h"

// The resolution taken for a picture that names none and prints at its own
// size: a screen shot of 1920 x 1080 pixels then fits on A4 and Letter.
inline constexpr int kUnknownPpi = 200;

// A rectangle of the page image in pixels, left and top from the page
// image's top left corner (may be negative: off the page).
struct PixelBox {
  int nLeft = 0, nTop = 0, nWidth = 0, nHeight = 0;
  bool operator==(const PixelBox&) const = default;
};

struct PlacementRequest {
  int nSourceWidth = 0, nSourceHeight = 0;  // the picture in its pixels
  double dSourcePpi = 0;                    // its pixels per inch, 0 when unknown
  int nPageWidth = 0, nPageHeight = 0;      // the page image in pixels
  int nPageDpi = 300;                       // the page image's pixels per inch
  PixelBox area;                            // the printable area in the page image
  PixelBox sheet;                           // the whole sheet in the page image
  bool bBorderless = false;                 // the sheet is printed to its edges
  pappl_scaling_t scaling = PAPPL_SCALING_AUTO;
  // 3 to 6 as in IPP (portrait, landscape = a quarter turn counter-clockwise,
  // reverse landscape = a quarter turn clockwise, reverse portrait = half a
  // turn); IPP_ORIENT_NONE (or any other value) chooses portrait or
  // landscape, whichever lets the picture cover more of the printable area.
  ipp_orient_t orientation = IPP_ORIENT_NONE;
};

struct Placement {
  ipp_orient_t orientation = IPP_ORIENT_PORTRAIT;  // the turn applied, 3 to 6
  PixelBox box;                                    // where the turned picture is drawn, scaled to fill the box
};

// The placement of the picture.  A request without a picture or page
// (a size below 1) gives an empty box.
Placement PlacePicture(const PlacementRequest& request);

// Whether the orientation turns the picture a quarter turn (width and
// height swap).
constexpr bool QuarterTurn(ipp_orient_t orientation) {
  return orientation == IPP_ORIENT_LANDSCAPE || orientation == IPP_ORIENT_REVERSE_LANDSCAPE;
}

// The placement request of a job's pages on a page image of nPageWidth x
// nPageHeight pixels at nPageDpi of the job's paper: the printable area,
// borderless or not, and the job's print-scaling and orientation (no
// orientation-requested in the job: IPP_ORIENT_NONE, turned to fill
// best).  The source fields are left to the caller.
PlacementRequest JobPlacementRequest(pappl_job_t* job, const pappl_pr_options_t& options, const ModelPaper& paper,
                                     int nPageWidth, int nPageHeight, int nPageDpi);
