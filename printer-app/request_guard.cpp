// The request guard.
#include "request_guard.h"

#include <cstring>

#include "busy_refusal.h"
#include "control_characters.h"
#include "document_format_guard.h"
#include "document_job.h"
#include "file_device.h"
#include "image_job.h"
#include "image_reader.h"
#include "job_passwords.h"
#include "settable_attributes.h"
#include "submission_refusal.h"
#include "vendor_job_values.h"

namespace {

// Why the printer this thread's request would create is refused.
thread_local std::string t_refusal;

bool IsStringTag(ipp_tag_t tag) {
  switch (tag) {
    case IPP_TAG_TEXT:
    case IPP_TAG_NAME:
    case IPP_TAG_TEXTLANG:
    case IPP_TAG_NAMELANG:
    case IPP_TAG_KEYWORD:
    case IPP_TAG_URI:
    case IPP_TAG_URISCHEME:
    case IPP_TAG_CHARSET:
    case IPP_TAG_LANGUAGE:
    case IPP_TAG_MIMETYPE:
      return true;
    default:
      return false;
  }
}

// Cleans the string values of every attribute of pIpp, and of the
// collections inside it.
void CleanStrings(ipp_t* pIpp) {
  for (ipp_attribute_t* pAttr = ippFirstAttribute(pIpp); pAttr != nullptr; pAttr = ippNextAttribute(pIpp)) {
    const ipp_tag_t tag = ippGetValueTag(pAttr);
    const int nCount = ippGetCount(pAttr);
    if (tag == IPP_TAG_BEGIN_COLLECTION) {
      for (int k = 0; k < nCount; ++k) CleanStrings(ippGetCollection(pAttr, k));
      continue;
    }
    if (!IsStringTag(tag)) continue;
    for (int k = 0; k < nCount; ++k) {
      const char* pszValue = ippGetString(pAttr, k, nullptr);
      if (pszValue != nullptr && HasControlCharacter(pszValue)) {
        ippSetString(pIpp, &pAttr, k, WithoutControlCharacters(pszValue).c_str());
      }
    }
  }
}

// Takes every job-password out of the request; the first one given is
// kept for the job the request creates, and the job is marked (a mark the
// client sent itself goes).
void TakeJobPassword(ipp_t* pRequest, ipp_op_t op) {
  while (ipp_attribute_t* pMark = ippFindAttribute(pRequest, kQvPasswordMark, IPP_TAG_ZERO)) {
    ippDeleteAttribute(pRequest, pMark);
  }
  std::string password;
  while (ipp_attribute_t* pAttr = ippFindAttribute(pRequest, "job-password", IPP_TAG_ZERO)) {
    if (password.empty()) password = JobPasswordText(pAttr);
    ippDeleteAttribute(pRequest, pAttr);
  }
  if (password.empty() || (op != IPP_OP_PRINT_JOB && op != IPP_OP_CREATE_JOB)) return;
  JobPasswords::SetForThisRequest(password);
  ippAddBoolean(pRequest, IPP_TAG_JOB, kQvPasswordMark, 1);
}

void GuardCreatePrinter(pappl_client_t* client, ipp_t* pRequest, const AppContext& context) {
  const char* pszUri = ippGetString(ippFindAttribute(pRequest, "smi55357-device-uri", IPP_TAG_URI), 0, nullptr);
  const char* pszDriver = ippGetString(ippFindAttribute(pRequest, "smi55357-driver", IPP_TAG_KEYWORD), 0, nullptr);
  std::string reason;
  if (pszUri != nullptr && !FileDeviceAllowed(context.fileDeviceDir, pszUri, reason)) {
    t_refusal = reason;
  } else if (const ModelInfo* pModel = FindModel(context, pszDriver)) {
    if (RefusedSettableAttribute(pRequest, pModel, true, reason) != nullptr) t_refusal = reason;
  }
  // A file the URI names may not exist yet; PAPPL refuses it then.
  if (t_refusal.empty() && !MakeNamedDeviceFile(pszUri, reason)) t_refusal = reason;
  if (!t_refusal.empty()) {
    ippAddString(papplClientGetResponse(client), IPP_TAG_OPERATION, IPP_TAG_TEXT, "detailed-status-message", nullptr,
                 t_refusal.c_str());
  }
}

void GuardSetPrinter(ipp_t* pRequest) {
  // PAPPL's own "modify -u URI" sends printer-uri in the printer group
  // (1.3.1 to at least 1.4.11), where Set-Printer-Attributes refuses it as
  // a value to set; it names the printer, so it goes with the operation
  // attributes.
  for (ipp_attribute_t* pAttr = ippFirstAttribute(pRequest); pAttr != nullptr; pAttr = ippNextAttribute(pRequest)) {
    const char* pszName = ippGetName(pAttr);
    if (ippGetGroupTag(pAttr) == IPP_TAG_PRINTER && pszName != nullptr && std::strcmp(pszName, "printer-uri") == 0) {
      ippSetGroupTag(pRequest, &pAttr, IPP_TAG_OPERATION);
    }
  }
}

// Refuses a Set-Printer-Attributes request with a value the printer cannot
// take (settable_attributes.h), before PAPPL acts on any of it.
http_status_t GuardSettableValues(pappl_client_t* client, ipp_t* pRequest) {
  pappl_printer_t* printer = papplClientGetPrinter(client);
  pappl_pr_driver_data_t data;
  if (printer == nullptr || papplPrinterGetDriverData(printer, &data) == nullptr || data.extension == nullptr) {
    return HTTP_STATUS_CONTINUE;
  }
  std::string reason;
  ipp_attribute_t* pAttr =
      RefusedSettableAttribute(pRequest, static_cast<const ModelInfo*>(data.extension), false, reason);
  if (pAttr == nullptr) return HTTP_STATUS_CONTINUE;
  papplLogClient(client, PAPPL_LOGLEVEL_ERROR, "Refusing the printer settings: %s.", reason.c_str());
  return AnswerWithRefusal(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, reason, pAttr);
}

// Refuses an image document over the size limit (image_job.h) from its
// first bytes, before PAPPL reads it: the document of a Print-Job or
// Send-Document request whose format is PNG, JPEG or left to detection.
// A JPEG whose size lies past the first bytes passes here and ends its job
// when it prints.
http_status_t GuardImageSize(pappl_client_t* client, ipp_t* pRequest) {
  http_t* http = papplClientGetHTTP(client);
  if (httpGetState(http) != HTTP_STATE_POST_RECV) return HTTP_STATUS_CONTINUE;
  const char* pszFormat = ippGetString(ippFindAttribute(pRequest, "document-format", IPP_TAG_MIMETYPE), 0, nullptr);
  const std::string_view format = pszFormat != nullptr ? pszFormat : "application/octet-stream";
  if (format != "image/png" && format != "image/jpeg" && format != "application/octet-stream") {
    return HTTP_STATUS_CONTINUE;
  }
  char szStart[16384];
  const ssize_t nPeeked = httpPeek(http, szStart, sizeof szStart);
  ImageKind kind;
  int nWidth = 0, nHeight = 0;
  std::string reason;
  if (nPeeked <= 0 ||
      !ImageSizeFromStart(std::string_view(szStart, static_cast<size_t>(nPeeked)), kind, nWidth, nHeight) ||
      ImageWithinLimits(nWidth, nHeight, reason)) {
    return HTTP_STATUS_CONTINUE;
  }
  return RefuseDocument(client, pRequest, IPP_STATUS_ERROR_DOCUMENT_UNPRINTABLE, reason, nullptr);
}

// Refuses a job whose vendor attributes the printer's model does not take
// (vendor_job_values.h).
http_status_t GuardVendorValues(pappl_client_t* client, ipp_t* pRequest) {
  pappl_printer_t* printer = papplClientGetPrinter(client);
  pappl_pr_driver_data_t data;
  if (printer == nullptr || papplPrinterGetDriverData(printer, &data) == nullptr || data.extension == nullptr) {
    return HTTP_STATUS_CONTINUE;
  }
  std::string reason;
  ipp_attribute_t* pAttr = RefusedVendorJobValue(pRequest, *static_cast<const ModelInfo*>(data.extension), reason);
  if (pAttr == nullptr) return HTTP_STATUS_CONTINUE;
  papplLogClient(client, PAPPL_LOGLEVEL_ERROR, "Refusing the job: %s.", reason.c_str());
  return AnswerWithRefusal(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, reason, pAttr);
}

// Refuses a job whose name would make PAPPL empty a file in the folder of
// the printer's file: device (file_device.h).
http_status_t GuardJobName(pappl_client_t* client, ipp_t* pRequest) {
  pappl_printer_t* printer = papplClientGetPrinter(client);
  if (printer == nullptr) return HTTP_STATUS_CONTINUE;
  ipp_attribute_t* pName = ippFindAttribute(pRequest, "job-name", IPP_TAG_NAME);
  std::string reason;
  if (JobNameSafeForDevice(papplPrinterGetDeviceURI(printer), ippGetString(pName, 0, nullptr), reason)) {
    return HTTP_STATUS_CONTINUE;
  }
  papplLogClient(client, PAPPL_LOGLEVEL_ERROR, "Refusing the job: %s.", reason.c_str());
  return AnswerWithRefusal(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, reason, pName);
}

}  // namespace

void GuardRequest(pappl_client_t* client, const AppContext& context) {
  t_refusal.clear();
  JobPasswords::SetForThisRequest("");
  ipp_t* pRequest = papplClientGetRequest(client);
  if (pRequest == nullptr) return;
  const ipp_op_t op = ippGetOperation(pRequest);
  CleanStrings(pRequest);
  if (ipp_attribute_t* pName = ippFindAttribute(pRequest, "job-name", IPP_TAG_NAME)) {
    const char* pszName = ippGetString(pName, 0, nullptr);
    if (pszName != nullptr && std::strlen(pszName) > kMaxJobNameBytes) {
      ippSetString(pRequest, &pName, 0, CutUtf8(pszName, kMaxJobNameBytes).c_str());
    }
  }
  TakeJobPassword(pRequest, op);
  // The job's sheets completed are the printer's to say (job_sheets.h).
  if (op == IPP_OP_PRINT_JOB || op == IPP_OP_CREATE_JOB) {
    if (ipp_attribute_t* pSheets = ippFindAttribute(pRequest, "job-media-sheets-completed", IPP_TAG_ZERO)) {
      ippDeleteAttribute(pRequest, pSheets);
    }
  }
  if (op == IPP_OP_CREATE_PRINTER) {
    GuardCreatePrinter(client, pRequest, context);
  } else if (op == IPP_OP_SET_PRINTER_ATTRIBUTES) {
    GuardSetPrinter(pRequest);
  } else if (op == IPP_OP_RESUME_PRINTER && papplClientGetPrinter(client) != nullptr) {
    // The resumed printer starts the job that goes next (job_order.h).
    context.order.Arrange(papplClientGetPrinter(client));
  }
}

http_status_t GuardSubmission(pappl_client_t* client) {
  ipp_t* pRequest = papplClientGetRequest(client);
  if (pRequest == nullptr) return HTTP_STATUS_CONTINUE;
  const ipp_op_t op = ippGetOperation(pRequest);
  if (op == IPP_OP_PRINT_JOB || op == IPP_OP_CREATE_JOB || op == IPP_OP_VALIDATE_JOB) {
    if (http_status_t status = GuardVendorValues(client, pRequest); status != HTTP_STATUS_CONTINUE) return status;
    if (http_status_t status = GuardJobName(client, pRequest); status != HTTP_STATUS_CONTINUE) return status;
  }
  if (op == IPP_OP_SET_PRINTER_ATTRIBUTES) return GuardSettableValues(client, pRequest);
  if (op == IPP_OP_PRINT_JOB || op == IPP_OP_SEND_DOCUMENT) {
    if (http_status_t status = GuardDocumentFormat(client, pRequest, kDriverFormat); status != HTTP_STATUS_CONTINUE) {
      return status;
    }
    if (http_status_t status = GuardImageSize(client, pRequest); status != HTTP_STATUS_CONTINUE) return status;
  }
  return RefuseBusyRaster(client);
}

const std::string& RefusalOfThisRequest() { return t_refusal; }

std::string CutUtf8(const std::string& text, size_t nBytes) {
  if (text.size() <= nBytes) return text;
  size_t nEnd = nBytes;
  while (nEnd > 0 && (static_cast<unsigned char>(text[nEnd]) & 0xc0) == 0x80) --nEnd;
  return text.substr(0, nEnd);
}
