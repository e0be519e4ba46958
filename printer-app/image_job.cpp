// An image job, start to end.
#include "image_job.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_context.h"
#include "document_job.h"
#include "image_reader.h"
#include "job_programs.h"
#include "job_runner.h"
#include "option_map.h"
#include "page_placement.h"

namespace {

struct OptionsDeleter {
  void operator()(pappl_pr_options_t* p) const { papplJobDeletePrintOptions(p); }
};

bool StopWhenCanceled(void* pJob) { return papplJobIsCanceled(static_cast<pappl_job_t*>(pJob)); }

// Ends the job with the reason as its message and state reason.
bool Refuse(pappl_job_t* job, pappl_jreason_t reason, const std::string& error) {
  papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
  papplJobSetMessage(job, "%s", error.c_str());
  return false;
}

// Draws the placed image into PPM page images, line by line, by
// nearest-neighbour sampling: each column and each line of the page image
// has its offset into the image's pixels worked out once, so a line is a
// sum of two table entries a pixel.  White outside the placed box.
class PagePainter {
 public:
  PagePainter(const std::vector<uint8_t>& pixels, int nWidth, int nHeight, int nDepth, const Placement& placement,
              int nPageWidth, int nPageHeight)
      : m_pixels(pixels), m_nDepth(nDepth), m_nPageWidth(nPageWidth), m_nPageHeight(nPageHeight) {
    m_columns.assign(static_cast<size_t>(nPageWidth), kOutside);
    m_lines.assign(static_cast<size_t>(nPageHeight), kOutside);
    const PixelBox& box = placement.box;
    if (box.nWidth < 1 || box.nHeight < 1) return;
    const bool bTurned = QuarterTurn(placement.orientation);
    const int nTurnedWidth = bTurned ? nHeight : nWidth;
    const int nTurnedHeight = bTurned ? nWidth : nHeight;
    const ptrdiff_t nRow = static_cast<ptrdiff_t>(nWidth) * nDepth;
    // Point (u, v) of the turned image is pixel (x, y) of the image; the
    // offset of (x, y) splits into a part of u and a part of v.
    for (int nX = std::max(0, box.nLeft); nX < std::min(nPageWidth, box.nLeft + box.nWidth); ++nX) {
      const ptrdiff_t u = Sample(nX - box.nLeft, box.nWidth, nTurnedWidth);
      switch (placement.orientation) {
        case IPP_ORIENT_LANDSCAPE:
          m_columns[nX] = u * nRow;
          break;  // y = u
        case IPP_ORIENT_REVERSE_LANDSCAPE:
          m_columns[nX] = (nHeight - 1 - u) * nRow;
          break;  // y = h-1-u
        case IPP_ORIENT_REVERSE_PORTRAIT:
          m_columns[nX] = (nWidth - 1 - u) * nDepth;
          break;  // x = w-1-u
        default:
          m_columns[nX] = u * nDepth;
          break;  // x = u
      }
    }
    for (int nY = std::max(0, box.nTop); nY < std::min(nPageHeight, box.nTop + box.nHeight); ++nY) {
      const ptrdiff_t v = Sample(nY - box.nTop, box.nHeight, nTurnedHeight);
      switch (placement.orientation) {
        case IPP_ORIENT_LANDSCAPE:
          m_lines[nY] = (nWidth - 1 - v) * nDepth;
          break;  // x = w-1-v
        case IPP_ORIENT_REVERSE_LANDSCAPE:
          m_lines[nY] = v * nDepth;
          break;  // x = v
        case IPP_ORIENT_REVERSE_PORTRAIT:
          m_lines[nY] = (nHeight - 1 - v) * nRow;
          break;  // y = h-1-v
        default:
          m_lines[nY] = v * nRow;
          break;  // y = v
      }
    }
    m_row.resize(static_cast<size_t>(nPageWidth) * 3);
  }

  // Sends one page image (a white one when bBlank) to the runner.  False
  // when pwgfilter no longer reads or the job was canceled.
  bool Paint(pappl_job_t* job, JobRunner& runner, bool bBlank) const {
    const std::string header = "P6\n" + std::to_string(m_nPageWidth) + " " + std::to_string(m_nPageHeight) + "\n255\n";
    if (!runner.Write(header.data(), header.size())) return false;
    for (int nY = 0; nY < m_nPageHeight; ++nY) {
      if (nY % 64 == 0 && papplJobIsCanceled(job)) return false;
      std::fill(m_row.begin(), m_row.end(), 255);
      if (!bBlank && m_lines[nY] != kOutside) {
        const uint8_t* pLine = m_pixels.data() + m_lines[nY];
        uint8_t* pOut = m_row.data();
        for (int nX = 0; nX < m_nPageWidth; ++nX, pOut += 3) {
          if (m_columns[nX] == kOutside) continue;
          const uint8_t* pPixel = pLine + m_columns[nX];
          if (m_nDepth == 3) {
            pOut[0] = pPixel[0], pOut[1] = pPixel[1], pOut[2] = pPixel[2];
          } else {
            pOut[0] = pOut[1] = pOut[2] = pPixel[0];
          }
        }
      }
      if (!runner.Write(m_row.data(), m_row.size())) return false;
    }
    return true;
  }

 private:
  static constexpr ptrdiff_t kOutside = -1;

  // The image pixel (of nSource) that page pixel nAt of a box nBox wide
  // shows: the one under the page pixel's centre.
  static ptrdiff_t Sample(int nAt, int nBox, int nSource) {
    const ptrdiff_t n = (static_cast<ptrdiff_t>(2 * nAt + 1) * nSource) / (2 * static_cast<ptrdiff_t>(nBox));
    return std::clamp<ptrdiff_t>(n, 0, nSource - 1);
  }

  const std::vector<uint8_t>& m_pixels;
  int m_nDepth, m_nPageWidth, m_nPageHeight;
  std::vector<ptrdiff_t> m_columns, m_lines;  // offsets into m_pixels, kOutside off the image
  mutable std::vector<uint8_t> m_row;         // one page image line
};

}  // namespace

bool ImageWithinLimits(int nWidth, int nHeight, std::string& reason) {
  if (nWidth >= 1 && nHeight >= 1 && nWidth <= kMaxImageSide && nHeight <= kMaxImageSide &&
      static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) <= kMaxImagePixels) {
    return true;
  }
  reason = "the image is " + std::to_string(nWidth) + " x " + std::to_string(nHeight) + " pixels; images of at most " +
           std::to_string(kMaxImageSide) + " pixels a side and " + std::to_string(kMaxImagePixels / 1'000'000) +
           " million pixels are printed";
  return false;
}

bool PrintImage(pappl_job_t* job, pappl_device_t* device, void* pContext) {
  const AppContext& context = *static_cast<const AppContext*>(pContext);
  const ModelInfo* pModel = JobModel(job);
  if (pModel == nullptr) return Refuse(job, PAPPL_JREASON_NONE, "the printer has no model");
  const char* pszFormat = papplJobGetFormat(job);
  const ImageKind kind =
      pszFormat != nullptr && std::strcmp(pszFormat, "image/jpeg") == 0 ? ImageKind::kJpeg : ImageKind::kPng;
  const char* pszFile = papplJobGetFilename(job);
  std::string error;
  ImageInfo info;
  ImageReadingPtr reading = OpenImage(kind, pszFile != nullptr ? pszFile : "", info, error);
  if (!reading) return Refuse(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, error);
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Image of %d x %d pixels, %s, %d x %d pixels per inch.", info.nWidth,
              info.nHeight, info.bColor ? "colour" : "gray", info.nXPpi, info.nYPpi);
  if (!ImageWithinLimits(info.nWidth, info.nHeight, error)) {
    return Refuse(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, error);
  }
  // The placement takes one resolution for both directions.
  if (info.nXPpi != info.nYPpi) {
    return Refuse(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                  "the image's pixels are not square (" + std::to_string(info.nXPpi) + " x " +
                      std::to_string(info.nYPpi) + " pixels per inch)");
  }

  // The job's colour mode decides whether the pixels are read in gray.
  std::unique_ptr<pappl_pr_options_t, OptionsDeleter> options(papplJobCreatePrintOptions(job, 1, info.bColor));
  const bool bGray = options->header.cupsNumColors == 1;
  std::vector<uint8_t> pixels;
  if (!ReadImagePixels(*reading, bGray, StopWhenCanceled, job, pixels, error)) {
    if (papplJobIsCanceled(job)) return true;
    return Refuse(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, error);
  }
  reading.reset();

  const JobRequest request = ReadJobRequest(job, *options, *pModel);
  JobRunner runner(job, device);
  if (!runner.Prepare(context, *pModel, request, error)) return Refuse(job, PAPPL_JREASON_NONE, error);
  const ModelPaper* pPaper = PaperForMedia(*pModel, request.media);
  if (pPaper == nullptr) return Refuse(job, PAPPL_JREASON_NONE, "the printer has no media for the job");

  PlacementRequest place =
      JobPlacementRequest(job, *options, *pPaper, runner.ImageWidth(), runner.ImageHeight(), kPageImageDpi);
  place.nSourceWidth = info.nWidth;
  place.nSourceHeight = info.nHeight;
  place.dSourcePpi = info.nXPpi;
  const Placement placement = PlacePicture(place);
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Image placed at %d,%d, %d x %d pixels of %d x %d, orientation %d.",
              placement.box.nLeft, placement.box.nTop, placement.box.nWidth, placement.box.nHeight, place.nPageWidth,
              place.nPageHeight, static_cast<int>(placement.orientation));
  const PagePainter painter(pixels, info.nWidth, info.nHeight, bGray ? 1 : 3, placement, place.nPageWidth,
                            place.nPageHeight);

  // One page for each copy; on two-sided paper each copy on a sheet of its
  // own (a white back between copies).
  papplJobSetImpressions(job, request.nCopies);
  bool bOk = runner.StartRaster(error);
  for (int nCopy = 1; bOk && nCopy <= request.nCopies && !papplJobIsCanceled(job); ++nCopy) {
    if (nCopy > 1 && runner.TwoSided()) bOk = painter.Paint(job, runner, true);
    if (bOk) bOk = painter.Paint(job, runner, false);
    if (bOk) papplJobSetImpressionsCompleted(job, 1);
  }
  if (!bOk && error.empty()) error = "pwgfilter stopped reading the pages";
  if (!bOk || papplJobIsCanceled(job)) runner.Cancel();
  // Finish says why the programs failed, when they did.
  std::string finishError;
  const bool bFinished = runner.Finish(finishError);
  if (papplJobIsCanceled(job)) return true;
  if (!bFinished) return Refuse(job, PAPPL_JREASON_NONE, finishError);
  if (!bOk) return Refuse(job, PAPPL_JREASON_NONE, error);
  return true;
}
