// job-media-sheets-completed (job_sheets.h).
#include "job_sheets.h"

namespace {

constexpr const char* kSheetsCompleted = "job-media-sheets-completed";

}  // namespace

void AddJobSheetsAttribute(ipp_t* pAttrs) {
  // A job's own attributes are made with ippNew(): no request-id.
  if (pAttrs == nullptr || ippGetRequestId(pAttrs) != 0 || ippFindAttribute(pAttrs, kSheetsCompleted, IPP_TAG_ZERO)) {
    return;
  }
  ippAddInteger(pAttrs, IPP_TAG_JOB, IPP_TAG_INTEGER, kSheetsCompleted, 0);
}

void ReportSheetsCompleted(pappl_job_t* job, bool bTwoSided) {
  ipp_attribute_t* pAttr = papplJobGetAttribute(job, kSheetsCompleted);
  if (pAttr == nullptr || ippGetValueTag(pAttr) != IPP_TAG_INTEGER || ippGetCount(pAttr) != 1) return;
  const int nImpressions = papplJobGetImpressionsCompleted(job);
  const int nSheets = bTwoSided ? (nImpressions + 1) / 2 : nImpressions;
  // The attribute's one value is changed in place: libcups touches no
  // other part of the message for that, so a message of its own serves.
  ipp_t* pScratch = ippNew();
  ippSetInteger(pScratch, &pAttr, 0, nSheets);
  ippDelete(pScratch);
}
