#include "job_driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "band_buffer.h"
#include "input_stream.h"
#include "output_writer.h"
#include "page_turn.h"
#include "page_header.h"
#include "pjl_frame.h"
#include "ppm_reader.h"
#include "raster_encoder.h"
#include "temp_raster_file.h"
#include "termination.h"

#ifndef QV_PRINTER_FAMILY
#define QV_PRINTER_FAMILY 5
#endif

PrinterOps g_PrinterOps;

namespace {

constexpr int nPrinterFamily = QV_PRINTER_FAMILY;
constexpr size_t kNulTailSize = 5768;

// Driver state, one per process.
struct DriverState {
  int nCopyCount = 1;          // times each page is printed
  int nCopyIndex = 0;          // copy of the current page, from 0
  int nTempFd = -1;            // temporary raster file of the page, or -1
  char szTempPath[1024] = {};  // its path
};

DriverState g_Driver;
InputStream g_Input;
std::unique_ptr<JobWorkRecord> g_pWork;
std::unique_ptr<uint8_t[]> g_pChunk;  // rows on their way into a turned band
uint64_t g_nChunkSize = 0;

// Closes and removes the temporary raster file, if there is one.
void DropTempFile() {
  if (g_Driver.nTempFd == -1) return;
  close(g_Driver.nTempFd);
  unlink(g_Driver.szTempPath);
  g_Driver.nTempFd = -1;
}

// The temporary file took fewer bytes than the page: the page is printed
// once.
void ReportTempWriteFailure() {
  std::fputs("ERROR: Writing raster data to temporary file failed,"
             "just ONE copy will be printed!\n",
             stderr);
  DropTempFile();
}

// Ends a job whose printer data could not be written: nothing more goes
// out, and the failure is reported rather than passed off as success.
int16_t EndWithOutputFailure() {
  ReleaseBandMemory();
  DropTempFile();
  ClearFunctionTable();
  std::fprintf(stderr, "ERROR: Writing print data failed: %s\n", std::strerror(OutputErrno()));
  return 1;
}

// The cancel sequence: behind everything issued so far, the zero tail and
// the job trailer; then clean up.  No "INFO: " line.
int16_t TerminateJob() {
  BeginTerminationSequence();
  WriteNulTail();
  IgnoreTermSignal();
  g_PrinterOps.pfnEndJob();
  bool bFlushed = FlushOutput();
  ReleaseBandMemory();
  DropTempFile();
  if (!bFlushed) return EndWithOutputFailure();
  ClearFunctionTable();
  return 0;
}

// At a step boundary: the status that ends the job now, if it must end.
std::optional<int16_t> CheckJobInterrupted() {
  if (OutputFailed()) return EndWithOutputFailure();
  if (TerminationPending()) return TerminateJob();
  return std::nullopt;
}

// The regular end of the job: trailer, flush, clean up, "INFO: " line.
int16_t EndJob() {
  IgnoreTermSignal();
  if (TerminationPending()) return TerminateJob();
  g_PrinterOps.pfnEndJob();
  if (!FlushOutput()) return EndWithOutputFailure();
  ReleaseBandMemory();
  DropTempFile();
  ClearFunctionTable();
  std::fputs("INFO: The printer is ready to print.\n", stderr);
  return 0;
}

// Reads the pixels of band for the current copy: from the input for the
// first copy (saving them to the temporary file when there is one), from
// the temporary file for later copies.  Returns nullopt to go on, or the
// status that ProcessPage returns at once.
std::optional<int16_t> ReadBand(std::span<uint8_t> band, int16_t nPageStatus) {
  if (g_Driver.nCopyIndex == 0) {
    size_t nRead = InputRead(g_Input, band.data(), band.size());
    // A cancel that arrived while waiting (even if the input ended at the
    // same moment) ends the job; the driver runs the sequence.
    if (g_Input.bInterrupted || TerminationPending()) return int16_t{0};
    if (nRead == 0) {
      std::fputs("ERROR:   Reading pixels failed\n", stderr);
      return nPageStatus;
    }
    // The band's memory is reused from band to band: the bytes the input
    // did not fill are zero, as on fresh memory.
    std::memset(band.data() + nRead, 0, band.size() - nRead);
    if (g_Driver.nTempFd != -1 &&
        WriteTempBand(g_Driver.nTempFd, band.data(), band.size()) < band.size())
      ReportTempWriteFailure();
    return std::nullopt;
  }
  switch (ReadTempBand(g_Driver.nTempFd, band.data(), band.size())) {
    case TempReadResult::kOk:
      return std::nullopt;
    case TempReadResult::kCancelled:
      return int16_t{1};
    case TempReadResult::kFailed:
      break;
  }
  std::fputs("ERROR: Reading raster data from temporary file failed!\n", stderr);
  return int16_t{1};
}

// Reads the page into band like ReadBand, but a chunk of rows at a time,
// turning each chunk into the band as it arrives: the sender keeps filling
// the pipe while a chunk is turned.  The temporary file still gets the
// rows as read, and later copies turn the rows read back from it.
std::optional<int16_t> ReadBandTurned(std::span<uint8_t> band, const JobSettings& jobSettings,
                                      BandLayout layout, int16_t nPageStatus) {
  const size_t nWidth = static_cast<size_t>(jobSettings.nImageWidth);
  const size_t nHeight = static_cast<size_t>(jobSettings.nImageHeight);
  const size_t nRowBytes = static_cast<size_t>(jobSettings.nBytesPerLine);
  const bool bReversed = layout == BandLayout::kTurnedReversed;
  uint8_t* pChunk = g_pChunk.get();
  bool bInputEnded = false;
  // Turned lines that repeat the line before are learnt on the way, so
  // that the raster need not compare them after the read.
  std::vector<uint8_t>& aRepeats = BandColumnRepeats();
  aRepeats.assign(nWidth > 1 ? (nWidth - 1 + kRepeatBlockColumns - 1) / kRepeatBlockColumns : 0, 1);
  for (size_t nRow = 0; nRow < nHeight; nRow += kTurnChunkRows) {
    const size_t nRows = std::min(kTurnChunkRows, nHeight - nRow);
    const size_t nWant = nRows * nRowBytes;
    if (g_Driver.nCopyIndex == 0) {
      size_t nRead = bInputEnded ? 0 : InputRead(g_Input, pChunk, nWant);
      if (g_Input.bInterrupted || TerminationPending()) return int16_t{0};
      if (nRow == 0 && nRead == 0) {
        std::fputs("ERROR:   Reading pixels failed\n", stderr);
        return nPageStatus;
      }
      // Rows the input did not fill are zero.
      if (nRead < nWant) {
        std::memset(pChunk + nRead, 0, nWant - nRead);
        bInputEnded = true;
      }
      if (g_Driver.nTempFd != -1 && WriteTempBand(g_Driver.nTempFd, pChunk, nWant) < nWant)
        ReportTempWriteFailure();
    } else {
      switch (ReadTempBand(g_Driver.nTempFd, pChunk, nWant)) {
        case TempReadResult::kOk:
          break;
        case TempReadResult::kCancelled:
          return int16_t{1};
        case TempReadResult::kFailed:
          std::fputs("ERROR: Reading raster data from temporary file failed!\n", stderr);
          return int16_t{1};
      }
    }
    NoteRepeatedColumns(pChunk, nWidth, nRows, aRepeats.data());
    TurnRowsIntoPage(band.data(), pChunk, nWidth, nHeight, nRow, nRows, bReversed);
  }
  SetBandLayout(layout);
  return std::nullopt;
}

// A page sent while it is read: the band's rows that hold their pixels.
struct StreamedBand {
  uint8_t* pBand = nullptr;
  size_t nRowBytes = 0;
  size_t nRows = 0;
  size_t nReady = 0;
  bool bInputEnded = false;
};
StreamedBand g_Streamed;

// Bytes read from the input at a time while a page is sent: the encoder
// works on one piece while the sender fills the pipe with the next.
constexpr size_t kStreamPieceBytes = 256 * 1024;

// The band filler of a page sent while it is read: reads rows from the
// input until at least nRows rows hold their pixels, saving them to the
// temporary file when there is one, like ReadBand.  Returns the rows that
// hold their pixels; fewer than nRows only when a cancel stopped the read.
size_t FillFromInput(size_t nRows) {
  StreamedBand& sb = g_Streamed;
  const size_t nPieceRows = std::max<size_t>(1, kStreamPieceBytes / sb.nRowBytes);
  nRows = std::min(nRows, sb.nRows);
  while (sb.nReady < nRows) {
    const size_t nTo = std::min(sb.nRows, std::max(nRows, sb.nReady + nPieceRows));
    uint8_t* p = sb.pBand + sb.nReady * sb.nRowBytes;
    const size_t nWant = (nTo - sb.nReady) * sb.nRowBytes;
    size_t nRead = sb.bInputEnded ? 0 : InputRead(g_Input, p, nWant);
    if (g_Input.bInterrupted || TerminationPending()) break;
    // Rows the input did not fill are zero.
    if (nRead < nWant) {
      std::memset(p + nRead, 0, nWant - nRead);
      sb.bInputEnded = true;
    }
    if (g_Driver.nTempFd != -1 && WriteTempBand(g_Driver.nTempFd, p, nWant) < nWant) ReportTempWriteFailure();
    sb.nReady = nTo;
  }
  return sb.nReady;
}

// Starts a page that is sent while it is read: reads its first rows (the
// page header goes out only once the page has pixels) and leaves the rest
// to FillFromInput, which the raster calls as it needs rows.  Returns like
// ReadBand.
std::optional<int16_t> StartStreamedBand(std::span<uint8_t> band, const JobSettings& jobSettings,
                                         int16_t nPageStatus) {
  g_Streamed = StreamedBand{band.data(), static_cast<size_t>(jobSettings.nBytesPerLine),
                            band.size() / static_cast<size_t>(jobSettings.nBytesPerLine), 0, false};
  const size_t nFirst = std::min(g_Streamed.nRows, std::max<size_t>(1, kStreamPieceBytes / g_Streamed.nRowBytes));
  const size_t nWant = nFirst * g_Streamed.nRowBytes;
  size_t nRead = InputRead(g_Input, band.data(), nWant);
  if (g_Input.bInterrupted || TerminationPending()) return int16_t{0};
  if (nRead == 0) {
    std::fputs("ERROR:   Reading pixels failed\n", stderr);
    return nPageStatus;
  }
  if (nRead < nWant) {
    std::memset(band.data() + nRead, 0, nWant - nRead);
    g_Streamed.bInputEnded = true;
  }
  if (g_Driver.nTempFd != -1 && WriteTempBand(g_Driver.nTempFd, band.data(), nWant) < nWant)
    ReportTempWriteFailure();
  g_Streamed.nReady = nFirst;
  SetBandFiller(FillFromInput);
  return std::nullopt;
}

// Memory for the chunks of ReadBandTurned, kept for the job.  False when
// it cannot be had: the page is then read as rows.
bool EnsureChunkMemory(uint64_t nRowBytes) {
  uint64_t nSize = kTurnChunkRows * nRowBytes + 8;  // word reads past the last row
  if (g_pChunk && g_nChunkSize >= nSize) return true;
  g_pChunk.reset(new (std::nothrow) uint8_t[nSize]);
  g_nChunkSize = g_pChunk ? nSize : 0;
  return g_pChunk != nullptr;
}

}  // namespace

int SetFunctionTable() {
  if (nPrinterFamily == 3 || nPrinterFamily == 4 || nPrinterFamily == 5) {
    g_PrinterOps = {PwgStartJob, PwgEndJob, PwgStartPage, PwgEndPage, PwgWriteRaster};
    return 0;
  }
  g_PrinterOps = {};
  return 1;
}

void ClearFunctionTable() { g_PrinterOps = {}; }

int AllocJobBuffers(JobState& jobState) {
  g_pWork.reset(new (std::nothrow) JobWorkRecord{});
  if (!g_pWork) return 1;
  jobState.pWork = g_pWork.get();
  return 0;
}

void WriteNulTail() {
  static const uint8_t kZeros[kNulTailSize] = {};
  WriteOutput(kZeros, kNulTailSize);
}

int16_t StartSheet(JobSettings& jobSettings, int nSequence, JobState& jobState) {
  InstallTermHandler();
  if (nSequence == 1) {
    int16_t nStatus = g_PrinterOps.pfnStartJob(&jobSettings, &jobState);
    if (nStatus != 0) {
      std::fputs("ERROR: Initializing printer for new job failed.\n", stderr);
      return nStatus;
    }
  }
  return 0;
}

// Prints the current copy of the page band by band (the job header makes
// the band the whole page).
int16_t ProcessPage(JobSettings& jobSettings, JobState& jobState) {
  const int nHeight = jobSettings.nImageHeight;
  if (nHeight <= 0) return 0;
  const int nBandLines = jobState.nBandLines > 0 ? jobState.nBandLines : nHeight;

  int16_t nPageStatus = 0;
  for (int nRowsDone = 0; nRowsDone < nHeight; nRowsDone += nBandLines) {
    if (TerminationPending()) return 0;
    int nRows = std::min(nBandLines, nHeight - nRowsDone);
    if (AllocBandBuffer(jobSettings.nBytesPerLine, nRows) != 0) return 1;

    // How the band is read: as rows, turned while it is read, or (first
    // copy of an upright page) piece by piece while it is sent.
    BandLayout layout = PlanBandLayout(&jobSettings, &jobState, nRows);
    if (layout != BandLayout::kRows && !EnsureChunkMemory(jobSettings.nBytesPerLine)) layout = BandLayout::kRows;
    const bool bStreamed = layout == BandLayout::kRows && g_Driver.nCopyIndex == 0 &&
                           CanSendWhileReading(&jobSettings, &jobState, nRows);
    std::optional<int16_t> nStop =
        bStreamed ? StartStreamedBand(GetBandBuffer(), jobSettings, nPageStatus)
        : layout == BandLayout::kRows ? ReadBand(GetBandBuffer(), nPageStatus)
                                      : ReadBandTurned(GetBandBuffer(), jobSettings, layout, nPageStatus);
    if (nStop) {
      FreeBandBuffer();
      return *nStop;
    }
    if (nPageStatus != 0) {
      FreeBandBuffer();
      return nPageStatus;
    }
    int16_t nStatus = g_PrinterOps.pfnStartPage(&jobSettings, &jobState);
    if (nStatus != 0) {
      std::fputs("ERROR: Initializing the printer for new page failed.\n", stderr);
      FreeBandBuffer();
      return nStatus;
    }
    nPageStatus = g_PrinterOps.pfnWriteRaster(&jobSettings, &jobState);
    // The rest of a page whose raster stopped early is still read: the
    // next page starts behind it, and its copies need all of it.
    if (bStreamed && !OutputFailed()) FillBandRows(static_cast<size_t>(nRows));
    FreeBandBuffer();
  }
  return nPageStatus;
}

int16_t FinishSheet(JobSettings& jobSettings, JobState& jobState) {
  int16_t nStatus = g_PrinterOps.pfnEndPage(&jobSettings, &jobState);
  if (nStatus == 0) {
    FlushOutput();
    IgnoreTermSignal();
  }
  return nStatus;
}

int16_t PrintJob(JobSettings& jobSettings) {
  JobState jobState{};
  // A printer connection that goes away must show up as a failed write.
  std::signal(SIGPIPE, SIG_IGN);

  if (SetFunctionTable() != 0) {
    std::fputs("ERROR: Setting function table failed!\n", stderr);
    return 1;
  }
  if (AllocJobBuffers(jobState) != 0 || !OpenInputStream(g_Input, fileno(jobSettings.fpInput))) {
    std::fputs("molloc fasle\n", stderr);
    ClearFunctionTable();
    return 1;
  }

  for (int nPage = 0;; ++nPage) {
    int nHeader = ReadPpmHeader(g_Input);
    if (nHeader == -1) {
      ReportError(10, nullptr);
      nHeader = 1;
    }
    if (nHeader == 1) {
      if (nPage > 0) break;
      ClearFunctionTable();
      std::fputs("ERROR: No pages found!\n", stderr);
      return 1;
    }
    if (nPage == 0)
      g_Driver.nCopyCount = (jobSettings.nCollate == 1 || jobSettings.nCopies < 2) ? 1 : jobSettings.nCopies;

    const bool bUseTempFile = jobSettings.nCollate == 0 && g_Driver.nCopyCount > 1;
    bool bEndJob = false;
    for (int nCopy = 0; nCopy < g_Driver.nCopyCount; ++nCopy) {
      g_Driver.nCopyIndex = nCopy;
      if (bUseTempFile) {
        if (nCopy == 0) {
          g_Driver.nTempFd = CreateTempFile(g_Driver.szTempPath, sizeof g_Driver.szTempPath);
          if (g_Driver.nTempFd == -1)
            std::fputs("ERROR: Unable to create a temporay file\n", stderr);
        } else if (g_Driver.nTempFd == -1) {
          break;  // no saved pixels: the page's further copies are skipped
        } else {
          lseek(g_Driver.nTempFd, 0, SEEK_SET);
        }
      }

      int nSequence = g_Driver.nCopyCount * nPage + nCopy + 1;
      int16_t nStatus = StartSheet(jobSettings, nSequence, jobState);
      if (std::optional<int16_t> nEnd = CheckJobInterrupted()) return *nEnd;
      if (nStatus != 0) {
        bEndJob = true;
        break;
      }

      int16_t nPageStatus = ProcessPage(jobSettings, jobState);
      if (std::optional<int16_t> nEnd = CheckJobInterrupted()) return *nEnd;
      FinishSheet(jobSettings, jobState);
      if (bUseTempFile && nCopy == g_Driver.nCopyCount - 1) DropTempFile();
      if (std::optional<int16_t> nEnd = CheckJobInterrupted()) return *nEnd;
      if (nPageStatus != 0) {
        bEndJob = true;
        break;
      }
    }
    if (bEndJob) break;
  }
  return EndJob();
}
