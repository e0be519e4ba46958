// A test program for test_main_test: one suite whose set-up fails, one test
// that skips itself.  Not registered with ctest.
#include <gtest/gtest.h>

namespace {

class BrokenSetUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FAIL() << "the suite cannot be set up"; }
};

TEST_F(BrokenSetUp, NeverRuns) { SUCCEED(); }

TEST(SelfSkipping, Skips) { GTEST_SKIP() << "the machine has no frobnicator"; }

}  // namespace
