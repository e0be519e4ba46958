// Page counts of PDF and PostScript jobs as clients and the web interface
// read them: job-impressions, job-impressions-completed and
// job-media-sheets-completed follow the pages as they reach the device.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"

namespace apptest {
namespace {

// job-impressions, job-impressions-completed and job-media-sheets-completed
// of a job; -1 where not answered.
struct Counts {
  // The -1 start values keep a missing answer apart from a real count of 0. They also make the
  // equality checks below fail when a count was not reported.
  int nImpressions = -1, nCompleted = -1, nSheets = -1;
};
// Asks for the counts in a separate Get-Job-Attributes request over its own connection, so the
// tests compare what an IPP client would read and not the session's own view of the job.
Counts JobCounts(const AppSession& app, int nJob) {
  ipp_t* pRequest = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, app.Uri("qv").c_str());
  ippAddInteger(pRequest, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", nJob);
  http_t* pHttp = httpConnect2("localhost", app.Port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  // cupsDoRequest frees the request it is given, so the request is deleted by hand only when there
  // was no connection to send it on.
  ipp_t* pResponse = pHttp != nullptr ? cupsDoRequest(pHttp, pRequest, "/ipp/print/qv") : nullptr;
  if (pHttp == nullptr) ippDelete(pRequest);
  if (pHttp != nullptr) httpClose(pHttp);
  Counts counts;
  // Each attribute name is paired with a pointer to its field, so one loop body fills all three
  // counts.
  for (auto [pszName, pnValue] :
       {std::pair{"job-impressions", &counts.nImpressions}, std::pair{"job-impressions-completed", &counts.nCompleted},
        std::pair{"job-media-sheets-completed", &counts.nSheets}}) {
    // A null response finds no attribute, and neither does a count answered as no-value, because
    // the tag must be integer. In both cases the field stays -1.
    if (ipp_attribute_t* pAttr = ippFindAttribute(pResponse, pszName, IPP_TAG_INTEGER)) {
      *pnValue = ippGetInteger(pAttr, 0);
    }
  }
  ippDelete(pResponse);
  return counts;
}

class JobProgressTest : public AppWithPrinterTest {
 protected:
  qvtest::TempDir m_docs;
};

// Documents of every kind count every page that reaches the device, the
// copies with them, in their totals as in their completed counts.
TEST_F(JobProgressTest, DocumentsCountTheirPagesAndSheets) {
  qvtest::WriteFile(m_docs / "two.ps", cupstest::SamplePostScript(2));
  cupstest::MakePdf(cupstest::SamplePostScript(3), m_docs / "three.pdf");
  qvtest::WriteFile(m_docs / "three.ps", cupstest::SamplePostScript(3));
  // Ghostscript renders the three PostScript pages into one PWG raster file, so three.ps must be
  // written first.
  const qvtest::RunResult gs =
      qvtest::RunProgram(cupstest::FindProgram("gs"),
                         {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pwgraster", "-r100", "-dcupsColorSpace=19",
                          "-dcupsBitsPerColor=8", "-sOutputFile=" + (m_docs / "three.pwg"), m_docs / "three.ps"});
  ASSERT_EQ(0, gs.nExit) << gs.err;
  qvtest::RunOptions toPng;
  // A binary PPM of 60 by 40 pixels: the header is followed by 60 * 40 * 3 = 7200 bytes, each
  // 0x80. pnmtopng reads it from standard input and returns the PNG on standard output.
  toPng.stdinData = "P6\n60 40\n255\n" + std::string(60 * 40 * 3, '\x80');
  const qvtest::RunResult png = qvtest::RunProgram(cupstest::FindProgram("pnmtopng"), {}, toPng);
  ASSERT_EQ(0, png.nExit) << png.err;
  qvtest::WriteFile(m_docs / "photo.png", png.out);
  const struct {
    const char* pszFile;
    const char* pszFormat;
    int nCopies;
    bool bTwoSided;
    // Document pages times copies: two.ps has 2 pages, so 2 copies give 4.
    int nPages;   // impressions at the device
    // Two-sided printing halves the pages, rounded up: 3 pages take 2 sheets.
    int nSheets;  // -1: not counted for raster and images
  } kCases[] = {
      {"three.pdf", "application/pdf", 1, false, 3, 3},   {"two.ps", "application/postscript", 2, false, 4, 4},
      {"three.pdf", "application/pdf", 1, true, 3, 2},    {"three.pwg", "image/pwg-raster", 2, true, 6, -1},
      {"three.pwg", "image/pwg-raster", 2, false, 6, -1}, {"photo.png", "image/png", 2, false, 2, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.pszFile) + " x" + std::to_string(c.nCopies) + (c.bTwoSided ? " two-sided" : ""));
    std::string error;
    std::vector<std::string> attributes = {"ATTR keyword media iso_a6_105x148mm",
                                           "ATTR integer copies " + std::to_string(c.nCopies)};
    // One-sided cases send no sides attribute and so rely on the printer's default, which must be
    // one-sided for their sheet counts to hold.
    if (c.bTwoSided) attributes.push_back("ATTR keyword sides two-sided-long-edge");
    const int nJob = m_app.Print("qv", m_docs / c.pszFile, c.pszFormat, "alice", "pages", attributes, error);
    ASSERT_NE(0, nJob) << error;
    // The counts are final only after the job has ended, so the wait comes before JobCounts.
    ASSERT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nJob).nState);
    const Counts counts = JobCounts(m_app, nJob);
    EXPECT_EQ(c.nPages, counts.nImpressions);
    EXPECT_EQ(c.nPages, counts.nCompleted);
    if (c.nSheets >= 0) {
      EXPECT_EQ(c.nSheets, counts.nSheets);
    }
  }
}

// While a long document prints, the completed pages and sheets are counted
// as they go: some are seen done before all are.
TEST_F(JobProgressTest, PagesCountWhileTheJobPrints) {
  cupstest::MakePdf(cupstest::SamplePostScript(60), m_docs / "long.pdf");
  std::string error;
  const int nJob = m_app.Print("qv", m_docs / "long.pdf", "application/pdf", "alice", "long",
                               {"ATTR keyword media iso_a4_210x297mm"}, error);
  ASSERT_NE(0, nJob) << error;
  bool bPartly = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The IPP job states are ordered: pending, held and processing lie at or below this bound, while
  // stopped, canceled, aborted and completed lie above it and end the loop. The deadline ends it
  // for a job that hangs.
  while (m_app.Job("qv", nJob).nState <= IPP_JSTATE_PROCESSING && std::chrono::steady_clock::now() < deadline) {
    const Counts counts = JobCounts(m_app, nJob);
    // One sample strictly between the ends is enough, such as 17 pages and 17 sheets. Samples of 0
    // or 60 pages prove nothing, and one where pages and sheets differ is passed over without
    // failing.
    if (counts.nCompleted > 0 && counts.nCompleted < 60 && counts.nSheets == counts.nCompleted) bPartly = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(bPartly);
  ASSERT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nJob).nState);
  // Read again after the end, since the last sample in the loop may predate the final pages.
  const Counts counts = JobCounts(m_app, nJob);
  EXPECT_EQ(60, counts.nImpressions);
  EXPECT_EQ(60, counts.nCompleted);
  EXPECT_EQ(60, counts.nSheets);
}

}  // namespace
}  // namespace apptest
