// Clients of the hostile tests, written with libcups: documents sent as a
// program sends them (any format name, any attributes), raw
// HTTP pages of the web interface, and a look at whether the server still
// answers.
#pragma once

#include <cups/cups.h>

#include <functional>
#include <string>

namespace apptest {

// What the server answered to a document.
struct IppAnswer {
  ipp_status_t status = IPP_STATUS_ERROR_INTERNAL;  // internal error when no answer came
  int nJob = 0;                                     // job-id, 0 when none
  std::string message;                              // status-message, or libcups' reason
};

// Sends data with Print-Job to the printer as the given format and job
// name, with its length in the HTTP header (so a document cut short ends
// where the message ends); addAttributes adds to the request (job
// attributes such as copies).  Waits for the answer.
IppAnswer SendDocument(int nPort, const std::string& printer, const std::string& data, const std::string& format,
                       const std::string& jobName, const std::function<void(ipp_t*)>& addAttributes = {});

// A request of the given operation on a job of the printer; the answer's
// status.
ipp_status_t JobOperation(int nPort, const std::string& printer, ipp_op_t op, int nJob);

// True when the server answers Get-Printer-Attributes for the printer
// within a few seconds.
bool ServerAnswers(int nPort, const std::string& printer);

// A page of the web interface: HTTP status, Location of a redirect, body.
struct WebPage {
  http_status_t status = HTTP_STATUS_ERROR;
  std::string location;
  std::string body;
};
WebPage HttpGet(int nPort, const std::string& path);
// POSTs a form (application/x-www-form-urlencoded text).
WebPage HttpPostForm(int nPort, const std::string& path, const std::string& form);

// A PNG file of the given size made by libpng: 8-bit RGB (with an alpha
// channel when bAlpha) from pixel(x, y), which returns 0xRRGGBBAA; or a
// 1-bit gray image of zeros when pixel is empty (a small file of any size).
std::string MakePng(int nWidth, int nHeight, bool bAlpha, const std::function<unsigned(int x, int y)>& pixel = {});

}  // namespace apptest
