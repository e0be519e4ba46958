/*
 * Runs the error reporter and the debug printer with both output streams captured. A table pairs a
 * code and an optional detail with the exact text expected on stderr; one loop over it also
 * demands that the code comes back as the result and that stdout stays empty. The codes 0, 13, 14
 * and -1 print nothing and are still returned.
 */
#include <string>

#include "lib_fixture.h"

namespace {

struct ReportCase {
  int nCode;
  // A null pointer means no detail. Codes 3, 5 and 10 get a detail that must not appear in their
  // message.
  const char* pszDetail;
  const char* pszMessage;
};

constexpr ReportCase kCases[] = {
    {1, "x", "Error: x :cannot open file !!\n"},
    {1, nullptr, "Error: cannot open file !!\n"},
    {2, "", "Error:  :invalid option !!\n"},  // an empty detail is a detail
    {2, nullptr, "Error: invalid option !!\n"},
    {3, "x", "Error: exception handling !!\n"},
    {4, nullptr, "Error: section not found !!\n"},
    {5, "x", "Error: invalid printer name at rc-file !!\n"},
    {6, "A4", "Error: A4 :invalid format found in paperinf !!\n"},
    {7, "A4", "Error: A4: paper info not found in paperinf !!\n"},
    {8, "m", "Error: m: this model is not supported !!\n"},
    {9, nullptr, "Error: memory allocation failed !!\n"},
    {10, "x", "Error: error occurred at print phase !!\n"},
    {11, "-md Glossy", "Error: -md Glossy :prohibited item is selected !!\n"},
    {11, nullptr, "Error: prohibited item is selected !!\n"},
    {12, "-copies 0", "Error: -copies 0 :out of setting range !!\n"},
    {12, nullptr, "Error: out of setting range !!\n"},
    {0, "x", ""},
    {13, "x", ""},
    {14, nullptr, ""},
    {-1, "x", ""},
};

TEST(ReportError, MessagesAndResults) {
  for (const ReportCase& c : kCases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int nResult = ReportError(c.nCode, c.pszDetail);
    // Both captures end before the checks, so that a failing check reports to the real stdout.
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nResult, c.nCode);
    EXPECT_EQ(err, c.pszMessage) << "code " << c.nCode;
    EXPECT_EQ(out, "");
  }
}

TEST(DebugPrint, WritesNothing) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(DebugPrint("ID(%d) index(%d)\n", 3, -1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
