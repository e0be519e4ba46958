// The printer job on standard output, its pages reported (page_report.h).
#include "page_report.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "cancel_signal.h"
#include "cups_log.h"
#include "fd_io.h"

namespace {

// The first field of a PWG raster page header, with its terminating zero.
constexpr std::string_view kPageHeader{"PwgRaster\0", 10};

}  // namespace

bool SpoolerOutput::Write(const char* pData, size_t nLength, std::string& error) {
  if (!qvposix::WriteAll(STDOUT_FILENO, pData, nLength, IsCancelRequested)) {
    error = std::string("cannot write the printer job: ") + std::strerror(errno);
    return false;
  }
  // The tail holds fewer bytes than a header, so no header is counted twice.
  std::string window = m_tail;
  window.append(pData, nLength);
  for (size_t nAt = window.find(kPageHeader); nAt != std::string::npos; nAt = window.find(kPageHeader, nAt + 1)) {
    ++m_nPages;
    if (m_nPages > 1) ReportPage(m_nPages - 1);
  }
  const size_t nKeep = kPageHeader.size() - 1;
  m_tail = window.size() > nKeep ? window.substr(window.size() - nKeep) : window;
  return true;
}

bool SpoolerOutput::Flush(std::string&) { return true; }

void SpoolerOutput::ReportLastPage() {
  if (m_nPages > m_nReported) ReportPage(m_nPages);
}

void SpoolerOutput::ReportPage(int nPage) {
  // One copy: the spooler made the copies, each is a page of the job.
  WriteMessage("PAGE:", std::to_string(nPage) + " 1");
  m_nReported = nPage;
}
