// The shared test main: a test that a failed suite set-up keeps from
// running fails and does not look skipped to ctest; a test that skips
// itself still does.
#include <gtest/gtest.h>

#include "run_program.h"

namespace {

TEST(TestMain, FailedSuiteSetUpFailsTheTestsInsteadOfSkippingThem) {
  const qvtest::RunResult result = qvtest::RunProgram(SUITE_SETUP_PROBE, {"--gtest_filter=BrokenSetUp.*"});
  EXPECT_EQ(1, result.nExit);
  EXPECT_NE(std::string::npos, result.out.find("[  FAILED  ] BrokenSetUp.NeverRuns")) << result.out;
  EXPECT_EQ(std::string::npos, result.out.find("[  SKIPPED ]")) << result.out;
}

TEST(TestMain, SelfSkippingTestIsSkippedWithItsReason) {
  const qvtest::RunResult result = qvtest::RunProgram(SUITE_SETUP_PROBE, {"--gtest_filter=SelfSkipping.*"});
  EXPECT_EQ(0, result.nExit);
  EXPECT_NE(std::string::npos, result.out.find("the machine has no frobnicator")) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("[  SKIPPED ] SelfSkipping.Skips")) << result.out;
}

}  // namespace
