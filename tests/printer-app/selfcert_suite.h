// The PWG's self-certification suites as the selfcert tests read them:
// the names of a suite file's tests, the suite without the tests that need
// what the test machine lacks, and ipptool's report of a run checked
// against the suite, test by test.
#pragma once

#include <string>
#include <vector>

namespace selfcert {

// One top-level test of an ipptool file.
struct SuiteTest {
  std::string name;   // its NAME, empty when it has none
  size_t nBegin = 0;  // offset of its opening brace
  size_t nEnd = 0;    // offset just past its closing brace
};

// The top-level tests of an ipptool file in order.  False with error set
// when the braces do not pair up (outside quoted strings and comments).
bool ReadSuite(const std::string& text, std::vector<SuiteTest>& tests, std::string& error);

// The file without the tests whose names begin with namePrefix; their
// names go to dropped.
std::string WithoutTests(const std::string& text, const std::vector<SuiteTest>& tests, const std::string& namePrefix,
                         std::vector<std::string>& dropped);

// A test as ipptool reports it: its name (cut to ipptool's 68 columns)
// and its final result, PASS, FAIL or SKIP; for a FAIL, the lines that
// explain it.
struct Outcome {
  std::string name;
  std::string result;
  std::string details;
};

// The final results in ipptool's output (-t style lines, with or without
// -v); the "[0001]" lines of a repeated request are not results.
std::vector<Outcome> ReadOutcomes(const std::string& output);

// What a run got wrong: every FAIL with its lines, and a run that does not
// report each named test of the suite in turn (ipptool stops at a line it
// cannot read and still prints its summary).  Empty when all passed or
// were skipped by the suite's own conditions.
std::vector<std::string> Problems(const std::vector<std::string>& expectedNames, const std::vector<Outcome>& outcomes);

}  // namespace selfcert
