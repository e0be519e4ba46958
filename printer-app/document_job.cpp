// A PDF or PostScript job, start to end.
#include "document_job.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "app_context.h"
#include "job_programs.h"
#include "job_runner.h"
#include "option_map.h"
#include "page_placement.h"

namespace {

struct OptionsDeleter {
  void operator()(pappl_pr_options_t* p) const { papplJobDeletePrintOptions(p); }
};

// The page range PAPPL read from "page-ranges": first page, and last page
// or 0 for the end of the document.
int FirstPage(const pappl_pr_options_t& options) {
  return options.first_page > 1 ? static_cast<int>(options.first_page) : 1;
}
int LastPage(const pappl_pr_options_t& options) {
  return options.last_page > 0 && options.last_page < static_cast<unsigned>(INT_MAX)
             ? static_cast<int>(options.last_page)
             : 0;
}

bool IsPdf(pappl_job_t* job) {
  const char* pszFormat = papplJobGetFormat(job);
  return pszFormat != nullptr && std::strcmp(pszFormat, "application/pdf") == 0;
}

}  // namespace

bool UncollatedCopies(pappl_job_t* job) {
  ipp_attribute_t* pAttr = papplJobGetAttribute(job, "multiple-document-handling");
  const char* pszValue = pAttr != nullptr ? ippGetString(pAttr, 0, nullptr) : nullptr;
  return pszValue != nullptr && std::strcmp(pszValue, "separate-documents-uncollated-copies") == 0;
}

const ModelInfo* JobModel(pappl_job_t* job) {
  pappl_pr_driver_data_t data;
  if (papplPrinterGetDriverData(papplJobGetPrinter(job), &data) == nullptr) return nullptr;
  return static_cast<const ModelInfo*>(data.extension);
}

bool PrintDocument(pappl_job_t* job, pappl_device_t* device, void* pContext) {
  const AppContext& context = *static_cast<const AppContext*>(pContext);
  const ModelInfo* pModel = JobModel(job);
  std::string error;
  bool bOk = false;
  if (pModel == nullptr) {
    error = "the printer has no model";
  } else {
    std::unique_ptr<pappl_pr_options_t, OptionsDeleter> options(papplJobCreatePrintOptions(job, 0, true));
    const JobRequest request = ReadJobRequest(job, *options, *pModel);
    JobRunner runner(job, device);
    const char* pszFile = papplJobGetFilename(job);
    bOk = runner.Prepare(context, *pModel, request, error);
    // Uncollated copies: Ghostscript repeats each page; on two-sided paper
    // the page stage repeats each sheet instead (a page repeated would land
    // on its own back).
    const bool bUncollated = UncollatedCopies(job) && request.nCopies > 1;
    const bool bPageCopies = bUncollated && !runner.TwoSided();
    if (bUncollated && runner.TwoSided()) runner.CopySheets(request.nCopies);
    // Each page goes where the job's print-scaling and orientation put it
    // on the printable area of the paper (page_placement.h).
    if (bOk) {
      const ModelPaper* pPaper = PaperForMedia(*pModel, request.media);
      if (pPaper == nullptr) {
        bOk = false;
        error = "the printer has no media for the job";
      } else if (!runner.PlacePages(pszFile != nullptr ? pszFile : "", IsPdf(job),
                                    JobPlacementRequest(job, *options, *pPaper, runner.ImageWidth(),
                                                        runner.ImageHeight(), kPageImageDpi),
                                    pPaper->nWidth * 72.0 / 2540, pPaper->nLength * 72.0 / 2540, FirstPage(*options),
                                    LastPage(*options))) {
        return true;  // canceled
      }
    }
    bOk = bOk &&
          runner.StartDocument(pszFile != nullptr ? pszFile : "", bUncollated ? 1 : request.nCopies,
                               bPageCopies ? request.nCopies : 1, FirstPage(*options), LastPage(*options), error) &&
          runner.Finish(error);
    // A damaged document that Ghostscript printed as far as it could
    // completes with errors, its message saying how many pages came out.
    if (bOk && !runner.Warning().empty()) {
      papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", runner.Warning().c_str());
      papplJobSetMessage(job, "%s", runner.Warning().c_str());
      papplJobSetReasons(job, PAPPL_JREASON_ERRORS_DETECTED | PAPPL_JREASON_JOB_COMPLETED_WITH_ERRORS,
                         PAPPL_JREASON_NONE);
    }
  }
  if (!bOk) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
    papplJobSetMessage(job, "%s", error.c_str());
  }
  return bOk;
}
