// Where the pages of a PDF or PostScript document go on the page image.
#include "document_placement.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr std::string_view kSizeTag = "QV-PAGE-SIZE ";

// Source pixels per point of a page given to PlacePicture: fine enough that
// rounding a page to whole source pixels moves nothing on the page image.
constexpr double kSourcePerPoint = 100;

std::string Number(double d) {
  char sz[32];
  std::snprintf(sz, sizeof sz, "%.4f", d);
  return sz;
}

// The matrix that takes the page (w x h points, origin bottom left) into
// the placement's box, turned as it says, on a page image nPageHeight
// pixels high: PostScript's [a b c d e f], x' = a x + c y + e,
// y' = b x + d y + f, in points of the page image.
std::string PageMatrix(const DocumentPage& page, const Placement& placement, int nPageHeight, int nPageDpi) {
  const double dPoint = 72.0 / nPageDpi;
  const PixelBox& box = placement.box;
  const double dLeft = box.nLeft * dPoint;
  const double dBottom = (nPageHeight - box.nTop - box.nHeight) * dPoint;
  const bool bTurned = QuarterTurn(placement.orientation);
  const double w = page.dWidth, h = page.dHeight;
  const double sx = box.nWidth * dPoint / (bTurned ? h : w);
  const double sy = box.nHeight * dPoint / (bTurned ? w : h);
  double m[6];
  switch (placement.orientation) {
    case IPP_ORIENT_LANDSCAPE:  // a quarter turn counter-clockwise: the top goes left
      m[0] = 0, m[1] = sy, m[2] = -sx, m[3] = 0, m[4] = dLeft + sx * h, m[5] = dBottom;
      break;
    case IPP_ORIENT_REVERSE_LANDSCAPE:  // a quarter turn clockwise: the top goes right
      m[0] = 0, m[1] = -sy, m[2] = sx, m[3] = 0, m[4] = dLeft, m[5] = dBottom + sy * w;
      break;
    case IPP_ORIENT_REVERSE_PORTRAIT:  // half a turn
      m[0] = -sx, m[1] = 0, m[2] = 0, m[3] = -sy, m[4] = dLeft + sx * w, m[5] = dBottom + sy * h;
      break;
    default:
      m[0] = sx, m[1] = 0, m[2] = 0, m[3] = sy, m[4] = dLeft, m[5] = dBottom;
      break;
  }
  std::string text = "[";
  for (int k = 0; k < 6; ++k) {
    if (k > 0) text += ' ';
    text += Number(m[k]);
  }
  text += ']';
  return text;
}

// Whether a page of w x h points has the size of the sheet, w' x h' pixels
// at nDpi: within 1 % each way.
bool SameSize(double dWidth, double dHeight, const PixelBox& sheet, int nDpi) {
  const double dSheetWidth = sheet.nWidth * 72.0 / nDpi, dSheetHeight = sheet.nHeight * 72.0 / nDpi;
  return std::fabs(dWidth - dSheetWidth) <= dSheetWidth / 100 &&
         std::fabs(dHeight - dSheetHeight) <= dSheetHeight / 100;
}

// A page of the paper's own size under auto or auto-fit on paper with
// margins: the sender laid it out for this paper (or fitted it to the
// printable area already, as a CUPS queue does), so it prints at its own
// size exactly on the sheet rather than shrunk into the margins a second
// time.  Turned when only its turned size matches and the job named no
// orientation.  Empty for any other page.
std::optional<Placement> PaperSizedPage(const DocumentPage& page, const PlacementRequest& request) {
  if ((request.scaling != PAPPL_SCALING_AUTO && request.scaling != PAPPL_SCALING_AUTO_FIT) || request.bBorderless ||
      request.sheet.nWidth < 1 || request.sheet.nHeight < 1) {
    return std::nullopt;
  }
  const bool bUpright = SameSize(page.dWidth, page.dHeight, request.sheet, request.nPageDpi);
  const bool bTurned = SameSize(page.dHeight, page.dWidth, request.sheet, request.nPageDpi);
  Placement placement;
  placement.box = request.sheet;
  switch (request.orientation) {
    case IPP_ORIENT_PORTRAIT:
    case IPP_ORIENT_REVERSE_PORTRAIT:
      if (!bUpright) return std::nullopt;
      placement.orientation = request.orientation;
      return placement;
    case IPP_ORIENT_LANDSCAPE:
    case IPP_ORIENT_REVERSE_LANDSCAPE:
      if (!bTurned) return std::nullopt;
      placement.orientation = request.orientation;
      return placement;
    default:
      if (!bUpright && !bTurned) return std::nullopt;
      placement.orientation = bUpright ? IPP_ORIENT_PORTRAIT : IPP_ORIENT_LANDSCAPE;
      return placement;
  }
}

}  // namespace

std::vector<std::string> PageSizesCommand(const char* pszGhostscript, double dPaperWidth, double dPaperHeight,
                                          int nFirstPage, int nLastPage, const std::string& document) {
  std::vector<std::string> argv = {pszGhostscript,
                                   "-q",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-sDEVICE=nullpage",
                                   "-dDEVICEWIDTHPOINTS=" + Number(dPaperWidth),
                                   "-dDEVICEHEIGHTPOINTS=" + Number(dPaperHeight)};
  if (nFirstPage > 1) argv.push_back("-dFirstPage=" + std::to_string(nFirstPage));
  if (nLastPage > 0) argv.push_back("-dLastPage=" + std::to_string(nLastPage));
  argv.insert(argv.end(), {"-c",
                           "<< /EndPage { exch pop dup 2 ne { (\\n" + std::string(kSizeTag) +
                               ") print currentpagedevice /PageSize get { =only ( ) print } forall (\\n) print flush "
                               "true } { pop false } ifelse } bind >> setpagedevice",
                           "-f", document});
  return argv;
}

std::vector<DocumentPage> ReadPageSizes(std::string_view text) {
  std::vector<DocumentPage> pages;
  while (!text.empty()) {
    const size_t nEnd = text.find('\n');
    std::string_view line = text.substr(0, nEnd);
    text = nEnd == std::string_view::npos ? std::string_view() : text.substr(nEnd + 1);
    if (!line.starts_with(kSizeTag)) continue;
    const std::string numbers(line.substr(kSizeTag.size()));
    char* pszEnd = nullptr;
    DocumentPage page;
    page.dWidth = std::strtod(numbers.c_str(), &pszEnd);
    page.dHeight = std::strtod(pszEnd, &pszEnd);
    if (std::isfinite(page.dWidth) && std::isfinite(page.dHeight) && page.dWidth > 0 && page.dHeight > 0) {
      pages.push_back(page);
    }
  }
  return pages;
}

std::vector<Placement> PlaceDocumentPages(std::span<const DocumentPage> pages, const PlacementRequest& base) {
  std::vector<Placement> placements;
  placements.reserve(pages.size());
  for (const DocumentPage& page : pages) {
    if (const std::optional<Placement> onSheet = PaperSizedPage(page, base); onSheet) {
      placements.push_back(*onSheet);
      continue;
    }
    PlacementRequest request = base;
    request.nSourceWidth = static_cast<int>(std::lround(page.dWidth * kSourcePerPoint));
    request.nSourceHeight = static_cast<int>(std::lround(page.dHeight * kSourcePerPoint));
    request.dSourcePpi = 72 * kSourcePerPoint;
    placements.push_back(PlacePicture(request));
  }
  return placements;
}

std::string PlacementPrologue(std::span<const DocumentPage> pages, std::span<const Placement> placements,
                              int nPageHeight, int nPageDpi) {
  // Every page: its matrix and its own size for the clip.
  std::string table;
  for (size_t k = 0; k < pages.size() && k < placements.size(); ++k) {
    table.append("  [").append(PageMatrix(pages[k], placements[k], nPageHeight, nPageDpi));
    table.append(" ").append(Number(pages[k].dWidth)).append(" ").append(Number(pages[k].dHeight)).append("]\n");
  }
  // The count lives in a dictionary of global memory, which restore leaves
  // as it is; the procedures hold the dictionary itself, not its name.
  return "%!PS\n"
         "true setglobal\n"
         "/qvplace << /n 0 /p [\n" +
         table +
         "] >> def\n"
         "false setglobal\n"
         "<< /BeginPage { pop //qvplace begin p n p length mod get aload pop\n"
         "      3 -1 roll concat 0 0 4 2 roll rectclip end } bind\n"
         "   /EndPage { exch pop dup 2 ne { //qvplace /n 2 copy get 1 add put true } { pop false } ifelse } bind\n"
         ">> setpagedevice\n";
}
