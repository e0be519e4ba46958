// The main program of every test program: GoogleTest's own, with one guard.
//
// When a suite's SetUpTestSuite fails, GoogleTest does not run the suite's
// tests but reports them as skipped, and ctest, which counts a test whose
// output shows "[  SKIPPED ]" as skipped whatever its exit status, would
// then hide the failure.  The guard makes each such test fail instead, so
// that "Skipped" only ever means a test that skipped itself (GTEST_SKIP
// with the reason).
#include <gtest/gtest.h>

namespace {

class SuiteSetUpGuard : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    const ::testing::TestSuite* pSuite = ::testing::UnitTest::GetInstance()->current_test_suite();
    if (pSuite != nullptr && pSuite->ad_hoc_test_result().Failed()) {
      ADD_FAILURE() << "the set-up of " << test.test_suite_name() << " failed (see above); the test cannot run";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SuiteSetUpGuard);
  return RUN_ALL_TESTS();
}
