// The raster callbacks: one RasterJob per job, kept as the job's data.
#include "raster_job.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_context.h"
#include "document_job.h"
#include "job_runner.h"
#include "option_map.h"

namespace {

struct RasterJob {
  RasterJob(pappl_job_t* job, pappl_device_t* device) : runner(job, device) {}
  JobRunner runner;
  std::string error;               // why the job fails; empty while it goes well
  // The page being sent.
  unsigned nWidth = 0, nHeight = 0;  // the client's page in pixels
  unsigned nBytesPerPixel = 3;       // 3 colour, 1 gray
  int nLeft = 0, nTop = 0;           // where it sits in the page image (may be negative)
  unsigned nNextLine = 0;            // the line PAPPL must send next
  unsigned nImageLinesSent = 0;      // lines of the page image written
  std::vector<unsigned char> row;    // one page image line
};

RasterJob* JobOf(pappl_job_t* job) { return static_cast<RasterJob*>(papplJobGetData(job)); }

// Ends the job with a message; later callbacks see the failure.
bool Fail(pappl_job_t* job, RasterJob& raster, const std::string& error) {
  if (raster.error.empty()) raster.error = error;
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
  papplJobSetMessage(job, "%s", error.c_str());
  return false;
}

// Writes white lines of the page image up to line nUntil.
bool WriteWhiteLines(RasterJob& raster, unsigned nUntil) {
  std::fill(raster.row.begin(), raster.row.end(), 255);
  while (raster.nImageLinesSent < nUntil) {
    if (!raster.runner.Write(raster.row.data(), raster.row.size())) return false;
    ++raster.nImageLinesSent;
  }
  return true;
}

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  auto raster = std::make_unique<RasterJob>(job, device);
  const ModelInfo* pModel = JobModel(job);
  if (pModel == nullptr || pModel->pContext == nullptr) return Fail(job, *raster, "the printer has no model");
  JobRequest request = ReadJobRequest(job, *options, *pModel);
  // PAPPL repeats the pages of images for each copy itself; the pages of a
  // raster document come once, and pwgfilter repeats each of them.
  const char* pszFormat = papplJobGetFormat(job);
  const bool bImage =
      pszFormat != nullptr && (std::strcmp(pszFormat, "image/jpeg") == 0 || std::strcmp(pszFormat, "image/png") == 0);
  request.nFilterCopies = bImage ? 1 : request.nCopies;
  std::string error;
  if (!raster->runner.Prepare(*pModel->pContext, *pModel, request, error) || !raster->runner.StartRaster(error)) {
    return Fail(job, *raster, error);
  }
  raster->row.resize(static_cast<size_t>(raster->runner.ImageWidth()) * 3);
  papplJobSetData(job, raster.release());
  return true;
}

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned nPage) {
  (void)device;
  (void)nPage;
  RasterJob* pRaster = JobOf(job);
  if (pRaster == nullptr) return false;
  RasterJob& raster = *pRaster;
  if (!raster.error.empty()) return false;
  const cups_page_header2_t& header = options->header;
  const bool bColor = header.cupsBitsPerPixel == 24 &&
                      (header.cupsColorSpace == CUPS_CSPACE_SRGB || header.cupsColorSpace == CUPS_CSPACE_RGB);
  const bool bGray = header.cupsBitsPerPixel == 8 &&
                     (header.cupsColorSpace == CUPS_CSPACE_SW || header.cupsColorSpace == CUPS_CSPACE_W);
  if (header.cupsBitsPerColor != 8 || (!bColor && !bGray) || header.cupsWidth == 0 || header.cupsHeight == 0 ||
      header.cupsBytesPerLine != header.cupsWidth * (header.cupsBitsPerPixel / 8)) {
    return Fail(job, raster, "unsupported raster page: " + std::to_string(header.cupsBitsPerPixel) +
                                 " bits a pixel, colour space " + std::to_string(header.cupsColorSpace));
  }
  const int nImageWidth = raster.runner.ImageWidth();
  const int nImageHeight = raster.runner.ImageHeight();
  raster.nWidth = header.cupsWidth;
  raster.nHeight = header.cupsHeight;
  raster.nBytesPerPixel = bColor ? 3 : 1;
  raster.nLeft = (nImageWidth - static_cast<int>(header.cupsWidth)) / 2;
  raster.nTop = (nImageHeight - static_cast<int>(header.cupsHeight)) / 2;
  raster.nNextLine = 0;
  raster.nImageLinesSent = 0;
  const std::string ppmHeader = "P6\n" + std::to_string(nImageWidth) + " " + std::to_string(nImageHeight) + "\n255\n";
  if (!raster.runner.Write(ppmHeader.data(), ppmHeader.size()) ||
      !WriteWhiteLines(raster, static_cast<unsigned>(std::max(raster.nTop, 0)))) {
    return Fail(job, raster, "pwgfilter stopped reading the pages");
  }
  return true;
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned nY,
               const unsigned char* pLine) {
  (void)options;
  (void)device;
  RasterJob* pRaster = JobOf(job);
  if (pRaster == nullptr) return false;
  RasterJob& raster = *pRaster;
  if (!raster.error.empty()) return false;
  if (nY != raster.nNextLine || nY >= raster.nHeight) {
    return Fail(job, raster, "raster line " + std::to_string(nY) + " does not match the page (expected line " +
                                 std::to_string(raster.nNextLine) + " of " + std::to_string(raster.nHeight) + ")");
  }
  ++raster.nNextLine;
  const int nImageY = raster.nTop + static_cast<int>(nY);
  if (nImageY < 0 || nImageY >= raster.runner.ImageHeight()) return true;  // outside the page image

  std::fill(raster.row.begin(), raster.row.end(), 255);
  const int nImageWidth = raster.runner.ImageWidth();
  const int nFirst = std::max(0, -raster.nLeft);
  const int nLast = std::min(static_cast<int>(raster.nWidth), nImageWidth - raster.nLeft);
  unsigned char* pOut = raster.row.data() + 3 * (raster.nLeft + nFirst);
  if (raster.nBytesPerPixel == 3) {
    if (nLast > nFirst) std::memcpy(pOut, pLine + 3 * nFirst, 3 * static_cast<size_t>(nLast - nFirst));
  } else {
    for (int x = nFirst; x < nLast; ++x, pOut += 3) pOut[0] = pOut[1] = pOut[2] = pLine[x];
  }
  if (!raster.runner.Write(raster.row.data(), raster.row.size())) {
    return Fail(job, raster, "pwgfilter stopped reading the pages");
  }
  ++raster.nImageLinesSent;
  return true;
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned nPage) {
  (void)options;
  (void)device;
  (void)nPage;
  RasterJob* pRaster = JobOf(job);
  if (pRaster == nullptr) return false;
  RasterJob& raster = *pRaster;
  if (!raster.error.empty()) return false;
  if (papplJobIsCanceled(job)) return true;
  if (raster.nNextLine != raster.nHeight) {
    return Fail(job, raster, "the raster page ended after " + std::to_string(raster.nNextLine) + " of " +
                                 std::to_string(raster.nHeight) + " lines");
  }
  if (!WriteWhiteLines(raster, static_cast<unsigned>(raster.runner.ImageHeight()))) {
    return Fail(job, raster, "pwgfilter stopped reading the pages");
  }
  return true;
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  (void)options;
  (void)device;
  std::unique_ptr<RasterJob> raster(JobOf(job));
  papplJobSetData(job, nullptr);
  if (!raster) return false;
  if (!raster->error.empty()) raster->runner.Cancel();
  std::string error;
  const bool bFinished = raster->runner.Finish(error);
  if (!raster->error.empty()) return false;
  if (!bFinished) return Fail(job, *raster, error);
  return true;
}

}  // namespace

void SetRasterCallbacks(pappl_pr_driver_data_t& data) {
  data.rstartjob_cb = StartJob;
  data.rstartpage_cb = StartPage;
  data.rwriteline_cb = WriteLine;
  data.rendpage_cb = EndPage;
  data.rendjob_cb = EndJob;
}
