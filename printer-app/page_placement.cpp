// Where a picture goes on the page image.
#include "page_placement.h"

#include <algorithm>
#include <cmath>

namespace {

// The mode that applies once auto and auto-fit are decided.
pappl_scaling_t ResolvedScaling(const PlacementRequest& request, double dTurnedWidth, double dTurnedHeight) {
  switch (request.scaling) {
    case PAPPL_SCALING_FIT:
    case PAPPL_SCALING_FILL:
    case PAPPL_SCALING_NONE:
      return request.scaling;
    case PAPPL_SCALING_AUTO:
      if (request.bBorderless) return PAPPL_SCALING_FILL;
      [[fallthrough]];
    default:  // auto-fit
      break;
  }
  if (request.dSourcePpi <= 0) return PAPPL_SCALING_FIT;
  const double dPerPixel = request.nPageDpi / request.dSourcePpi;
  // Half a page image pixel of rounding is not "larger".
  const bool bLarger =
      dTurnedWidth * dPerPixel > request.area.nWidth + 0.5 || dTurnedHeight * dPerPixel > request.area.nHeight + 0.5;
  return bLarger ? PAPPL_SCALING_FIT : PAPPL_SCALING_NONE;
}

// The turn that lets the picture cover more of the printable area: a
// landscape picture on a portrait area is turned, and the other way round.
ipp_orient_t ChosenOrientation(const PlacementRequest& request) {
  switch (request.orientation) {
    case IPP_ORIENT_PORTRAIT:
    case IPP_ORIENT_LANDSCAPE:
    case IPP_ORIENT_REVERSE_LANDSCAPE:
    case IPP_ORIENT_REVERSE_PORTRAIT:
      return request.orientation;
    default:
      break;
  }
  const bool bWidePicture = request.nSourceWidth > request.nSourceHeight;
  const bool bTallPicture = request.nSourceWidth < request.nSourceHeight;
  const bool bWideArea = request.area.nWidth > request.area.nHeight;
  const bool bTallArea = request.area.nWidth < request.area.nHeight;
  return (bWidePicture && bTallArea) || (bTallPicture && bWideArea) ? IPP_ORIENT_LANDSCAPE : IPP_ORIENT_PORTRAIT;
}

// The box of w x h pixels centred on the target box (cut evenly when
// larger).
PixelBox Centred(const PixelBox& target, int nWidth, int nHeight) {
  return {target.nLeft + (target.nWidth - nWidth) / 2, target.nTop + (target.nHeight - nHeight) / 2, nWidth, nHeight};
}

// The orientation the job asked for; IPP_ORIENT_NONE (turn the picture
// to fill the page best) when it names none.  The printer's
// orientation-requested-default stays portrait, a value that IPP
// Everywhere clients and tests require, and PAPPL gives that default to a
// job without the attribute.
ipp_orient_t JobOrientation(pappl_job_t* job, const pappl_pr_options_t& options) {
  if (papplJobGetAttribute(job, "orientation-requested") == nullptr) return IPP_ORIENT_NONE;
  return options.orientation_requested;
}

// Turns a size in hundredths of millimetres into page image pixels.
double Pixels(int nHundredthsMm, int nDpi) { return nHundredthsMm * static_cast<double>(nDpi) / 2540.0; }

// The sheet's printable area in the page image: the sheet lies in the
// middle of the page image (a borderless page image is larger by its
// bleed), less the paper's margins, rounded inwards.
PixelBox PrintableArea(const ModelPaper& paper, int nPageWidth, int nPageHeight, int nDpi) {
  const double dSheetLeft = (nPageWidth - Pixels(paper.nWidth, nDpi)) / 2;
  const double dSheetTop = (nPageHeight - Pixels(paper.nLength, nDpi)) / 2;
  const int nLeft = static_cast<int>(std::ceil(dSheetLeft + Pixels(paper.nLeft, nDpi) - 1e-6));
  const int nTop = static_cast<int>(std::ceil(dSheetTop + Pixels(paper.nTop, nDpi) - 1e-6));
  const int nRight = static_cast<int>(std::floor(nPageWidth - dSheetLeft - Pixels(paper.nRight, nDpi) + 1e-6));
  const int nBottom = static_cast<int>(std::floor(nPageHeight - dSheetTop - Pixels(paper.nBottom, nDpi) + 1e-6));
  return {nLeft, nTop, nRight - nLeft, nBottom - nTop};
}

int Rounded(double d) { return std::max(1, static_cast<int>(std::lround(d))); }

}  // namespace

Placement PlacePicture(const PlacementRequest& request) {
  Placement placement;
  if (request.nSourceWidth < 1 || request.nSourceHeight < 1 || request.nPageWidth < 1 || request.nPageHeight < 1 ||
      request.area.nWidth < 1 || request.area.nHeight < 1 || request.nPageDpi < 1) {
    return placement;
  }
  placement.orientation = ChosenOrientation(request);
  const bool bTurned = QuarterTurn(placement.orientation);
  const double dWidth = bTurned ? request.nSourceHeight : request.nSourceWidth;
  const double dHeight = bTurned ? request.nSourceWidth : request.nSourceHeight;

  switch (ResolvedScaling(request, dWidth, dHeight)) {
    case PAPPL_SCALING_NONE: {
      const double dPpi = request.dSourcePpi > 0 ? request.dSourcePpi : kUnknownPpi;
      const double dScale = request.nPageDpi / dPpi;
      placement.box = Centred(request.area, Rounded(dWidth * dScale), Rounded(dHeight * dScale));
      break;
    }
    case PAPPL_SCALING_FILL: {
      const PixelBox page{0, 0, request.nPageWidth, request.nPageHeight};
      const double dScale = std::max(page.nWidth / dWidth, page.nHeight / dHeight);
      // The side that meets the page takes the page's size exactly.
      const bool bWidthMeets = page.nWidth / dWidth >= page.nHeight / dHeight;
      placement.box = Centred(page, bWidthMeets ? page.nWidth : Rounded(dWidth * dScale),
                              bWidthMeets ? Rounded(dHeight * dScale) : page.nHeight);
      break;
    }
    default: {  // fit
      const PixelBox& area = request.area;
      const double dScale = std::min(area.nWidth / dWidth, area.nHeight / dHeight);
      const bool bWidthMeets = area.nWidth / dWidth <= area.nHeight / dHeight;
      placement.box = Centred(area, bWidthMeets ? area.nWidth : Rounded(dWidth * dScale),
                              bWidthMeets ? Rounded(dHeight * dScale) : area.nHeight);
      break;
    }
  }
  return placement;
}

PlacementRequest JobPlacementRequest(pappl_job_t* job, const pappl_pr_options_t& options, const ModelPaper& paper,
                                     int nPageWidth, int nPageHeight, int nPageDpi) {
  PlacementRequest request;
  request.nPageWidth = nPageWidth;
  request.nPageHeight = nPageHeight;
  request.nPageDpi = nPageDpi;
  request.area = PrintableArea(paper, nPageWidth, nPageHeight, nPageDpi);
  ModelPaper wholeSheet;
  wholeSheet.nWidth = paper.nWidth;
  wholeSheet.nLength = paper.nLength;
  request.sheet = PrintableArea(wholeSheet, nPageWidth, nPageHeight, nPageDpi);
  request.bBorderless = paper.bBorderless;
  request.scaling = options.print_scaling;
  request.orientation = JobOrientation(job, options);
  return request;
}
