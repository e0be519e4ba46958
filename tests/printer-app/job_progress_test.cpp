// Page counts of PDF and PostScript jobs as clients and the web interface
// read them: job-impressions and job-impressions-completed follow the pages
// as they reach the device.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "app_session.h"
#include "cups_test_support.h"

namespace apptest {
namespace {

// job-impressions and job-impressions-completed of a job; -1 when not answered.
std::pair<int, int> Impressions(const AppSession& app, int nJob) {
  ipp_t* pRequest = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, app.Uri("qv").c_str());
  ippAddInteger(pRequest, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", nJob);
  http_t* pHttp = httpConnect2("localhost", app.Port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  ipp_t* pResponse = pHttp != nullptr ? cupsDoRequest(pHttp, pRequest, "/ipp/print/qv") : nullptr;
  if (pHttp == nullptr) ippDelete(pRequest);
  if (pHttp != nullptr) httpClose(pHttp);
  std::pair<int, int> counts{-1, -1};
  if (ipp_attribute_t* pAttr = ippFindAttribute(pResponse, "job-impressions", IPP_TAG_INTEGER)) {
    counts.first = ippGetInteger(pAttr, 0);
  }
  if (ipp_attribute_t* pAttr = ippFindAttribute(pResponse, "job-impressions-completed", IPP_TAG_INTEGER)) {
    counts.second = ippGetInteger(pAttr, 0);
  }
  ippDelete(pResponse);
  return counts;
}

class JobProgressTest : public AppWithPrinterTest {
 protected:
  qvtest::TempDir m_docs;
};

TEST_F(JobProgressTest, DocumentsCountTheirPages) {
  qvtest::WriteFile(m_docs / "two.ps", cupstest::SamplePostScript(2));
  cupstest::MakePdf(cupstest::SamplePostScript(3), m_docs / "three.pdf");
  const struct {
    const char* pszFile;
    const char* pszFormat;
    int nCopies;
    int nPages;
  } kCases[] = {
      {"three.pdf", "application/pdf", 1, 3},
      {"two.ps", "application/postscript", 2, 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszFile);
    std::string error;
    const int nJob =
        m_app.Print("qv", m_docs / c.pszFile, c.pszFormat, "alice", "pages",
                    {"ATTR keyword media iso_a6_105x148mm", "ATTR integer copies " + std::to_string(c.nCopies)}, error);
    ASSERT_NE(0, nJob) << error;
    ASSERT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nJob).nState);
    EXPECT_EQ(std::make_pair(c.nPages, c.nPages), Impressions(m_app, nJob));
  }
}

// While a long document prints, the completed pages are counted as they go:
// some are seen done before all are.
TEST_F(JobProgressTest, PagesCountWhileTheJobPrints) {
  cupstest::MakePdf(cupstest::SamplePostScript(60), m_docs / "long.pdf");
  std::string error;
  const int nJob = m_app.Print("qv", m_docs / "long.pdf", "application/pdf", "alice", "long",
                               {"ATTR keyword media iso_a4_210x297mm"}, error);
  ASSERT_NE(0, nJob) << error;
  bool bPartly = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (m_app.Job("qv", nJob).nState <= IPP_JSTATE_PROCESSING && std::chrono::steady_clock::now() < deadline) {
    const std::pair<int, int> counts = Impressions(m_app, nJob);
    if (counts.second > 0 && counts.second < 60) bPartly = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(bPartly);
  ASSERT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nJob).nState);
  EXPECT_EQ(std::make_pair(60, 60), Impressions(m_app, nJob));
}

}  // namespace
}  // namespace apptest
