// The libcups and libpng clients of the hostile tests.
#include "hostile_support.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace apptest {
namespace {

// Null when no connection is made within 10000 ms. The caller checks for that and closes the
// connection with httpClose.
http_t* Connect(int nPort) {
  return httpConnect2("localhost", nPort, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
}

std::string PrinterUri(int nPort, const std::string& printer) {
  return "ipp://localhost:" + std::to_string(nPort) + "/ipp/print/" + printer;
}

// Starts a request with the operation attributes shared by the IPP calls below. It belongs to the
// caller until cupsDoRequest takes it or ippDelete frees it.
ipp_t* PrinterRequest(ipp_op_t op, int nPort, const std::string& printer) {
  ipp_t* pRequest = ippNewRequest(op);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(nPort, printer).c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
  return pRequest;
}

// Reads the answer to a request already sent: status and header fields first, then the body from
// the same connection, which stays open for the caller to close.
WebPage Finish(http_t* pHttp) {
  WebPage page;
  http_status_t status;
  // HTTP_STATUS_CONTINUE means the header is not complete yet; a final status or an error ends the
  // loop.
  while ((status = httpUpdate(pHttp)) == HTTP_STATUS_CONTINUE) {
  }
  page.status = status;
  page.location = httpGetField(pHttp, HTTP_FIELD_LOCATION);
  char buffer[8192];
  // Zero is the end of the body and a negative count an error; either way the page keeps what was
  // read so far.
  for (ssize_t nRead; (nRead = httpRead2(pHttp, buffer, sizeof buffer)) > 0;) {
    page.body.append(buffer, static_cast<size_t>(nRead));
  }
  return page;
}

// Appends to the string that MakePng registered as libpng's io pointer.
void PngWrite(png_structp pPng, png_bytep pData, png_size_t nLength) {
  static_cast<std::string*>(png_get_io_ptr(pPng))->append(reinterpret_cast<const char*>(pData), nLength);
}
// Does nothing, but has to be passed: given a null flush function, libpng uses its own, which
// takes the io pointer for a FILE*.
void PngFlush(png_structp) {}

// libpng's errors jump back here; the caller frees the structures.
bool WritePng(png_structp pPng, png_infop pInfo, int nWidth, int nHeight, bool bAlpha,
              const std::function<unsigned(int, int)>& pixel, std::vector<png_byte>& row) {
  // Has to precede the libpng calls below. The row buffer is the caller's because longjmp runs no
  // destructors, so a vector local to this function could not be released properly.
  if (setjmp(png_jmpbuf(pPng))) return false;
  const bool bGray = !pixel;
  png_set_IHDR(pPng, pInfo, static_cast<png_uint_32>(nWidth), static_cast<png_uint_32>(nHeight), bGray ? 1 : 8,
               bGray    ? PNG_COLOR_TYPE_GRAY
               : bAlpha ? PNG_COLOR_TYPE_RGB_ALPHA
                        : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(pPng, pInfo);
  const size_t nChannels = bGray ? 0 : bAlpha ? 4 : 3;
  // Gray rows hold eight pixels a byte, rounded up: 10 pixels take (10 + 7) / 8 = 2 bytes, while
  // 10 RGB pixels take 30.
  row.assign(bGray ? (static_cast<size_t>(nWidth) + 7) / 8 : static_cast<size_t>(nWidth) * nChannels, 0);
  for (int y = 0; y < nHeight; ++y) {
    // Gray rows skip this loop, so the empty pixel function is not called and the row stays zero.
    for (int x = 0; !bGray && x < nWidth; ++x) {
      const unsigned nValue = pixel(x, y);
      for (size_t c = 0; c < nChannels; ++c) {
        // Takes the bytes from the top down: 0x11223344 gives 11, 22, 33 and, only with alpha, 44.
        row[static_cast<size_t>(x) * nChannels + c] = static_cast<png_byte>(nValue >> (24 - 8 * c));
      }
    }
    png_write_row(pPng, row.data());
  }
  png_write_end(pPng, pInfo);
  return true;
}

}  // namespace

IppAnswer SendDocument(int nPort, const std::string& printer, const std::string& data, const std::string& format,
                       const std::string& jobName, const std::function<void(ipp_t*)>& addAttributes) {
  IppAnswer answer;
  http_t* pHttp = Connect(nPort);
  if (pHttp == nullptr) {
    answer.message = cupsLastErrorString();
    return answer;
  }
  ipp_t* pRequest = PrinterRequest(IPP_OP_PRINT_JOB, nPort, printer);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format.c_str());
  // Runs after the operation attributes, so that job attributes follow them in the message, and
  // before the length is taken, which must include them.
  if (addAttributes) addAttributes(pRequest);
  const std::string resource = "/ipp/print/" + printer;
  ipp_t* pResponse = nullptr;
  // libcups' length is that of the whole message, the request included.
  const size_t nLength = ippLength(pRequest) + data.size();
  // Any other status means the server does not want the document; pResponse then stays null and
  // libcups' last error becomes the answer.
  if (cupsSendRequest(pHttp, pRequest, resource.c_str(), nLength) == HTTP_STATUS_CONTINUE) {
    constexpr size_t kChunk = 64 * 1024;
    bool bSent = true;
    // 150000 bytes go out as 65536, 65536 and 18928. A failed write ends the loop, but the
    // response is still asked for.
    for (size_t nOffset = 0; bSent && nOffset < data.size(); nOffset += kChunk) {
      bSent = cupsWriteRequestData(pHttp, data.data() + nOffset, std::min(kChunk, data.size() - nOffset)) ==
              HTTP_STATUS_CONTINUE;
    }
    pResponse = cupsGetResponse(pHttp, resource.c_str());
  }
  // cupsSendRequest leaves the request to its caller, unlike cupsDoRequest in the functions below.
  ippDelete(pRequest);
  if (pResponse != nullptr) {
    answer.status = ippGetStatusCode(pResponse);
    if (ipp_attribute_t* pJob = ippFindAttribute(pResponse, "job-id", IPP_TAG_INTEGER))
      answer.nJob = ippGetInteger(pJob, 0);
    // Without a status-message the attribute is null, ippGetString returns null and the message is
    // left empty.
    const char* pszMessage = ippGetString(ippFindAttribute(pResponse, "status-message", IPP_TAG_TEXT), 0, nullptr);
    answer.message = pszMessage != nullptr ? pszMessage : "";
  } else {
    answer.status = cupsLastError();
    answer.message = cupsLastErrorString();
  }
  ippDelete(pResponse);
  httpClose(pHttp);
  return answer;
}

ipp_status_t JobOperation(int nPort, const std::string& printer, ipp_op_t op, int nJob) {
  http_t* pHttp = Connect(nPort);
  // A failed connection gives the same status as a server that itself answers service unavailable.
  if (pHttp == nullptr) return IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
  ipp_t* pRequest = PrinterRequest(op, nPort, printer);
  ippAddInteger(pRequest, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", nJob);
  // cupsDoRequest frees the request, so only the response is deleted here.
  ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, ("/ipp/print/" + printer).c_str());
  const ipp_status_t status = pResponse != nullptr ? ippGetStatusCode(pResponse) : cupsLastError();
  ippDelete(pResponse);
  httpClose(pHttp);
  return status;
}

bool ServerAnswers(int nPort, const std::string& printer) {
  http_t* pHttp = httpConnect2("localhost", nPort, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (pHttp == nullptr) return false;
  // The 5000 ms above limit connecting only; this limits the waits for data afterwards, so that a
  // hung server yields false.
  httpSetTimeout(pHttp, 5.0, nullptr, nullptr);
  ipp_t* pRequest = PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, nPort, printer);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
  ipp_t* pResponse = cupsDoRequest(pHttp, pRequest, ("/ipp/print/" + printer).c_str());
  // Only plain IPP_STATUS_OK counts, not the other successful codes, and printer-state has to be
  // present.
  const bool bAnswered = pResponse != nullptr && ippGetStatusCode(pResponse) == IPP_STATUS_OK &&
                         ippFindAttribute(pResponse, "printer-state", IPP_TAG_ENUM) != nullptr;
  ippDelete(pResponse);
  httpClose(pHttp);
  return bAnswered;
}

// The page keeps HTTP_STATUS_ERROR when connecting or sending the request fails.
WebPage HttpGet(int nPort, const std::string& path) {
  http_t* pHttp = Connect(nPort);
  if (pHttp == nullptr) return {};
  httpClearFields(pHttp);
  httpSetField(pHttp, HTTP_FIELD_HOST, ("localhost:" + std::to_string(nPort)).c_str());
  WebPage page;
  if (httpGet(pHttp, path.c_str()) == 0) page = Finish(pHttp);
  httpClose(pHttp);
  return page;
}

WebPage HttpPostForm(int nPort, const std::string& path, const std::string& form) {
  http_t* pHttp = Connect(nPort);
  if (pHttp == nullptr) return {};
  httpClearFields(pHttp);
  httpSetField(pHttp, HTTP_FIELD_HOST, ("localhost:" + std::to_string(nPort)).c_str());
  httpSetField(pHttp, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
  // The fields and the length go out with httpPost, so they are set before it.
  httpSetLength(pHttp, form.size());
  WebPage page;
  // The answer is read only after the whole form was written; otherwise the default page is
  // returned.
  if (httpPost(pHttp, path.c_str()) == 0 &&
      httpWrite2(pHttp, form.data(), form.size()) == static_cast<ssize_t>(form.size())) {
    page = Finish(pHttp);
  }
  httpClose(pHttp);
  return page;
}

std::string MakePng(int nWidth, int nHeight, bool bAlpha, const std::function<unsigned(int x, int y)>& pixel) {
  std::string data;
  png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop pInfo = pPng != nullptr ? png_create_info_struct(pPng) : nullptr;
  std::vector<png_byte> row;
  bool bMade = false;
  if (pInfo != nullptr) {
    png_set_write_fn(pPng, &data, PngWrite, PngFlush);
    bMade = WritePng(pPng, pInfo, nWidth, nHeight, bAlpha, pixel, row);
  }
  // Reached after success and failure alike; libpng accepts structures that were never created.
  png_destroy_write_struct(&pPng, &pInfo);
  // After an error data may hold the start of a file, so an empty string is returned instead.
  return bMade ? data : std::string();
}

}  // namespace apptest
