// The selfcert tests' reading of suites and of ipptool's report: a run
// that failed or stopped early must never read as passed.
#include "selfcert_suite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selfcert {
namespace {

// A suite in ipptool's syntax with what trips a naive reader: braces in
// quoted regular expressions and comments, nested blocks, escapes.
const char* const kSuite = R"suite(# Braces in a comment: { {
DEFINE UUID "/^urn:uuid:[0-9a-f]{8,8}-$$/"
{
	NAME "I-1. First \"quoted\" test"
	# NAME "not this one" }
	OPERATION Get-Printer-Attributes
	EXPECT printer-uuid WITH-VALUE "$UUID" # a comment after a value {
}
{
	NAME "I-20. media-needed (media-needed Test onepage)"
	GENERATE-FILE {
	    COLORSPACE auto
	}
	MONITOR-PRINTER-STATE $uri {
	    EXPECT printer-state-reasons WITH-VALUE "/^media-needed/"
	}
}
{
	NAME 'I-20.1 media-needed (Get-Printer-Attributes)'
}
)suite";

// Reading the kept text a second time shows that the cuts fell exactly on the tests' braces: a
// stray or lost brace would make ReadSuite fail.
TEST(SelfCertSuite, ReadsTestsAsIpptoolDoes) {
  std::vector<SuiteTest> tests;
  std::string error;
  ASSERT_TRUE(ReadSuite(kSuite, tests, error)) << error;
  ASSERT_EQ(3u, tests.size());
  EXPECT_EQ("I-1. First \"quoted\" test", tests[0].name);
  EXPECT_EQ("I-20. media-needed (media-needed Test onepage)", tests[1].name);
  EXPECT_EQ("I-20.1 media-needed (Get-Printer-Attributes)", tests[2].name);

  std::vector<std::string> dropped;
  // The prefix is compared as plain text, so "I-20" takes out both "I-20." and "I-20.1".
  const std::string kept = WithoutTests(kSuite, tests, "I-20", dropped);
  EXPECT_EQ(std::vector<std::string>({tests[1].name, tests[2].name}), dropped);
  std::vector<SuiteTest> keptTests;
  ASSERT_TRUE(ReadSuite(kept, keptTests, error)) << error;
  ASSERT_EQ(1u, keptTests.size());
  EXPECT_EQ(tests[0].name, keptTests[0].name);
  // The DEFINE line stands before the first test, outside any braces, and has to survive the cut.
  EXPECT_NE(std::string::npos, kept.find("DEFINE UUID"));
}

TEST(SelfCertSuite, RefusesUnpairedBraces) {
  // Each text fails in its own way. The first ends at depth 1, the second has a '}' at offset 4
  // when the depth is already 0, and in the third the quote at offset 7 is never closed, so the
  // brace after it belongs to the string.
  for (const char* pszText : {"{\n NAME \"a\"\n", "{ }\n}\n", "{ NAME \"a }\n"}) {
    std::vector<SuiteTest> tests;
    std::string error;
    EXPECT_FALSE(ReadSuite(pszText, tests, error)) << pszText;
    EXPECT_FALSE(error.empty()) << pszText;
  }
}

// The third name is cut right after "with a name ", whose last blank is column 68. Its reported
// form therefore comes back one character shorter than the cut, which matches only because
// Problems trims the expected name as well.
const std::vector<std::string> kNames = {
    "I-9. Identify-Printer Operation",
    "I-10. Get-Printer-Attributes Operation (default)",
    "I-14. Get-Job-Attributes Operation (until job complete) with a name longer than ipptool prints",
};
// ipptool's lines for the three tests, each result in 68 columns.
std::string Line(const std::string& name, const std::string& result) {
  // Cutting before padding gives every name exactly 68 columns, so the bracket stands at offset 73
  // (4 + 68 + 1) whatever the name's length.
  std::string column = name.substr(0, 68);
  column.resize(68, ' ');
  return "    " + column + " [" + result + "]\n";
}

TEST(SelfCertSuite, ReportsFailuresAndRunsThatStopped) {
  // These lines are indented by eight blanks, the least that ReadOutcomes accepts as details; a
  // result line has four.
  const std::string failDetails =
      "        RECEIVED: 17870 bytes in response\n"
      "        status-code = successful-ok (successful-ok)\n"
      "        EXPECTED: document-password-supported\n";
  // An empty problems list means the run must read as passed. A run that stops or strays gives a
  // single problem however many tests are affected, since Problems ends there: the stopped run
  // lacks two tests but names only the first of them. Repeats such as "0001" must not count as
  // outcomes, or the names after them would shift by one place.
  const struct {
    const char* pszCase;
    std::string output;
    std::vector<std::string> problems;  // a text each problem holds, in order
  } kCases[] = {
      {"all pass, one skipped, one repeated",
       "\"ipp-tests.test\":\n" + Line(kNames[0], "SKIP") + Line(kNames[1], "PASS") + Line(kNames[2], "0001") +
           Line(kNames[2], "0002") + Line(kNames[2], "PASS") + "\nSummary: 3 tests, 2 passed, 0 failed, 1 skipped\n",
       {}},
      {"a failure with its lines",
       Line(kNames[0], "PASS") + Line(kNames[1], "FAIL") + failDetails + Line(kNames[2], "PASS"),
       {kNames[1] + " [FAIL]\n" + failDetails}},
      {"a failure after repeats",
       Line(kNames[0], "PASS") + Line(kNames[1], "PASS") + Line(kNames[2], "0001") + Line(kNames[2], "FAIL") +
           "        GOT: printer-state-reasons=\"none\"\n",
       {kNames[2] + " [FAIL]\n        GOT: printer-state-reasons=\"none\"\n"}},
      {"a run that stopped at a line ipptool could not read",
       Line(kNames[0], "PASS") + "ipptool: Unsupported COMPRESSION value \"\" on line 191 of 'document-tests.test'.\n\n"
                                 "Summary: 1 tests, 1 passed, 0 failed, 0 skipped\n",
       {"the run stopped before \"" + kNames[1] + "\": ipptool reported 1 of the suite's 3 tests"}},
      {"a test the suite does not name",
       Line(kNames[0], "PASS") + Line("I-11. Validate-Job Operation", "PASS") + Line(kNames[2], "PASS"),
       {"ipptool reported \"I-11. Validate-Job Operation\" where the suite has \"" + kNames[1] + "\""}},
      {"more tests than the suite names",
       Line(kNames[0], "PASS") + Line(kNames[1], "PASS") + Line(kNames[2], "PASS") + Line("I-99. More", "PASS"),
       {"where the suite has no more tests"}},
  };
  for (const auto& c : kCases) {
    // The output goes through both functions, so a case fails if either the reading of lines or
    // the comparison with the suite goes wrong.
    const std::vector<std::string> problems = Problems(kNames, ReadOutcomes(c.output));
    // This has to be fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(c.problems.size(), problems.size()) << c.pszCase;
    for (size_t k = 0; k < problems.size(); ++k) {
      // The expected text need only occur within the problem, which lets the surplus test's case
      // give just the end of its message.
      EXPECT_NE(std::string::npos, problems[k].find(c.problems[k])) << c.pszCase << ": " << problems[k];
    }
  }
}

}  // namespace
}  // namespace selfcert
