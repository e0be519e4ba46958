// Answering a request with a refusal from the authentication callback.
#include "submission_refusal.h"

#include <sys/socket.h>

http_status_t AnswerWithRefusal(pappl_client_t* client, ipp_status_t status, const std::string& message,
                                ipp_attribute_t* pAttr) {
  http_t* http = papplClientGetHTTP(client);
  // The client sends its whole request before it reads the answer.
  char buffer[32768];
  while (httpGetState(http) == HTTP_STATE_POST_RECV && httpRead2(http, buffer, sizeof buffer) > 0) {
  }

  ipp_t* pResponse = papplClientRespondIPP(client, status, "%s", message.c_str());
  if (pAttr != nullptr) {
    ipp_attribute_t* pCopy = ippCopyAttribute(pResponse, pAttr, 0);
    ippSetGroupTag(pResponse, &pCopy, IPP_TAG_UNSUPPORTED_GROUP);
  }
  httpSetKeepAlive(http, HTTP_KEEPALIVE_OFF);
  papplClientRespond(client, HTTP_STATUS_OK, nullptr, "application/ipp", 0, ippLength(pResponse));
  httpFlushWrite(http);
  shutdown(httpGetFd(http), SHUT_WR);
  return HTTP_STATUS_BAD_REQUEST;
}

http_status_t RefuseDocument(pappl_client_t* client, ipp_t* pRequest, ipp_status_t status, const std::string& reason,
                             ipp_attribute_t* pAttr) {
  papplLogClient(client, PAPPL_LOGLEVEL_ERROR, "Refusing the document: %s.", reason.c_str());
  if (ippGetOperation(pRequest) == IPP_OP_SEND_DOCUMENT) {
    pappl_printer_t* printer = papplClientGetPrinter(client);
    const int nJob = ippGetInteger(ippFindAttribute(pRequest, "job-id", IPP_TAG_INTEGER), 0);
    if (pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, nJob) : nullptr) papplJobCancel(job);
  }
  return AnswerWithRefusal(client, status, reason, pAttr);
}
