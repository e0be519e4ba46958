#include "job_driver.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "ppm_reader.h"

#ifndef QV_PRINTER_FAMILY
#define QV_PRINTER_FAMILY 5
#endif

namespace {

constexpr int nPrinterFamily = QV_PRINTER_FAMILY;
constexpr size_t kNulTailSize = 5768;

// Ends a job whose printer data could not be written: nothing more goes
// out, and the failure is reported rather than passed off as success.
int16_t EndWithOutputFailure(Job& job) {
  ReleaseBandMemory(job.band);
  DropTempFile(job.temp);
  ClearFunctionTable(job);
  std::fprintf(stderr, "ERROR: Writing print data failed: %s\n", std::strerror(job.output.nErrno));
  return 1;
}

// The cancel sequence: behind everything issued so far, the zero tail and
// the job trailer; then clean up.  No "INFO: " line.
int16_t TerminateJob(Job& job) {
  job.cancel.bSequenceRunning = true;
  WriteNulTail(job.output);
  IgnoreTermSignal();
  job.pOps->pfnEndJob(&job.settings, &job.state);
  bool bFlushed = FlushOutput(job.output);
  ReleaseBandMemory(job.band);
  DropTempFile(job.temp);
  if (!bFlushed) return EndWithOutputFailure(job);
  ClearFunctionTable(job);
  return 0;
}

// At a step boundary: the status that ends the job now, if it must end.
std::optional<int16_t> CheckJobInterrupted(Job& job) {
  if (job.output.bFailed) return EndWithOutputFailure(job);
  if (CancelPending(job.cancel)) return TerminateJob(job);
  return std::nullopt;
}

// The regular end of the job: trailer, flush, clean up, "INFO: " line.
int16_t EndJob(Job& job) {
  IgnoreTermSignal();
  if (CancelPending(job.cancel)) return TerminateJob(job);
  job.pOps->pfnEndJob(&job.settings, &job.state);
  if (!FlushOutput(job.output)) return EndWithOutputFailure(job);
  ReleaseBandMemory(job.band);
  DropTempFile(job.temp);
  ClearFunctionTable(job);
  std::fputs("INFO: The printer is ready to print.\n", stderr);
  return 0;
}

// The sheet's status after the page source stopped (its message, if any,
// is printed): a page without pixels is skipped; a temporary file that
// cannot be read back ends the job; a cancel is handled by the caller.
int16_t StatusAfterStop(PageStop eStop, int16_t nPageStatus) {
  switch (eStop) {
    case PageStop::kNoPixels:
      return nPageStatus;
    case PageStop::kTempFileFailed:
      return 1;
    case PageStop::kNone:
    case PageStop::kCancelled:
      break;
  }
  return 0;
}

// Connects the parts of the job to each other.  False when a buffer
// cannot be had.
bool ConnectJob(Job& job, int nOutputFd) {
  if (!OpenInputStream(job.input, fileno(job.settings.fpInput), job.cancel) ||
      !OpenOutput(job.output, nOutputFd, job.cancel))
    return false;
  job.source = PageSource{};
  job.source.pInput = &job.input;
  job.source.pTemp = &job.temp;
  job.source.pCancel = &job.cancel;
  job.state.pSource = &job.source;
  job.state.pBand = &job.band;
  job.state.pOutput = &job.output;
  return true;
}

}  // namespace

int SetFunctionTable(Job& job) {
  job.pOps = FindPrinterOps(nPrinterFamily);
  return job.pOps != nullptr ? 0 : 1;
}

void ClearFunctionTable(Job& job) { job.pOps = nullptr; }

int AllocJobBuffers(Job& job) {
  job.pWork.reset(new (std::nothrow) JobWorkRecord{});
  if (!job.pWork) return 1;
  job.state.pWork = job.pWork.get();
  return 0;
}

void WriteNulTail(OutputWriter& output) {
  static const uint8_t kZeros[kNulTailSize] = {};
  WriteOutput(output, kZeros, kNulTailSize);
}

int16_t StartSheet(Job& job, int nSequence) {
  InstallTermHandler();
  if (nSequence == 1) {
    int16_t nStatus = job.pOps->pfnStartJob(&job.settings, &job.state);
    if (nStatus != 0) {
      std::fputs("ERROR: Initializing printer for new job failed.\n", stderr);
      return nStatus;
    }
  }
  return 0;
}

// Prints the current copy of the page band by band (the job header makes
// the band the whole page).  The operations read the band's rows from the
// page source: the input for the first copy, the temporary file after it.
int16_t ProcessPage(Job& job) {
  const JobSettings& js = job.settings;
  const int nHeight = js.nImageHeight;
  if (nHeight <= 0) return 0;
  const int nBandLines = job.state.nBandLines > 0 ? job.state.nBandLines : nHeight;
  BeginPageCopy(job.source, js.nBytesPerLine, static_cast<size_t>(nHeight), job.nCopyIndex > 0);

  int16_t nPageStatus = 0;
  for (int nRowsDone = 0; nRowsDone < nHeight && nPageStatus == 0; nRowsDone += nBandLines) {
    if (CancelPending(job.cancel)) return 0;
    int nRows = std::min(nBandLines, nHeight - nRowsDone);
    if (AllocBandBuffer(job.band, js.nBytesPerLine, nRows) != 0) return 1;
    int16_t nStatus = job.pOps->pfnStartPage(&js, &job.state);
    if (job.source.eStop != PageStop::kNone) {
      FreeBandBuffer(job.band);
      return StatusAfterStop(job.source.eStop, nPageStatus);
    }
    if (nStatus != 0) {
      std::fputs("ERROR: Initializing the printer for new page failed.\n", stderr);
      FreeBandBuffer(job.band);
      return nStatus;
    }
    nPageStatus = job.pOps->pfnWriteRaster(&js, &job.state);
    FreeBandBuffer(job.band);
  }
  // Rows of the first copy that the raster did not ask for (it stopped
  // early) are still read: the next page starts behind them, and later
  // copies need them.
  if (!job.output.bFailed && !CancelPending(job.cancel)) ReadRestOfPage(job.source);
  return nPageStatus;
}

int16_t FinishSheet(Job& job) {
  int16_t nStatus = job.pOps->pfnEndPage(&job.settings, &job.state);
  if (nStatus == 0) {
    FlushOutput(job.output);
    IgnoreTermSignal();
  }
  return nStatus;
}

int16_t PrintJob(Job& job, int nOutputFd) {
  job.state = JobState{};
  // A printer connection that goes away must show up as a failed write.
  std::signal(SIGPIPE, SIG_IGN);

  if (SetFunctionTable(job) != 0) {
    std::fputs("ERROR: Setting function table failed!\n", stderr);
    return 1;
  }
  if (AllocJobBuffers(job) != 0 || !ConnectJob(job, nOutputFd)) {
    std::fputs("molloc fasle\n", stderr);
    ClearFunctionTable(job);
    return 1;
  }

  const JobSettings& js = job.settings;
  for (int nPage = 0;; ++nPage) {
    int nHeader = ReadPpmHeader(job.input);
    if (nHeader == -1) {
      ReportError(10, nullptr);
      nHeader = 1;
    }
    if (nHeader == 1) {
      if (nPage > 0) break;
      ClearFunctionTable(job);
      std::fputs("ERROR: No pages found!\n", stderr);
      return 1;
    }
    if (nPage == 0) job.nCopyCount = (js.nCollate == 1 || js.nCopies < 2) ? 1 : js.nCopies;

    const bool bUseTempFile = js.nCollate == 0 && job.nCopyCount > 1;
    bool bEndJob = false;
    for (int nCopy = 0; nCopy < job.nCopyCount; ++nCopy) {
      job.nCopyIndex = nCopy;
      if (bUseTempFile) {
        if (nCopy == 0) {
          job.temp.nFd = CreateTempFile(job.settings.pszTmpDir, job.temp.szPath, sizeof job.temp.szPath);
          if (job.temp.nFd == -1) std::fputs("ERROR: Unable to create a temporay file\n", stderr);
        } else if (job.temp.nFd == -1) {
          break;  // no saved pixels: the page's further copies are skipped
        } else {
          lseek(job.temp.nFd, 0, SEEK_SET);
        }
      }

      int nSequence = job.nCopyCount * nPage + nCopy + 1;
      int16_t nStatus = StartSheet(job, nSequence);
      if (std::optional<int16_t> nEnd = CheckJobInterrupted(job)) return *nEnd;
      if (nStatus != 0) {
        bEndJob = true;
        break;
      }

      int16_t nPageStatus = ProcessPage(job);
      if (std::optional<int16_t> nEnd = CheckJobInterrupted(job)) return *nEnd;
      FinishSheet(job);
      if (bUseTempFile && nCopy == job.nCopyCount - 1) DropTempFile(job.temp);
      if (std::optional<int16_t> nEnd = CheckJobInterrupted(job)) return *nEnd;
      if (nPageStatus != 0) {
        bEndJob = true;
        break;
      }
    }
    if (bEndJob) break;
  }
  return EndJob(job);
}
