// A PDF's page sizes from its page tree, with qpdf.
#include "pdf_page_sizes.h"

// qpdf's headers without its old PointerHolder type (std::shared_ptr only).
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <exception>

// Opens the PDF with qpdf, takes its page list and turns each page of the range into a width and
// height, in the units of the media box. It succeeds only with at least one page; failures, qpdf's
// exceptions among them, come back as false with error set.
bool ReadPdfPageSizes(const std::string& path, int nFirstPage, int nLastPage, std::vector<DocumentPage>& pages,
                      std::string& error) {
  pages.clear();
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(pdf).getAllPages();
    // Page numbers count from 1, k from 0, and nEnd is exclusive: pages 2 to 4 of ten give k = 1,
    // 2, 3. A last page beyond the document is cut to the page count.
    const size_t nFirst = nFirstPage > 1 ? static_cast<size_t>(nFirstPage) - 1 : 0;
    const size_t nEnd = nLastPage > 0 ? std::min(all.size(), static_cast<size_t>(nLastPage)) : all.size();
    for (size_t k = nFirst; k < nEnd; ++k) {
      QPDFObjectHandle box = all[k].getMediaBox();
      if (!box.isRectangle()) {
        error = "page " + std::to_string(k + 1) + " has no media box";
        return false;
      }
      const QPDFObjectHandle::Rectangle rect = box.getArrayAsRectangle();
      DocumentPage page{std::fabs(rect.urx - rect.llx), std::fabs(rect.ury - rect.lly)};
      // /Rotate may be inherited from the page tree, and negative.
      QPDFObjectHandle rotate = all[k].getAttribute("/Rotate", false);
      // The second remainder brings negative turns into 0 to 359: -90 % 360 stays -90, plus 360 is
      // 270, so the sides swap.
      const long long nTurn = rotate.isInteger() ? ((rotate.getIntValue() % 360) + 360) % 360 : 0;
      if (nTurn == 90 || nTurn == 270) std::swap(page.dWidth, page.dHeight);
      if (page.dWidth <= 0 || page.dHeight <= 0) {
        error = "page " + std::to_string(k + 1) + " has an empty media box";
        return false;
      }
      pages.push_back(page);
    }
  } catch (const std::exception& e) {
    error = e.what();
    pages.clear();
    return false;
  }
  if (pages.empty()) error = "no pages in the range";
  return !pages.empty();
}
