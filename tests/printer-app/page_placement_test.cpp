// Where a picture goes on the page image, for each print-scaling and
// orientation-requested, on a bordered A4 page image and a borderless
// 4 x 6 in one (300 dpi).
#include <gtest/gtest.h>

#include <vector>

#include "page_placement.h"

namespace {

// A4: 2480 x 3508 pixels, margins of 37 pixels.  Borderless 4 x 6 in:
// the sheet of 1200 x 1800 pixels with a bleed of 36 pixels all round.
constexpr PixelBox kA4Area{37, 37, 2406, 3434};
constexpr PixelBox kPhotoArea{36, 36, 1200, 1800};

PlacementRequest OnA4(int nWidth, int nHeight, double dPpi, pappl_scaling_t scaling, ipp_orient_t orientation) {
  PlacementRequest request;
  request.nSourceWidth = nWidth;
  request.nSourceHeight = nHeight;
  request.dSourcePpi = dPpi;
  request.nPageWidth = 2480;
  request.nPageHeight = 3508;
  request.area = kA4Area;
  request.scaling = scaling;
  request.orientation = orientation;
  return request;
}

PlacementRequest OnBorderlessPhoto(int nWidth, int nHeight, double dPpi, pappl_scaling_t scaling,
                                   ipp_orient_t orientation) {
  PlacementRequest request = OnA4(nWidth, nHeight, dPpi, scaling, orientation);
  request.nPageWidth = 1272;
  request.nPageHeight = 1872;
  request.area = kPhotoArea;
  request.bBorderless = true;
  return request;
}

TEST(PagePlacement, ScalingAndOrientationGiveTheBox) {
  struct Case {
    const char* pszName;
    PlacementRequest request;
    ipp_orient_t orientation;
    PixelBox box;
  };
  const std::vector<Case> cases = {
      // A landscape picture of unknown resolution on portrait A4: turned,
      // as large as the printable area allows, centred.
      {"landscape-turned-to-fit",
       OnA4(3000, 2000, 0, PAPPL_SCALING_AUTO, IPP_ORIENT_NONE),
       IPP_ORIENT_LANDSCAPE,
       {37 + (2406 - 2289) / 2, 37, 2289, 3434}},
      {"reverse-landscape-turned",
       OnA4(3000, 2000, 0, PAPPL_SCALING_FIT, IPP_ORIENT_REVERSE_LANDSCAPE),
       IPP_ORIENT_REVERSE_LANDSCAPE,
       {37 + (2406 - 2289) / 2, 37, 2289, 3434}},
      {"portrait-asked-keeps-it-across",
       OnA4(3000, 2000, 0, PAPPL_SCALING_FIT, IPP_ORIENT_PORTRAIT),
       IPP_ORIENT_PORTRAIT,
       {37, 37 + (3434 - 1604) / 2, 2406, 1604}},
      {"reverse-portrait-not-turned",
       OnA4(3000, 2000, 0, PAPPL_SCALING_FIT, IPP_ORIENT_REVERSE_PORTRAIT),
       IPP_ORIENT_REVERSE_PORTRAIT,
       {37, 37 + (3434 - 1604) / 2, 2406, 1604}},
      {"square-stays-portrait",
       OnA4(500, 500, 0, PAPPL_SCALING_FIT, IPP_ORIENT_NONE),
       IPP_ORIENT_PORTRAIT,
       {37, 37 + (3434 - 2406) / 2, 2406, 2406}},
      {"tall-picture-on-wide-page",
       [] {
         PlacementRequest r = OnA4(2000, 3000, 0, PAPPL_SCALING_FIT, IPP_ORIENT_NONE);
         r.nPageWidth = 3508, r.nPageHeight = 2480, r.area = {37, 37, 3434, 2406};
         return r;
       }(),
       IPP_ORIENT_LANDSCAPE,
       {37, 37 + (2406 - 2289) / 2, 3434, 2289}},
      // Fill covers the whole page image with its bleed and cuts evenly.
      {"fill-turned-cuts-top-and-bottom",
       OnBorderlessPhoto(1800, 1200, 0, PAPPL_SCALING_FILL, IPP_ORIENT_NONE),
       IPP_ORIENT_LANDSCAPE,
       {0, -18, 1272, 1908}},
      {"fill-cuts-left-and-right",
       OnBorderlessPhoto(1800, 1200, 0, PAPPL_SCALING_FILL, IPP_ORIENT_PORTRAIT),
       IPP_ORIENT_PORTRAIT,
       {-768, 0, 2808, 1872}},
      // Auto fills a borderless sheet even with a small picture; auto-fit
      // and auto on a bordered sheet leave a picture that fits as it is.
      {"auto-fills-borderless",
       OnBorderlessPhoto(600, 400, 300, PAPPL_SCALING_AUTO, IPP_ORIENT_PORTRAIT),
       IPP_ORIENT_PORTRAIT,
       {-768, 0, 2808, 1872}},
      {"auto-fit-small-on-borderless",
       OnBorderlessPhoto(600, 400, 300, PAPPL_SCALING_AUTO_FIT, IPP_ORIENT_PORTRAIT),
       IPP_ORIENT_PORTRAIT,
       {36 + 300, 36 + 700, 600, 400}},
      {"auto-small-on-bordered",
       OnA4(600, 400, 300, PAPPL_SCALING_AUTO, IPP_ORIENT_PORTRAIT),
       IPP_ORIENT_PORTRAIT,
       {37 + 903, 37 + 1517, 600, 400}},
      {"auto-fit-large-fits",
       OnA4(6000, 4000, 300, PAPPL_SCALING_AUTO_FIT, IPP_ORIENT_PORTRAIT),
       IPP_ORIENT_PORTRAIT,
       {37, 37 + (3434 - 1604) / 2, 2406, 1604}},
      {"auto-fit-unknown-resolution-fits",
       OnA4(60, 40, 0, PAPPL_SCALING_AUTO_FIT, IPP_ORIENT_PORTRAIT),
       IPP_ORIENT_PORTRAIT,
       {37, 37 + (3434 - 1604) / 2, 2406, 1604}},
      // None: the picture's own size, centred; cut evenly when larger.
      {"none-at-150-ppi",
       OnA4(400, 200, 150, PAPPL_SCALING_NONE, IPP_ORIENT_PORTRAIT),
       IPP_ORIENT_PORTRAIT,
       {37 + 803, 37 + 1517, 800, 400}},
      {"none-unknown-resolution",
       OnA4(400, 200, 0, PAPPL_SCALING_NONE, IPP_ORIENT_PORTRAIT),
       IPP_ORIENT_PORTRAIT,
       {37 + 903, 37 + 1567, 600, 300}},
      {"none-larger-than-page",
       OnA4(6000, 4000, 300, PAPPL_SCALING_NONE, IPP_ORIENT_PORTRAIT),
       IPP_ORIENT_PORTRAIT,
       {-1760, -246, 6000, 4000}},
      {"no-picture", OnA4(0, 400, 300, PAPPL_SCALING_FIT, IPP_ORIENT_PORTRAIT), IPP_ORIENT_PORTRAIT, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const Placement placement = PlacePicture(c.request);
    EXPECT_EQ(c.orientation, placement.orientation);
    EXPECT_EQ(c.box.nLeft, placement.box.nLeft);
    EXPECT_EQ(c.box.nTop, placement.box.nTop);
    EXPECT_EQ(c.box.nWidth, placement.box.nWidth);
    EXPECT_EQ(c.box.nHeight, placement.box.nHeight);
  }
}

}  // namespace
