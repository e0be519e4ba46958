// The raster callbacks: one RasterJob per job, kept as the job's data.
#include "raster_job.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_context.h"
#include "busy_refusal.h"
#include "document_job.h"
#include "job_runner.h"
#include "option_map.h"
#include "unique_fd.h"

namespace {

struct RasterStreamCloser {
  void operator()(cups_raster_t* pStream) const { cupsRasterClose(pStream); }
};
using RasterStream = std::unique_ptr<cups_raster_t, RasterStreamCloser>;

// The client's pages of a raster document with more than one copy: PAPPL
// reads the client's stream once, so the first set keeps every page, as
// PAPPL handed it over, in a compressed PWG raster file of the job
// directory, and the further sets are read back from there.
struct KeptPages {
  qvposix::UniqueFd fd;             // the file, open for writing and reading
  RasterStream writer;              // while the first set streams
  unsigned nPages = 0;              // pages written whole
  std::vector<unsigned char> line;  // one line read back
};

struct RasterJob {
  RasterJob(pappl_job_t* job, pappl_device_t* device) : runner(job, device) {}
  JobRunner runner;
  std::string error;            // why the job fails; empty while it goes well
  int nSets = 1;                // times the client's pages are printed
  int nPageCopies = 1;          // times each page is printed in a row (uncollated copies)
  KeptPages kept;               // the pages for sets 2 to nSets, or the page being copied
  bool bImage = false;          // a JPEG or PNG image (PAPPL prints it once per copy)
  unsigned nTotalPages = 0;     // the pages the first page header announces, 0 when unknown
  unsigned nDocumentPages = 0;  // the client's pages that came whole
  unsigned nPagesPrinted = 0;   // pages sent whole, all copies
  unsigned nPage = 0;           // the client's page being sent (1 for the first)
  // The page being sent.
  unsigned nWidth = 0, nHeight = 0;  // the client's page in pixels
  unsigned nBytesPerPixel = 3;       // 3 colour, 1 gray
  int nLeft = 0, nTop = 0;           // where it sits in the page image (may be negative)
  unsigned nNextLine = 0;            // the line that must come next
  unsigned nImageLinesSent = 0;      // lines of the page image written
  std::vector<unsigned char> row;    // one page image line
  bool bStopSent = false;            // pwgfilter was told that the job is canceled
  bool bStarted = false;             // pwgfilter runs (from the first page on)
  // The first page's header while pwgfilter waits for the next callback's
  // device (SettleDevice).
  bool bStartPending = false;
  cups_page_header2_t pendingHeader{};
};

// How long after the printer's previous job ended a raster job waits before
// it takes the device PAPPL hands over.  PAPPL 1.3.1 decides to close the
// printer's device when a job ends and no other is active, looking without
// the printer's lock, and closes it a moment later (finish_job in
// job-process.c, so up to PAPPL 1.4.11; no PAPPL issue covers it).  A
// raster job accepted in that moment is handed the device about to be
// closed, and its printer job went to a closed, freed device (about one job
// in a thousand under a busy load).  The job therefore waits out that
// moment and takes the device PAPPL passes to the next callback, which is
// none when PAPPL closed it (JobRunner::UseDevice then opens one).
constexpr std::chrono::milliseconds kDeviceSettle{100};

RasterJob* JobOf(pappl_job_t* job) { return static_cast<RasterJob*>(papplJobGetData(job)); }

// The job's data while the job goes well; nullptr once it has failed.
RasterJob* LiveJob(pappl_job_t* job) {
  RasterJob* pRaster = JobOf(job);
  return pRaster != nullptr && pRaster->error.empty() ? pRaster : nullptr;
}

// A canceled job takes no more lines: pwgfilter is told at once (it ends
// the page it reads with the printer's cancel sequence), and the callbacks
// answer false, so that PAPPL stops sending the copies of an image.
bool StopIfCanceled(pappl_job_t* job, RasterJob& raster) {
  if (!papplJobIsCanceled(job)) return false;
  if (!raster.bStopSent) {
    raster.bStopSent = true;
    raster.runner.Cancel();
  }
  return true;
}

// Ends the job with a message; later callbacks see the failure.
bool Fail(pappl_job_t* job, RasterJob& raster, const std::string& error) {
  if (raster.error.empty()) raster.error = error;
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
  papplJobSetMessage(job, "%s", error.c_str());
  return false;
}

// libcups' reason for the last failed raster call, on one line.
std::string RasterError(const char* pszFallback) {
  const char* pszError = cupsRasterErrorString();
  std::string error = pszError != nullptr ? pszError : "";
  error = error.substr(0, error.find('\n'));
  return error.empty() ? pszFallback : error;
}

// The reason of a failed write of the kept pages: the system's when a
// write failed, else libcups'.
bool FailKeeping(pappl_job_t* job, RasterJob& raster) {
  const int nError = errno;
  return Fail(job, raster,
              std::string("cannot keep the pages for the further copies: ") +
                  (nError != 0 ? std::strerror(nError) : RasterError("libcups refused the page")));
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

// Sends the PPM header of a page image; its lines follow.
bool WritePpmHeader(RasterJob& raster) {
  const std::string ppmHeader = "P6\n" + std::to_string(raster.runner.ImageWidth()) + " " +
                                std::to_string(raster.runner.ImageHeight()) + "\n255\n";
  raster.nImageLinesSent = 0;
  return raster.runner.Write(ppmHeader.data(), ppmHeader.size());
}

// The page code that PAPPL's pages and the further sets share.

// Starts a page of this header: checks that it is a page the application
// takes, then sends pwgfilter the PPM header of the page image and the
// white lines above the client's page.
bool BeginPage(pappl_job_t* job, RasterJob& raster, const cups_page_header2_t& header) {
  const bool bColor = header.cupsBitsPerPixel == 24 &&
                      (header.cupsColorSpace == CUPS_CSPACE_SRGB || header.cupsColorSpace == CUPS_CSPACE_RGB);
  const bool bGray = header.cupsBitsPerPixel == 8 &&
                     (header.cupsColorSpace == CUPS_CSPACE_SW || header.cupsColorSpace == CUPS_CSPACE_W);
  if (header.cupsBitsPerColor != 8 || (!bColor && !bGray) || header.cupsWidth == 0 || header.cupsHeight == 0 ||
      header.cupsBytesPerLine != header.cupsWidth * (header.cupsBitsPerPixel / 8)) {
    return Fail(job, raster,
                "unsupported raster page: " + std::to_string(header.cupsBitsPerPixel) + " bits a pixel, colour space " +
                    std::to_string(header.cupsColorSpace));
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
  if (!WritePpmHeader(raster) || !WriteWhiteLines(raster, static_cast<unsigned>(std::max(raster.nTop, 0)))) {
    return Fail(job, raster, "pwgfilter stopped reading the pages");
  }
  return true;
}

// Sends line nY of the page (cupsBytesPerLine bytes of the page's header)
// as a line of the page image; a line out of order fails the job.
bool PutLine(pappl_job_t* job, RasterJob& raster, unsigned nY, const unsigned char* pLine) {
  if (nY != raster.nNextLine || nY >= raster.nHeight) {
    return Fail(job, raster,
                "raster line " + std::to_string(nY) + " does not match the page (expected line " +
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

// "no page", "1 page", "2 pages".
std::string Pages(unsigned nPages) {
  return nPages == 0 ? "no page" : std::to_string(nPages) + (nPages == 1 ? " page" : " pages");
}

// Ends the page: every line of it must have come (a document that ends
// inside a page fails the job, which says how many pages printed); the
// page image is filled with white below it.  A canceled job ends here
// quietly.
bool FinishPage(pappl_job_t* job, RasterJob& raster) {
  if (papplJobIsCanceled(job)) return true;
  if (raster.nNextLine != raster.nHeight) {
    return Fail(job, raster,
                "the document ends inside page " + std::to_string(raster.nPage) + " (after " +
                    std::to_string(raster.nNextLine) + " of " + std::to_string(raster.nHeight) + " lines); " +
                    Pages(raster.nPagesPrinted) + " printed");
  }
  if (!WriteWhiteLines(raster, static_cast<unsigned>(raster.runner.ImageHeight()))) {
    return Fail(job, raster, "pwgfilter stopped reading the pages");
  }
  ++raster.nPagesPrinted;
  return true;
}

// Opens the file that keeps the client's pages for the further sets.
bool StartKeeping(pappl_job_t* job, RasterJob& raster) {
  const std::string path = raster.runner.JobFile("pages.pwg");
  errno = 0;
  raster.kept.fd.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!raster.kept.fd.IsOpen()) return FailKeeping(job, raster);
  raster.kept.writer.reset(cupsRasterOpen(raster.kept.fd.Get(), CUPS_RASTER_WRITE_PWG));
  if (!raster.kept.writer) return FailKeeping(job, raster);
  return true;
}

// Sends the kept pages once more through the page code, as copy nCopy.
// A cancel request stops it between lines (true: the job ends canceled).
bool PrintKeptPages(pappl_job_t* job, RasterJob& raster, int nCopy) {
  KeptPages& kept = raster.kept;
  errno = 0;
  if (lseek(kept.fd.Get(), 0, SEEK_SET) != 0) {
    return Fail(job, raster, std::string("cannot read the kept pages: ") + std::strerror(errno));
  }
  RasterStream reader(cupsRasterOpen(kept.fd.Get(), CUPS_RASTER_READ));
  if (!reader) return Fail(job, raster, "cannot read the kept pages: " + RasterError("no raster stream"));
  const unsigned nFirstPage = raster.nPage + 1 - kept.nPages;  // the client's number of the first kept page
  for (unsigned nKept = 0; nKept < kept.nPages; ++nKept) {
    if (papplJobIsCanceled(job)) return true;
    raster.nPage = nFirstPage + nKept;
    const std::string where = "page " + std::to_string(raster.nPage) + " of copy " + std::to_string(nCopy);
    cups_page_header2_t header;
    if (!cupsRasterReadHeader2(reader.get(), &header)) {
      return Fail(job, raster, "cannot read the kept " + where + ": " + RasterError("no page header"));
    }
    if (!BeginPage(job, raster, header)) return false;
    kept.line.resize(header.cupsBytesPerLine);
    for (unsigned nY = 0; nY < header.cupsHeight; ++nY) {
      if (papplJobIsCanceled(job)) return true;
      if (cupsRasterReadPixels(reader.get(), kept.line.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine) {
        return Fail(job, raster, "cannot read the kept " + where + ": line " + std::to_string(nY) + " is missing");
      }
      if (!PutLine(job, raster, nY, kept.line.data())) return false;
    }
    if (!FinishPage(job, raster)) return false;
    papplJobSetImpressionsCompleted(job, 1);
  }
  return true;
}

// Uncollated copies: prints the page just kept nPageCopies - 1 times more
// and empties the file for the next page.
bool RepeatKeptPage(pappl_job_t* job, RasterJob& raster) {
  KeptPages& kept = raster.kept;
  kept.writer.reset();  // the page went to the file with its last line
  for (int nCopy = 2; nCopy <= raster.nPageCopies; ++nCopy) {
    if (!PrintKeptPages(job, raster, nCopy)) return false;
    if (papplJobIsCanceled(job)) return true;
  }
  kept.nPages = 0;
  errno = 0;
  if (ftruncate(kept.fd.Get(), 0) != 0 || lseek(kept.fd.Get(), 0, SEEK_SET) != 0) return FailKeeping(job, raster);
  kept.writer.reset(cupsRasterOpen(kept.fd.Get(), CUPS_RASTER_WRITE_PWG));
  if (!kept.writer) return FailKeeping(job, raster);
  return true;
}

// Sends sets 2 to nSets from the kept pages through the page code.  A
// cancel request stops it between lines (true: the job ends canceled).
bool PrintFurtherSets(pappl_job_t* job, RasterJob& raster) {
  KeptPages& kept = raster.kept;
  kept.writer.reset();  // each page went to the file with its last line
  for (int nSet = 2; nSet <= raster.nSets; ++nSet) {
    // On two-sided paper a set that ends on a front side gets a white
    // back, so that every set starts on a sheet of its own.
    if (raster.runner.TwoSided() && kept.nPages % 2 == 1) {
      if (papplJobIsCanceled(job)) return true;
      if (!WritePpmHeader(raster) || !WriteWhiteLines(raster, static_cast<unsigned>(raster.runner.ImageHeight()))) {
        return Fail(job, raster, "pwgfilter stopped reading the pages");
      }
    }
    if (!PrintKeptPages(job, raster, nSet)) return false;
    if (papplJobIsCanceled(job)) return true;
  }
  return true;
}

// Starts pwgfilter on the device and begins the first page.
bool StartFilter(pappl_job_t* job, RasterJob& raster, pappl_device_t* device, const cups_page_header2_t& header) {
  raster.bStartPending = false;
  std::string error;
  if (!raster.runner.UseDevice(device, error) || !raster.runner.StartRaster(error)) return Fail(job, raster, error);
  raster.bStarted = true;
  return BeginPage(job, raster, header);
}

// PAPPL's callbacks.

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  RasterJobStarted(papplJobGetPrinter(job));  // busy_refusal.h
  auto raster = std::make_unique<RasterJob>(job, device);
  const ModelInfo* pModel = JobModel(job);
  if (pModel == nullptr || pModel->pContext == nullptr) return Fail(job, *raster, "the printer has no model");
  const JobRequest request = ReadJobRequest(job, *options, *pModel);
  // PAPPL prints an image (one page) once for each copy itself; the pages
  // of a raster document come once, and the application prints the
  // further sets from the pages it kept.
  const char* pszFormat = papplJobGetFormat(job);
  raster->bImage =
      pszFormat != nullptr && (std::strcmp(pszFormat, "image/jpeg") == 0 || std::strcmp(pszFormat, "image/png") == 0);
  raster->nSets = raster->bImage ? 1 : request.nCopies;
  // PAPPL counts the document's pages (from its first page header or the
  // client's job-impressions); the job prints them once per copy.
  if (!raster->bImage && request.nCopies > 1) {
    papplJobSetImpressions(job, papplJobGetImpressions(job) * request.nCopies);
  }
  std::string error;
  if (!raster->runner.Prepare(*pModel->pContext, *pModel, request, error)) return Fail(job, *raster, error);
  // Uncollated copies on one-sided paper: each page that many times in a
  // row.  On two-sided paper a page repeated would land on its own back:
  // the page stage repeats each sheet instead.
  if (raster->nSets > 1 && UncollatedCopies(job)) {
    if (raster->runner.TwoSided()) {
      raster->runner.CopySheets(raster->nSets);
    } else {
      raster->nPageCopies = raster->nSets;
    }
    raster->nSets = 1;
  }
  if ((raster->nSets > 1 || raster->nPageCopies > 1) && !StartKeeping(job, *raster)) return false;
  raster->row.resize(static_cast<size_t>(raster->runner.ImageWidth()) * 3);
  papplJobSetData(job, raster.release());
  return true;
}

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned nPage) {
  RasterJob* pRaster = LiveJob(job);
  if (pRaster == nullptr) return false;
  RasterJob& raster = *pRaster;
  if (StopIfCanceled(job, raster)) return false;
  raster.nPage = nPage;
  if (nPage == 1) raster.nTotalPages = options->header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount];
  // pwgfilter starts with the first page, on the device PAPPL hands over
  // then (see JobRunner::UseDevice), or on the next callback's when the
  // printer's previous job has only just ended (kDeviceSettle).
  if (!raster.bStarted) {
    const auto since = JobModel(job)->pContext->turns.SinceLastLeft(papplJobGetPrinter(job));
    if (device != nullptr && since < kDeviceSettle) {
      std::this_thread::sleep_for(kDeviceSettle - since);
      raster.bStartPending = true;
      raster.pendingHeader = options->header;
    } else if (!StartFilter(job, raster, device, options->header)) {
      return false;
    }
  } else if (!BeginPage(job, raster, options->header)) {
    // PAPPL passes the client's own page header for 8-bit pages and the
    // lines as the client sent them; the kept page has that header and
    // those lines.
    return false;
  }
  if (raster.kept.writer) {
    cups_page_header2_t header = options->header;
    errno = 0;
    if (!cupsRasterWriteHeader2(raster.kept.writer.get(), &header)) return FailKeeping(job, raster);
  }
  return true;
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned nY,
               const unsigned char* pLine) {
  RasterJob* pRaster = LiveJob(job);
  if (pRaster == nullptr) return false;
  RasterJob& raster = *pRaster;
  if (StopIfCanceled(job, raster)) return false;
  if (raster.bStartPending && !StartFilter(job, raster, device, raster.pendingHeader)) return false;
  if (!PutLine(job, raster, nY, pLine)) return false;
  if (raster.kept.writer) {
    // libcups only reads the line it is given.
    const unsigned nBytes = options->header.cupsBytesPerLine;
    errno = 0;
    if (cupsRasterWritePixels(raster.kept.writer.get(), const_cast<unsigned char*>(pLine), nBytes) != nBytes) {
      return FailKeeping(job, raster);
    }
  }
  return true;
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned nPage) {
  (void)options;
  (void)nPage;
  RasterJob* pRaster = LiveJob(job);
  if (pRaster == nullptr) return false;
  RasterJob& raster = *pRaster;
  if (raster.bStartPending && !StartFilter(job, raster, device, raster.pendingHeader)) return false;
  if (!FinishPage(job, raster)) return false;
  if (!papplJobIsCanceled(job)) ++raster.nDocumentPages;
  if (raster.kept.writer && !papplJobIsCanceled(job)) ++raster.kept.nPages;
  if (raster.nPageCopies > 1 && !papplJobIsCanceled(job)) return RepeatKeptPage(job, raster);
  return true;
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  (void)options;
  (void)device;
  std::unique_ptr<RasterJob> raster(JobOf(job));
  papplJobSetData(job, nullptr);
  if (!raster) return false;
  // PAPPL ends a document whose first page it cannot read before the page.
  if (!raster->bStarted) {
    if (papplJobIsCanceled(job)) return true;
    if (raster->error.empty()) Fail(job, *raster, "the raster document holds no page that can be printed");
    return false;
  }
  // A raster document that ends between pages, before the page count its
  // first page announced, is cut short too.
  if (raster->error.empty() && !raster->bImage && !papplJobIsCanceled(job) &&
      raster->nDocumentPages < raster->nTotalPages) {
    Fail(job, *raster,
         "the document ends after " + std::to_string(raster->nDocumentPages) + " of its " +
             std::to_string(raster->nTotalPages) + " pages; " + Pages(raster->nPagesPrinted) + " printed");
  }
  // PAPPL ends a job whose stream it could not read before it calls here
  // (the job is no longer processing): no further sets then.
  if (raster->error.empty() && raster->nSets > 1 && !papplJobIsCanceled(job) &&
      papplJobGetState(job) == IPP_JSTATE_PROCESSING) {
    PrintFurtherSets(job, *raster);
  }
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
