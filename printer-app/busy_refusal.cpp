// Refusing a raster job as busy before PAPPL makes the job.
#include "busy_refusal.h"

#include <map>
#include <mutex>
#include <string_view>

#include "submission_refusal.h"

namespace {

using Clock = std::chrono::steady_clock;

// The raster jobs let through and not yet started, by printer: when each
// printer's last one was let through.  Only PAPPL's client threads and the
// raster start callback reach it, none of which has a context at hand;
// it is what this repair adds to PAPPL's own check, and goes with it.
struct Admissions {
  std::mutex mutex;
  std::map<pappl_printer_t*, Clock::time_point> since;
};
Admissions& TheAdmissions() {
  static Admissions admissions;
  return admissions;
}

// Whether the request's document is PWG or Apple raster: by its
// document-format, or by its first bytes when the format is left to
// detection.
bool IsRaster(pappl_client_t* client, ipp_t* pRequest) {
  const char* pszFormat = ippGetString(ippFindAttribute(pRequest, "document-format", IPP_TAG_MIMETYPE), 0, nullptr);
  const std::string_view format = pszFormat != nullptr ? pszFormat : "application/octet-stream";
  if (format == "image/pwg-raster" || format == "image/urf") return true;
  if (format != "application/octet-stream") return false;
  http_t* http = papplClientGetHTTP(client);
  if (httpGetState(http) != HTTP_STATE_POST_RECV) return false;
  char szStart[8];
  const ssize_t nPeeked = httpPeek(http, szStart, sizeof szStart);
  if (nPeeked < 4) return false;
  const std::string_view start(szStart, static_cast<size_t>(nPeeked));
  return start.substr(0, 4) == "RaS2" || (start.size() >= 7 && start.substr(0, 7) == "UNIRAST");
}

void FindWaitingJob(pappl_job_t* job, void* pFound) {
  const ipp_jstate_t state = papplJobGetState(job);
  if (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING) *static_cast<bool*>(pFound) = true;
}

// Whether a job of the printer prints or is pending.
bool HasWaitingJob(pappl_printer_t* printer) {
  bool bFound = false;
  papplPrinterIterateActiveJobs(printer, FindWaitingJob, &bFound, 1, 0);
  return bFound;
}

}  // namespace

http_status_t RefuseBusyRaster(pappl_client_t* client) {
  ipp_t* pRequest = papplClientGetRequest(client);
  pappl_printer_t* printer = papplClientGetPrinter(client);
  if (pRequest == nullptr || printer == nullptr || ippGetOperation(pRequest) != IPP_OP_PRINT_JOB ||
      !IsRaster(client, pRequest)) {
    return HTTP_STATUS_CONTINUE;
  }
  bool bBusy = papplPrinterGetState(printer) == IPP_PSTATE_PROCESSING || HasWaitingJob(printer);
  if (!bBusy) {
    // One raster job at a time is let through to an idle printer.
    Admissions& admissions = TheAdmissions();
    const std::lock_guard<std::mutex> lock(admissions.mutex);
    auto it = admissions.since.find(printer);
    bBusy = it != admissions.since.end() && Clock::now() - it->second < kAdmittedWait;
    if (!bBusy) admissions.since[printer] = Clock::now();
  }
  if (!bBusy) return HTTP_STATUS_CONTINUE;
  papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Refusing the raster job: the printer prints another job.");
  return AnswerWithRefusal(client, IPP_STATUS_ERROR_BUSY, "Currently printing another job.", nullptr);
}

void RasterJobStarted(pappl_printer_t* printer) {
  Admissions& admissions = TheAdmissions();
  const std::lock_guard<std::mutex> lock(admissions.mutex);
  admissions.since.erase(printer);
}
