// The order in which a printer prints its queue: first in, first out among
// jobs of equal job-priority, higher priorities first, whether the jobs
// waited behind a printing job or on a paused printer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"

namespace apptest {
namespace {

// An ipptool test of one printer operation by the administrator.
std::string PrinterOperation(const char* pszOperation) {
  return std::string("{\n OPERATION ") + pszOperation +
         "\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
         " ATTR language attributes-natural-language en\n ATTR uri printer-uri $uri\n"
         " ATTR name requesting-user-name root\n STATUS successful-ok\n}\n";
}

class JobOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_app.Start(error)) << error;
    ASSERT_TRUE(m_app.AddPrinter("qv", error)) << error;
    cupstest::MakePdf(cupstest::SamplePostScript(1), m_docs / "one.pdf");
    cupstest::MakePdf(cupstest::SamplePostScript(60), m_docs / "long.pdf");
  }

  // Sends a job (document: one.pdf, or long.pdf of 60 pages) from user with
  // a job-priority; its id, or 0 after a failed expectation.
  // long.pdf prints on A4, three times.
  int Send(const std::string& document, const std::string& user, int nPriority) {
    std::string error;
    const bool bLong = document == "long.pdf";
    const int nJob = m_app.Print("qv", m_docs / document, "application/pdf", user, "order",
                                 {"ATTR integer job-priority " + std::to_string(nPriority),
                                  bLong ? "ATTR keyword media iso_a4_210x297mm" : "ATTR keyword media iso_a6_105x148mm",
                                  "ATTR integer copies " + std::string(bLong ? "3" : "1")},
                                 error);
    EXPECT_NE(0, nJob) << error;
    return nJob;
  }

  // The ids of the jobs in the order their files at the device were last
  // written, once every job has completed.
  std::vector<int> PrintedOrder(const std::vector<int>& jobs) {
    struct Written {
      int nJob;
      timespec time;
    };
    std::vector<Written> written;
    for (const int nJob : jobs) {
      EXPECT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nJob, 120000).nState) << "job " << nJob;
      const std::string prefix = m_app.DeviceDir("qv") + "/job-" + std::to_string(nJob) + "-";
      for (const std::string& file : m_app.DeviceFiles("qv")) {
        struct stat info;
        if (file.compare(0, prefix.size(), prefix) == 0 && stat(file.c_str(), &info) == 0) {
          written.push_back({nJob, info.st_mtim});
        }
      }
    }
    std::sort(written.begin(), written.end(), [](const Written& a, const Written& b) {
      return a.time.tv_sec != b.time.tv_sec ? a.time.tv_sec < b.time.tv_sec : a.time.tv_nsec < b.time.tv_nsec;
    });
    std::vector<int> order;
    for (const Written& w : written) order.push_back(w.nJob);
    return order;
  }

  AppSession m_app;
  qvtest::TempDir m_docs;
};

// Jobs queued behind a long job, from two clients: first in, first out; the
// one of higher priority, sent last, goes first.
TEST_F(JobOrderTest, QueuedBehindAPrintingJob) {
  const int nLong = Send("long.pdf", "alice", 50);
  std::vector<int> equal;
  for (int k = 0; k < 5; ++k) equal.push_back(Send("one.pdf", k % 2 ? "bob" : "alice", 50));
  const int nUrgent = Send("one.pdf", "carol", 90);
  // The test shows the order only when the long job was still printing.
  ASSERT_EQ(IPP_JSTATE_PROCESSING, m_app.Job("qv", nLong).nState);
  std::vector<int> expected = {nLong, nUrgent};
  expected.insert(expected.end(), equal.begin(), equal.end());
  std::vector<int> all = {nLong};
  all.insert(all.end(), equal.begin(), equal.end());
  all.push_back(nUrgent);
  EXPECT_EQ(expected, PrintedOrder(all));
}

// Jobs sent to a paused printer start in their order when it is resumed.
TEST_F(JobOrderTest, QueuedOnAPausedPrinter) {
  ASSERT_EQ(0, m_app.RunIppTest(m_app.Uri("qv"), PrinterOperation("Pause-Printer")).nExit);
  std::vector<int> jobs;
  for (int k = 0; k < 6; ++k) jobs.push_back(Send("one.pdf", "alice", 50));
  // Every job waits while the printer is paused.
  for (const int nJob : jobs) {
    const int nState = m_app.Job("qv", nJob).nState;
    EXPECT_TRUE(nState == IPP_JSTATE_PENDING || nState == IPP_JSTATE_HELD) << nState;
  }
  ASSERT_EQ(0, m_app.RunIppTest(m_app.Uri("qv"), PrinterOperation("Resume-Printer")).nExit);
  EXPECT_EQ(jobs, PrintedOrder(jobs));
}

}  // namespace
}  // namespace apptest
