// One print job's programs and the thread that carries their output to the
// printer: the configuration tool on the job's rc copy, then pwgfilter fed
// by Ghostscript (documents) or by the application (raster pages), its
// output written to the PAPPL device as it comes.  The programs run under
// the job pipeline's supervisor (child_supervisor.h), in a thread of the
// runner's own, with the PAPPL job as its context.
#pragma once

#include <pappl/pappl.h>
#include <signal.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app_context.h"
#include "child_supervisor.h"
#include "device_link.h"
#include "document_placement.h"
#include "job_files.h"
#include "option_map.h"
#include "page_placement.h"
#include "page_progress.h"
#include "printer_turns.h"
#include "unique_fd.h"

// A PAPPL job as the job pipeline's context: canceled as PAPPL says, its
// lines in the job's log.
class PapplJobContext : public JobContext {
 public:
  explicit PapplJobContext(pappl_job_t* job) : m_job(job) {}
  bool isCanceled() const override;
  void log(LogLevel level, const std::string& text) override;

 private:
  pappl_job_t* m_job;
};

class JobRunner {
 public:
  JobRunner(pappl_job_t* job, pappl_device_t* device)
      : m_job(job), m_device(device), m_context(job), m_children(m_context) {}
  ~JobRunner();  // stops what still runs, waits for it; the job directory goes
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Looks up the job's password (job_passwords.h); waits for the job's
  // turn on the printer, which lasts as long as the runner; makes the job
  // directory and the job's rc copy with the request applied by the
  // configuration tool; reads the page image size.  Returns
  // false with error set (the tool's own message when it refused a value).
  bool Prepare(const AppContext& context, const ModelInfo& model, const JobRequest& request, std::string& error);
  // Only waits for the job's turn on the printer (and opens the job's own
  // file on a file device), then makes the job directory with the mark that
  // the job prints (crash_recovery.h); alone for a job that needs no
  // programs.  False with
  // error set when the job was canceled while it waited.  From then on the
  // printer's other waiting jobs are pending, and when the runner goes
  // only the one that goes next is (job_order.h).
  bool TakeTurn(const AppContext& context, std::string& error);
  // Whether the job prints on both sides of the sheet (after Prepare).
  bool TwoSided() const { return m_bTwoSided; }
  int ImageWidth() const { return m_nWidth; }
  int ImageHeight() const { return m_nHeight; }
  // The path of a file of this name in the job directory (after Prepare);
  // the file goes with the directory when the job ends.
  std::string JobFile(const char* pszName) const { return m_dir / pszName; }

  // Learns the size of each page of the document (pages nFirstPage to
  // nLastPage, 0: to the end) and places each page by base
  // (document_placement.h); StartDocument then draws the pages so.  A PDF's
  // sizes are read with qpdf (pdf_page_sizes.h); Ghostscript reads a
  // PostScript document, or a PDF that qpdf cannot, once without drawing
  // it, a page that asks no size taken as dPaperWidth x dPaperHeight
  // points.  When no size can be learnt the pages are scaled to fit the
  // page image instead, and the job's log says why.  False when the job was
  // canceled meanwhile.
  bool PlacePages(const std::string& document, bool bPdf, const PlacementRequest& base, double dPaperWidth,
                  double dPaperHeight, int nFirstPage, int nLastPage);
  // Uncollated copies on two-sided paper: the page stage sends each sheet
  // of the job nCopies times in a row (page_stage.h).  Before
  // StartDocument or StartRaster.
  void CopySheets(int nCopies) { m_nSheetCopies = nCopies; }
  // Starts Ghostscript on the document into pwgfilter; Ghostscript reads
  // the document nSets times, so copies come out as sets (on two-sided
  // paper each set starts on a new sheet), and renders pages
  // nFirstPage to nLastPage of it (0: to the end).  The job's impressions
  // and impressions completed follow the pages as they reach the device
  // (page_progress.h).  With nPageCopies above 1 Ghostscript puts out each
  // page that many times in a row (uncollated copies; nSets is then 1).
  // False with error.
  bool StartDocument(const std::string& document, int nSets, int nPageCopies, int nFirstPage, int nLastPage,
                     std::string& error);
  // Takes the device PAPPL hands over now in place of the one given at
  // construction, before StartRaster (not for a file device, which the
  // job opened itself).  PAPPL 1.3.1 can close a printer's device after it
  // gave it to a raster job that starts as another job ends (finish_job in
  // job-process.c closes it once no job is active, without looking again);
  // a raster job's first page gets the device as it is then, and nullptr
  // when PAPPL closed it: the job then opens the printer's device itself.
  // False with error when that fails.
  bool UseDevice(pappl_device_t* device, std::string& error);
  // Starts pwgfilter reading PPM pages that Write sends.  False with error.
  bool StartRaster(std::string& error);
  // Starts carrying what Write sends to the printer as it is, with no
  // program in between (a job already in the printer's language; after
  // TakeTurn).  False with error.
  bool StartPassThrough(std::string& error);
  // Sends page bytes to pwgfilter (or the printer, after StartPassThrough).
  // False when it no longer reads them.
  bool Write(const void* pData, size_t nLength);

  // Asks the programs to stop: pwgfilter ends a page it is reading with the
  // printer's cancel sequence.
  void Cancel() { m_children.Stop(SIGTERM); }

  // Ends the input, waits for the programs (a cancel request of the job
  // stops them), and judges the job.  Returns true when the job printed
  // whole or was canceled; false with error set otherwise.  A document
  // that Ghostscript reported damaged but rendered still returns true, with
  // Warning() saying so and how many pages were printed.
  bool Finish(std::string& error);
  // What went wrong in a job that Finish let pass; empty when nothing did.
  const std::string& Warning() const { return m_warning; }

 private:
  bool StartPrograms(const std::string* pDocument, int nSets, int nFirstPage, int nLastPage, std::string& error);
  // Ghostscript's pass that measures the pages (PlacePages): pages set, or
  // error; false when the job was canceled.
  bool MeasurePages(const std::string& document, double dPaperWidth, double dPaperHeight, int nFirstPage, int nLastPage,
                    std::vector<DocumentPage>& pages, std::string& error);
  void StartThreads(qvposix::UniqueFd output);
  void Pump();
  void Watch();
  void JoinThreads(bool bGiveUp);

  struct DeviceCloser {
    void operator()(pappl_device_t* device) const { papplDeviceClose(device); }
  };

  pappl_job_t* m_job;
  pappl_device_t* m_device;  // PAPPL's, or m_ownDevice
  PrinterTurn m_turn;        // left after the device below is closed
  std::unique_ptr<pappl_device_t, DeviceCloser> m_ownDevice;
  std::unique_ptr<DeviceLink> m_link;  // what the pump writes through
  const AppContext* m_pContext = nullptr;
  JobOrder* m_pOrder = nullptr;  // arranges the queue when the runner goes
  std::string m_paperInf, m_rcPath, m_owner, m_title, m_password;
  int m_nWidth = 0, m_nHeight = 0;
  std::string m_ownFile;   // the job's own file on a file: device (OpenJobFileDevice), or empty
  long m_nCpuUsed = 0;     // CPU seconds the job's Ghostscript passes have used: one job-cpu-limit for all
  int m_nPageCopies = 1;   // each page of a document this many times in a row
  int m_nSheetCopies = 1;  // each sheet this many times in a row (CopySheets)
  std::string m_prologue;  // the file that places the document's pages (PlacePages); empty: fit
  bool m_bTwoSided = false;
  JobDirectory m_dir;

  PapplJobContext m_context;
  ChildSupervisor m_children;  // pwgfilter and Ghostscript; pumped by m_pump
  PrintPrograms m_programs;
  qvposix::UniqueFd m_feedFd;          // raster pages to pwgfilter
  std::unique_ptr<OutputSink> m_sink;  // the supervisor's way to m_link
  std::thread m_pump;
  std::thread m_watcher;  // watches the device while the pump runs
  std::mutex m_mutex;     // guards m_bPumpDone
  std::condition_variable m_pumpEnded;
  bool m_bPumpDone = false;
  bool m_bCountPages = false;  // the sink reports pages to PAPPL (documents)
  std::string m_warning;       // see Warning()
};
