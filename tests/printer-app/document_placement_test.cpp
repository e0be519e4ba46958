// Document pages measured by Ghostscript and placed on the page image: the
// measuring pass's output read back, and pages of the paper's own size.
#include <gtest/gtest.h>

#include <vector>

#include "document_placement.h"

namespace {

// A4 with margins of 38 pixels at 300 dpi.
PlacementRequest OnA4(pappl_scaling_t scaling, ipp_orient_t orientation) {
  PlacementRequest request;
  request.nPageWidth = 2480;
  request.nPageHeight = 3508;
  request.area = {38, 38, 2404, 3432};
  request.sheet = {0, 0, 2480, 3508};
  request.scaling = scaling;
  request.orientation = orientation;
  return request;
}

TEST(DocumentPlacement, PageSizesAreReadFromTheirLinesOnly) {
  // A document's own output around the lines, a line cut short and sizes
  // that are not positive.
  const std::vector<DocumentPage> pages = ReadPageSizes(
      "hello from the document\nQV-PAGE-SIZE 595.276 841.89 \n(QV-PAGE-SIZE 1 1)\nQV-PAGE-SIZE 792 612 \n"
      "QV-PAGE-SIZE 0 612 \nQV-PAGE-SIZE -5 5\nQV-PAGE-SIZE 100 200");
  ASSERT_EQ(3u, pages.size());
  EXPECT_DOUBLE_EQ(595.276, pages[0].dWidth);
  EXPECT_DOUBLE_EQ(841.89, pages[0].dHeight);
  EXPECT_DOUBLE_EQ(792, pages[1].dWidth);
  EXPECT_DOUBLE_EQ(612, pages[1].dHeight);
  EXPECT_DOUBLE_EQ(200, pages[2].dHeight);
  EXPECT_TRUE(ReadPageSizes("").empty());
}

// Under auto and auto-fit a page of the paper's size (within 1 %) lies on
// the sheet, turned when only its turned size matches and no orientation
// was asked; every other case is placed as a picture.
TEST(DocumentPlacement, PaperSizedPagesLieOnTheSheet) {
  const PixelBox sheet{0, 0, 2480, 3508};
  const PixelBox fitted{38, 53, 2404, 3402};  // an A4 page fitted into the margins
  struct Case {
    const char* pszName;
    DocumentPage page;
    PlacementRequest request;
    bool bBorderless;
    PixelBox box;
    ipp_orient_t orientation;
  };
  const std::vector<Case> cases = {
      {"auto", {595, 842}, OnA4(PAPPL_SCALING_AUTO, IPP_ORIENT_NONE), false, sheet, IPP_ORIENT_PORTRAIT},
      {"auto-fit", {597, 840}, OnA4(PAPPL_SCALING_AUTO_FIT, IPP_ORIENT_NONE), false, sheet, IPP_ORIENT_PORTRAIT},
      {"landscape", {842, 595}, OnA4(PAPPL_SCALING_AUTO, IPP_ORIENT_NONE), false, sheet, IPP_ORIENT_LANDSCAPE},
      {"reverse",
       {842, 595},
       OnA4(PAPPL_SCALING_AUTO, IPP_ORIENT_REVERSE_LANDSCAPE),
       false,
       sheet,
       IPP_ORIENT_REVERSE_LANDSCAPE},
      {"half-turn",
       {595, 842},
       OnA4(PAPPL_SCALING_AUTO, IPP_ORIENT_REVERSE_PORTRAIT),
       false,
       sheet,
       IPP_ORIENT_REVERSE_PORTRAIT},
      {"fit", {595, 842}, OnA4(PAPPL_SCALING_FIT, IPP_ORIENT_NONE), false, fitted, IPP_ORIENT_PORTRAIT},
      {"letter",
       {612, 792},
       OnA4(PAPPL_SCALING_AUTO, IPP_ORIENT_NONE),
       false,
       {38, 198, 2404, 3111},
       IPP_ORIENT_PORTRAIT},
      // Asked across, a portrait A4 page is not of the turned paper's size.
      {"across",
       {595, 842},
       OnA4(PAPPL_SCALING_AUTO, IPP_ORIENT_LANDSCAPE),
       false,
       {38, 904, 2404, 1699},
       IPP_ORIENT_LANDSCAPE},
      // Borderless auto fills: the page covers the sheet, a pixel beyond.
      {"borderless",
       {595, 842},
       OnA4(PAPPL_SCALING_AUTO, IPP_ORIENT_NONE),
       true,
       {0, -1, 2480, 3510},
       IPP_ORIENT_PORTRAIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    PlacementRequest request = c.request;
    request.bBorderless = c.bBorderless;
    const std::vector<DocumentPage> pages = {c.page};
    const std::vector<Placement> placements = PlaceDocumentPages(pages, request);
    ASSERT_EQ(1u, placements.size());
    EXPECT_EQ(c.orientation, placements[0].orientation);
    const PixelBox& box = placements[0].box;
    EXPECT_EQ(c.box, box) << box.nLeft << "," << box.nTop << " " << box.nWidth << " x " << box.nHeight;
  }
}

}  // namespace
