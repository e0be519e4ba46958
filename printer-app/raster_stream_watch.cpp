// PAPPL's client raster streams under watch (raster_stream_watch.h).
#include "raster_stream_watch.h"

#include <cups/cups.h>
#include <cups/raster.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using OpenFn = cups_raster_t* (*)(cups_raster_iocb_t, void*, cups_mode_t);
using CloseFn = void (*)(cups_raster_t*);

// How long one wait for the client lasts before the job is looked at again.
constexpr int kWaitStepMs = 250;
// How long the rest of a request is read once its job has ended otherwise
// than canceled (a page refused, a document cut short) before the
// connection is shut: a client that sends a byte now and then holds the
// printer no longer than this.
constexpr std::chrono::seconds kDrainLimit{30};
// A page may be this many times the longest side of the printer's media
// (at the job's resolution) wide or tall; the application centres it and
// crops what lies outside.
constexpr std::uint64_t kPageSlack = 2;
// The media and resolution assumed where the job's options name none:
// one metre (in hundredths of millimetres) at 1200 dpi.
constexpr std::uint64_t kFallbackSide = 100000;
constexpr std::uint64_t kFallbackDpi = 1200;

// One raster stream PAPPL reads from a client.
struct ClientStream {
  http_t* pHttp = nullptr;
  cups_raster_t* pRaster = nullptr;
  pappl_job_t* job = nullptr;  // from the job's start on
  bool bEnded = false;         // the request's body has ended, or the connection is shut for reading
  std::string refusal;         // why a page was refused, for the job's message
};

// PAPPL opens, reads and closes a client's stream in the client's thread,
// and calls the raster callbacks there: the stream of this thread.
thread_local ClientStream* t_pStream = nullptr;

struct Libcups {
  OpenFn pfnOpen = nullptr;
  CloseFn pfnClose = nullptr;
};

const Libcups& Own() {
  static const Libcups libcups = [] {
    Libcups found;
    found.pfnOpen = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "cupsRasterOpenIO"));
    found.pfnClose = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "cupsRasterClose"));
    return found;
  }();
  return libcups;
}

// The application's raster callbacks that the wrappers call; the same for
// every printer, set before the server runs.
struct Callbacks {
  pappl_pr_rstartjob_cb_t pfnStartJob = nullptr;
  pappl_pr_rstartpage_cb_t pfnStartPage = nullptr;
  pappl_pr_rendjob_cb_t pfnEndJob = nullptr;
};
Callbacks g_callbacks;

// The stream of this thread when it is the job's.
ClientStream* StreamOf(pappl_job_t* job) { return t_pStream != nullptr && t_pStream->job == job ? t_pStream : nullptr; }

// Stops reading the client: its further reads (and PAPPL's flush of the
// request) find the end at once, while PAPPL may still answer.
void Shut(ClientStream& stream, const std::string& why) {
  if (stream.job != nullptr) papplLogJob(stream.job, PAPPL_LOGLEVEL_ERROR, "%s; the document ends there.", why.c_str());
  shutdown(httpGetFd(stream.pHttp), SHUT_RD);
  stream.bEnded = true;
}

std::string QuietReason() {
  return "The client sent nothing for " + std::to_string(kRasterQuietLimit.count()) + " seconds";
}

// The read callback of a client's stream: httpRead2 once data has come,
// after waits of kWaitStepMs that look at the job's cancel in between.
ssize_t ReadClient(void* pData, unsigned char* pBuffer, size_t nBytes) {
  ClientStream& stream = *static_cast<ClientStream*>(pData);
  if (stream.bEnded) return 0;
  const Clock::time_point since = Clock::now();
  while (httpGetState(stream.pHttp) == HTTP_STATE_POST_RECV) {
    if (stream.job != nullptr && papplJobIsCanceled(stream.job)) {
      Shut(stream, "The job was canceled while its document came");
      return -1;
    }
    if (httpWait(stream.pHttp, kWaitStepMs)) break;
    if (Clock::now() - since >= kRasterQuietLimit) {
      Shut(stream, QuietReason());
      return -1;
    }
  }
  const ssize_t nRead = httpRead2(stream.pHttp, reinterpret_cast<char*>(pBuffer), nBytes);
  if (nRead <= 0) stream.bEnded = true;
  return nRead;
}

// Reads what is left of the request after the job's end: what has already
// come for a canceled job, else what comes within the quiet and drain
// limits; then the connection is shut for reading, so that PAPPL's flush
// returns at once.
void Drain(ClientStream& stream) {
  const bool bCanceled = papplJobIsCanceled(stream.job);
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  char buffer[8192];
  while (!stream.bEnded && httpGetState(stream.pHttp) == HTTP_STATE_POST_RECV) {
    if (httpWait(stream.pHttp, bCanceled ? 0 : kWaitStepMs)) {
      if (httpRead2(stream.pHttp, buffer, sizeof buffer) <= 0) stream.bEnded = true;
      last = Clock::now();
      if (bCanceled || Clock::now() - start < kDrainLimit) continue;
    }
    if (bCanceled) {
      Shut(stream, "The job was canceled while its document came");
    } else if (Clock::now() - last >= kRasterQuietLimit) {
      Shut(stream, QuietReason());
    } else if (Clock::now() - start >= kDrainLimit) {
      Shut(stream, "The rest of the document took longer than " + std::to_string(kDrainLimit.count()) +
                       " seconds to come after the job ended");
    }
  }
}

// Whether a page of this header fits the job's media with room to spare;
// else reason says why not.
bool PageFits(const pappl_pr_options_t& options, unsigned nPage, std::string& reason) {
  const std::uint64_t nSide =
      std::max<std::uint64_t>({static_cast<std::uint64_t>(std::max(options.media.size_width, 0)),
                               static_cast<std::uint64_t>(std::max(options.media.size_length, 0))});
  const std::uint64_t nDpi =
      std::max<std::uint64_t>({static_cast<std::uint64_t>(std::max(options.printer_resolution[0], 0)),
                               static_cast<std::uint64_t>(std::max(options.printer_resolution[1], 0))});
  const std::uint64_t nLimit =
      kPageSlack * (nSide > 0 ? nSide : kFallbackSide) * (nDpi > 0 ? nDpi : kFallbackDpi) / 2540;
  const cups_page_header2_t& header = options.header;
  if (header.cupsWidth <= nLimit && header.cupsHeight <= nLimit) return true;
  reason = "raster page " + std::to_string(nPage) + " claims " + std::to_string(header.cupsWidth) + " x " +
           std::to_string(header.cupsHeight) + " pixels, more than the printer's media could hold (at most " +
           std::to_string(nLimit) + " a side); the page is refused";
  return false;
}

// The wrapped raster callbacks.

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  if (t_pStream != nullptr && t_pStream->job == nullptr) t_pStream->job = job;
  return g_callbacks.pfnStartJob(job, options, device);
}

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned nPage) {
  ClientStream* pStream = StreamOf(job);
  if (pStream != nullptr && !PageFits(*options, nPage, pStream->refusal)) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s.", pStream->refusal.c_str());
    papplJobSetMessage(job, "%s", pStream->refusal.c_str());
    return false;
  }
  return g_callbacks.pfnStartPage(job, options, device, nPage);
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  const bool bEnded = g_callbacks.pfnEndJob(job, options, device);
  if (ClientStream* pStream = StreamOf(job)) {
    // The application's end of the job says that no page printed; the
    // reason is the refused page.
    if (!pStream->refusal.empty()) papplJobSetMessage(job, "%s", pStream->refusal.c_str());
    Drain(*pStream);
  }
  return bEnded;
}

}  // namespace

void WatchRasterStreams(pappl_pr_driver_data_t& data) {
  Own();
  // Every printer has the same callbacks: they are kept once, with the
  // first printer, before any raster job can read them.
  if (g_callbacks.pfnStartJob == nullptr) {
    g_callbacks.pfnStartJob = data.rstartjob_cb;
    g_callbacks.pfnStartPage = data.rstartpage_cb;
    g_callbacks.pfnEndJob = data.rendjob_cb;
  }
  data.rstartjob_cb = StartJob;
  data.rstartpage_cb = StartPage;
  data.rendjob_cb = EndJob;
}

extern "C" cups_raster_t* cupsRasterOpenIO(cups_raster_iocb_t pfnRead, void* pContext, cups_mode_t mode) {
  const OpenFn pfnOpen = Own().pfnOpen;
  if (pfnOpen == nullptr) return nullptr;
  // PAPPL's stream from its client: read with httpRead2 from the connection.
  if (mode != CUPS_RASTER_READ || reinterpret_cast<void*>(pfnRead) != reinterpret_cast<void*>(&httpRead2) ||
      pContext == nullptr || t_pStream != nullptr) {
    return pfnOpen(pfnRead, pContext, mode);
  }
  auto* pStream = new ClientStream;
  pStream->pHttp = static_cast<http_t*>(pContext);
  pStream->pRaster = pfnOpen(ReadClient, pStream, mode);
  if (pStream->pRaster == nullptr) {
    delete pStream;
    return nullptr;
  }
  t_pStream = pStream;
  return pStream->pRaster;
}

extern "C" void cupsRasterClose(cups_raster_t* pRaster) {
  const CloseFn pfnClose = Own().pfnClose;
  if (pfnClose != nullptr) pfnClose(pRaster);
  if (t_pStream != nullptr && t_pStream->pRaster == pRaster && pRaster != nullptr) {
    delete t_pStream;
    t_pStream = nullptr;
  }
}
