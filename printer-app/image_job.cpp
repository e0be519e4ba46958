// An image job, start to end.
#include "image_job.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image_reader.h"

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
  (void)pContext;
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
  // PAPPL's placement takes one resolution for both directions.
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
  const bool bPrinted = papplJobFilterImage(job, device, options.get(), pixels.data(), info.nWidth, info.nHeight,
                                            bGray ? 1 : 3, info.nXPpi, kind == ImageKind::kJpeg);
  // The raster callbacks give their own reasons; PAPPL's placement only logs.
  if (!bPrinted && !papplJobIsCanceled(job) && papplJobGetMessage(job) == nullptr) {
    papplJobSetMessage(job, "the image could not be placed on the page");
  }
  return bPrinted;
}
