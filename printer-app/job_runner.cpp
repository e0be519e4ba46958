// Running a job's programs for PAPPL: argument vectors only, the job's
// values in the environment of pwgfilter, never a shell.
#include "job_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "child_process.h"
#include "crash_recovery.h"
#include "document_placement.h"
#include "fd_io.h"
#include "file_device.h"
#include "job_programs.h"
#include "job_sheets.h"
#include "pdf_page_sizes.h"

namespace {

// How often the device of a printing job is watched.
constexpr auto kWatchInterval = std::chrono::milliseconds(250);
// The hard CPU time limit of Ghostscript is this much above its soft one
// (SIGXCPU at the soft one ends it; SIGKILL at the hard one if it did not).
constexpr rlim_t kCpuLimitGrace = 5;
// How Ghostscript's last line, the number of pages it put out
// (kPageCountLine), is printed.
constexpr const char* kPageCountTag = "(QV-PAGE-COUNT )";

// The first line of a program's message, without a trailing line feed.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The printer's device as the supervisor's output.  With a job to report
// to, the pages are counted as they go out (page_progress.h), and the
// sheets with them (job_sheets.h).
class DeviceSink : public OutputSink {
 public:
  DeviceSink(DeviceLink& link, pappl_job_t* countFor, bool bTwoSided)
      : m_link(link), m_countFor(countFor), m_bTwoSided(bTwoSided) {}
  bool Write(const char* pData, size_t nLength, std::string& error) override {
    if (!m_link.Write(pData, nLength, error)) return false;
    if (m_countFor != nullptr) {
      // A new page header: the page before it has gone to the device.
      const int nBefore = m_pages.Pages();
      if (m_pages.Feed(pData, nLength) > 0) {
        papplJobSetImpressions(m_countFor, m_pages.Pages());
        const int nDone = (m_pages.Pages() - 1) - (nBefore > 0 ? nBefore - 1 : 0);
        if (nDone > 0) {
          papplJobSetImpressionsCompleted(m_countFor, nDone);
          ReportSheetsCompleted(m_countFor, m_bTwoSided);
        }
      }
    }
    return true;
  }
  bool Flush(std::string& error) override {
    if (!m_link.Flush(error)) return false;
    // The last page is out with the end of the printer job.
    if (m_countFor != nullptr && m_pages.Pages() > 0 && !m_bLastCounted) {
      m_bLastCounted = true;
      papplJobSetImpressionsCompleted(m_countFor, 1);
      ReportSheetsCompleted(m_countFor, m_bTwoSided);
    }
    return true;
  }

 private:
  DeviceLink& m_link;
  pappl_job_t* m_countFor;
  bool m_bTwoSided;  // two impressions to a sheet
  PageProgress m_pages;
  bool m_bLastCounted = false;
};

}  // namespace

bool PapplJobContext::isCanceled() const { return papplJobIsCanceled(m_job); }

void PapplJobContext::log(LogLevel level, const std::string& text) {
  static constexpr pappl_loglevel_t kLevels[] = {PAPPL_LOGLEVEL_DEBUG, PAPPL_LOGLEVEL_INFO, PAPPL_LOGLEVEL_WARN,
                                                 PAPPL_LOGLEVEL_ERROR};
  papplLogJob(m_job, kLevels[static_cast<int>(level)], "%s", text.c_str());
}

JobRunner::~JobRunner() {
  m_feedFd.Reset();
  m_children.Stop(SIGKILL);
  JoinThreads(true);
  // PAPPL picks the printer's next job as soon as this one ends.  The turn
  // is left first: a raster job waiting for it can hold the printer's lock,
  // which arranging the queue takes.
  if (m_pOrder != nullptr) {
    m_link.reset();
    m_ownDevice.reset();
    TidyJobFiles(m_job, m_ownFile);
    m_turn.Release();
    m_pOrder->Arrange(papplJobGetPrinter(m_job));
  }
}

// Waits for the pump and the watcher.  bGiveUp: the job is given up, and a
// write that waits for the printer is cut.
void JobRunner::JoinThreads(bool bGiveUp) {
  if (m_pump.joinable()) {
    if (bGiveUp && m_link) {
      std::unique_lock<std::mutex> lock(m_mutex);
      while (!m_bPumpDone) {
        lock.unlock();
        m_link->CutWaitingWrite();
        lock.lock();
        m_pumpEnded.wait_for(lock, std::chrono::milliseconds(100));
      }
    }
    m_pump.join();
  }
  if (m_watcher.joinable()) m_watcher.join();
}

bool JobRunner::TakeTurn(const AppContext& context, std::string& error) {
  // The job has started: the jobs held for it wait as pending again
  // (job_order.h).  Done before the turn is waited for, for the same
  // reason as in the destructor.
  m_pOrder = &context.order;
  m_pOrder->Started(papplJobGetPrinter(m_job));
  switch (m_turn.Take(context.turns, m_job)) {
    case PrinterTurns::Wait::kTurn:
      break;
    case PrinterTurns::Wait::kCanceled:
      error = "canceled while another job was printing";
      return false;
    case PrinterTurns::Wait::kDuplicate:
      error = "the job was started a second time while it printed";
      return false;
  }
  // A file device is closed at the end of every job, also while PAPPL runs a
  // second job on it (see printer_turns.h): a job writes to a file of its
  // own, named after its id and name (file_device.h).
  const char* pszUri = papplPrinterGetDeviceURI(papplJobGetPrinter(m_job));
  if (pszUri != nullptr && std::strncmp(pszUri, "file:", 5) == 0) {
    m_ownDevice.reset(OpenJobFileDevice(m_job, pszUri, m_ownFile));
    if (!m_ownDevice) {
      error = "cannot open the printer's file";
      return false;
    }
    m_device = m_ownDevice.get();
  }
  // A server that dies from now on leaves the mark; the next one ends the
  // job rather than print it again (crash_recovery.h), whatever its format.
  if (!m_dir.Create(context.workDir.c_str(), error)) return false;
  if (std::string markError; !MarkJobPrinting(m_dir.Path(), m_job, markError)) {
    papplLogJob(m_job, PAPPL_LOGLEVEL_WARN, "%s", markError.c_str());
  }
  return true;
}

bool JobRunner::UseDevice(pappl_device_t* device, std::string& error) {
  if (m_ownDevice) return true;
  if (device != nullptr) {
    m_device = device;
    return true;
  }
  const char* pszName = papplJobGetName(m_job);
  m_ownDevice.reset(papplDeviceOpen(papplPrinterGetDeviceURI(papplJobGetPrinter(m_job)),
                                    pszName != nullptr ? pszName : "job", papplLogDevice,
                                    papplPrinterGetSystem(papplJobGetPrinter(m_job))));
  if (!m_ownDevice) {
    error = "cannot open the printer's device";
    return false;
  }
  papplLogJob(m_job, PAPPL_LOGLEVEL_WARN, "PAPPL closed the printer's device as the job started; it opened its own.");
  m_device = m_ownDevice.get();
  return true;
}

bool JobRunner::Prepare(const AppContext& context, const ModelInfo& model, const JobRequest& request,
                        std::string& error) {
  m_pContext = &context;
  if (!context.passwords.ForJob(m_job, m_password, error)) return false;
  if (!TakeTurn(context, error)) return false;
  m_rcPath = m_dir / "rc";
  if (!CopyFileTo(model.dir + "/qv" + model.name + "rc", m_rcPath, nullptr, error)) return false;

  std::vector<std::string> pairs;
  if (!BuildToolPairs(model, request, pairs, error)) return false;
  const std::string tool = context.binDir + "/qvprintconf_" + model.name;
  std::string output;
  const int nStatus = RunConfigToolCapture(tool, m_rcPath, pairs, m_dir.Path(), output, error);
  if (nStatus < 0) return false;
  if (nStatus != 0) {
    error = FirstLine(output);
    if (error.empty()) error = "the job's options were refused (status " + std::to_string(nStatus) + ")";
    return false;
  }
  m_bTwoSided = request.sides != PAPPL_SIDES_ONE_SIDED;
  m_paperInf = model.dir + "/paperinfij2";
  if (!ReadJobPageImageSize(m_rcPath, m_paperInf, m_nWidth, m_nHeight, error)) return false;

  m_owner = papplJobGetUsername(m_job) ? papplJobGetUsername(m_job) : "";
  m_title = papplJobGetName(m_job) ? papplJobGetName(m_job) : "";
  return true;
}

bool JobRunner::MeasurePages(const std::string& document, double dPaperWidth, double dPaperHeight, int nFirstPage,
                             int nLastPage, std::vector<DocumentPage>& pages, std::string& error) {
  // Ghostscript writes the page sizes into a file of the job directory.
  const std::string sizesPath = JobFile("page-sizes");
  qvposix::UniqueFd sizes(open(sizesPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!sizes.IsOpen()) {
    error = std::string("cannot create ") + sizesPath + ": " + std::strerror(errno);
    return true;
  }
  qvposix::UniqueFd null;
  if (!OpenNullInput(null, error)) return true;
  ChildCommand measure;
  measure.argv =
      PageSizesCommand(m_pContext->ghostscript.c_str(), dPaperWidth, dPaperHeight, nFirstPage, nLastPage, document);
  measure.env = ChildEnvironment({{"TMPDIR", m_dir.Path()}});
  measure.nStdin = null.Get();
  measure.nStdout = sizes.Get();
  if (m_pContext->nJobCpuLimit > 0) {
    const rlim_t nLimit = static_cast<rlim_t>(m_pContext->nJobCpuLimit);
    measure.limits = {{RLIMIT_CPU, nLimit, nLimit + kCpuLimitGrace}, {RLIMIT_CORE, 0, 0}};
  }
  ChildSupervisor measuring(m_context);
  const int nMeasure = measuring.Start(std::move(measure), MessageSource::kGhostscript, "gs", error);
  sizes.Reset();
  null.Reset();
  if (nMeasure < 0) return true;
  measuring.Supervise();
  m_nCpuUsed += measuring.Outcome(nMeasure).nCpuSeconds;
  if (measuring.Canceled() || papplJobIsCanceled(m_job)) return false;
  if (const int nStatus = measuring.Outcome(nMeasure).nStatus; nStatus != 0) {
    error = "Ghostscript could not read the page sizes (" + ExitStatusText(nStatus) + ")";
    return true;
  }
  std::string text;
  if (qvposix::UniqueFd in(open(sizesPath.c_str(), O_RDONLY | O_CLOEXEC)); in.IsOpen())
    qvposix::ReadAll(in.Get(), text);
  pages = ReadPageSizes(text);
  if (pages.empty()) error = "Ghostscript found no pages";
  return true;
}

bool JobRunner::PlacePages(const std::string& document, bool bPdf, const PlacementRequest& base, double dPaperWidth,
                           double dPaperHeight, int nFirstPage, int nLastPage) {
  // A PDF's sizes come from its page tree; Ghostscript measures what qpdf
  // cannot read, and PostScript.
  std::vector<DocumentPage> pages;
  std::string error;
  if (bPdf && !ReadPdfPageSizes(document, nFirstPage, nLastPage, pages, error)) {
    papplLogJob(m_job, PAPPL_LOGLEVEL_DEBUG, "qpdf cannot read the page sizes (%s); Ghostscript measures them.",
                error.c_str());
    error.clear();
  }
  if (pages.empty() && !MeasurePages(document, dPaperWidth, dPaperHeight, nFirstPage, nLastPage, pages, error)) {
    return false;
  }
  if (error.empty()) {
    const std::vector<Placement> placements = PlaceDocumentPages(pages, base);
    const std::string prologue = PlacementPrologue(pages, placements, m_nHeight, kPageImageDpi);
    const std::string path = JobFile("placement.ps");
    qvposix::UniqueFd out(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.IsOpen() || !qvposix::WriteAll(out.Get(), prologue.data(), prologue.size())) {
      error = std::string("cannot write ") + path + ": " + std::strerror(errno);
    } else {
      m_prologue = path;
      const Placement& first = placements.front();
      papplLogJob(m_job, PAPPL_LOGLEVEL_DEBUG,
                  "%d pages placed; the first (%.1f x %.1f points) at %d,%d, %d x %d pixels of %d x %d, "
                  "orientation %d.",
                  static_cast<int>(pages.size()), pages.front().dWidth, pages.front().dHeight, first.box.nLeft,
                  first.box.nTop, first.box.nWidth, first.box.nHeight, m_nWidth, m_nHeight,
                  static_cast<int>(first.orientation));
    }
  }
  if (!error.empty()) papplLogJob(m_job, PAPPL_LOGLEVEL_WARN, "Pages scaled to fit the paper: %s.", error.c_str());
  return true;
}

bool JobRunner::StartDocument(const std::string& document, int nSets, int nPageCopies, int nFirstPage, int nLastPage,
                              std::string& error) {
  m_bCountPages = true;
  m_nPageCopies = nPageCopies;
  return StartPrograms(&document, nSets, nFirstPage, nLastPage, error);
}

bool JobRunner::StartRaster(std::string& error) { return StartPrograms(nullptr, 1, 1, 0, error); }

bool JobRunner::StartPassThrough(std::string& error) {
  qvposix::Pipe output;
  if (qvposix::OpenPipe(output) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  m_feedFd = std::move(output.writeEnd);
  StartThreads(std::move(output.readEnd));
  return true;
}

bool JobRunner::StartPrograms(const std::string* pDocument, int nSets, int nFirstPage, int nLastPage,
                              std::string& error) {
  qvposix::Pipe output;
  if (qvposix::OpenPipe(output) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  ChildCommand filter = PrintFilterCommand(m_pContext->binDir, m_paperInf, m_rcPath, m_owner, m_title, m_password,
                                           m_dir.Path(), m_nSheetCopies);
  ChildCommand render;
  if (pDocument != nullptr) {
    render.argv =
        GhostscriptCommand(m_pContext->ghostscript.c_str(), m_nWidth, m_nHeight, *pDocument, m_prologue.empty());
    // The page range and the placing prologue go before "-f document"; each
    // further set is the document named again, its pages placed from the
    // first placement again.  On two-sided paper a set that ends on a front
    // side gets a white back first, so that every set starts on a sheet of
    // its own (the page device counts the pages it has put out).
    auto options = render.argv.end() - 2;
    if (!m_prologue.empty()) options = render.argv.insert(options, m_prologue);
    if (nLastPage > 0) options = render.argv.insert(options, "-dLastPage=" + std::to_string(nLastPage));
    if (nFirstPage > 1) options = render.argv.insert(options, "-dFirstPage=" + std::to_string(nFirstPage));
    if (m_nPageCopies > 1) render.argv.insert(options, "-dNumCopies=" + std::to_string(m_nPageCopies));
    for (int k = 1; k < nSets; ++k) {
      std::string between = m_bTwoSided ? "currentpagedevice /PageCount get 2 mod 1 eq { showpage } if " : "";
      between += kPlacementRestart;
      if (m_bTwoSided || !m_prologue.empty()) {
        render.argv.insert(render.argv.end(), {"-c", between, "-f"});
      }
      render.argv.push_back(*pDocument);
    }
    // At the end Ghostscript tells how many pages it put out.
    render.argv.insert(render.argv.end(),
                       {"-c", std::string(kPageCountTag) + " print currentpagedevice /PageCount get == flush"});
    render.env = GhostscriptEnvironment(m_dir.Path());
    // A document that keeps Ghostscript busy for good (a PostScript loop)
    // ends at the job's CPU time limit; no core file is left.  The limit
    // is the job's: what the measuring of the page sizes used is spent.
    if (m_pContext->nJobCpuLimit > 0) {
      const rlim_t nLimit = static_cast<rlim_t>(std::max(1L, m_pContext->nJobCpuLimit - m_nCpuUsed));
      render.limits = {{RLIMIT_CPU, nLimit, nLimit + kCpuLimitGrace}, {RLIMIT_CORE, 0, 0}};
    }
  }
  // The programs hold their ends now; the application keeps the read end of
  // pwgfilter's output and, for raster pages, the end that feeds pwgfilter.
  if (!StartPrintPrograms(m_children, pDocument != nullptr ? &render : nullptr, std::move(filter),
                          output.writeEnd.Get(), "gs", "pwgfilter", &m_feedFd, m_programs, error)) {
    return false;
  }
  output.writeEnd.Reset();
  StartThreads(std::move(output.readEnd));
  return true;
}

void JobRunner::StartThreads(qvposix::UniqueFd output) {
  m_link = std::make_unique<DeviceLink>(m_job, m_device, !m_ownDevice);
  m_sink = std::make_unique<DeviceSink>(*m_link, m_bCountPages ? m_job : nullptr, m_bTwoSided);
  m_children.CarryOutput(std::move(output), *m_sink);
  m_pump = std::thread(&JobRunner::Pump, this);
  m_watcher = std::thread(&JobRunner::Watch, this);
}

bool JobRunner::Write(const void* pData, size_t nLength) { return qvposix::WriteAll(m_feedFd.Get(), pData, nLength); }

void JobRunner::Pump() {
  m_children.Supervise();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bPumpDone = true;
  m_pumpEnded.notify_all();
}

void JobRunner::Watch() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_bPumpDone) {
    lock.unlock();
    m_link->Watch();
    lock.lock();
    m_pumpEnded.wait_for(lock, kWatchInterval);
  }
}

bool JobRunner::Finish(std::string& error) {
  // A canceled raster job: pwgfilter ends the page it reads with the
  // printer's cancel sequence before it sees the end of its input.  The
  // supervisor sees the cancel too and gives the programs their grace.
  if (papplJobIsCanceled(m_job)) m_children.Stop(SIGTERM);
  m_feedFd.Reset();
  JoinThreads(false);
  if (m_children.Canceled() || papplJobIsCanceled(m_job)) return true;

  // A raster job has no Ghostscript, a job in the printer's language no
  // program at all: what is not there ended well.
  ChildOutcome none;
  none.nStatus = 0;
  const ChildOutcome& render = m_programs.nRenderer >= 0 ? m_children.Outcome(m_programs.nRenderer) : none;
  const ChildOutcome& filter = m_programs.nFilter >= 0 ? m_children.Outcome(m_programs.nFilter) : none;
  const std::string damage =
      render.damage.empty() ? "" : "Ghostscript reported the document damaged (" + render.damage + ")";
  if (!m_children.OutputError().empty()) {
    error = m_children.OutputError();
  } else if (render.nStatus == 128 + SIGXCPU) {
    error = "Ghostscript used up the job's CPU time limit of " + std::to_string(m_pContext->nJobCpuLimit) +
            " seconds (job-cpu-limit) and was stopped";
  } else if (render.nStatus != 0) {
    error = "Ghostscript could not render the document (" + ExitStatusText(render.nStatus) + ")";
  } else if (filter.nStatus != 0) {
    error = (damage.empty() ? "" : damage + "; ") + "pwgfilter failed (status " + std::to_string(filter.nStatus) + ")";
    if (!filter.lastError.empty()) error += ": " + filter.lastError;
  } else if (!filter.lastError.empty()) {
    error = filter.lastError;
  } else {
    if (!damage.empty()) {
      m_warning = damage;
      if (render.nPages >= 0) {
        m_warning += "; " + std::to_string(render.nPages) + (render.nPages == 1 ? " page" : " pages") + " printed";
      }
    }
    return true;
  }
  return false;
}
