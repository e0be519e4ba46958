// Reading the self-certification suites and ipptool's report of a run.
#include "selfcert_suite.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>

namespace selfcert {
namespace {

// ipptool prints a test's name in 68 columns, cut when it is longer.
constexpr size_t kNameColumns = 68;

// Problems cuts an expected name to 68 columns, and the cut can leave a blank at its end.
// ReadOutcomes takes such a blank for padding, so the expected name must lose it too before the
// two are compared.
std::string TrimRight(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// One token of an ipptool file, read as ipptool reads it: a brace, a
// quoted string (without its quotes and escapes) or a plain word; a
// comment runs from '#' outside quotes to the end of the line.  False at
// the end of the text.
struct Token {
  std::string text;
  bool bBrace = false;
  size_t nOffset = 0;
};
// False also comes back for a string that does not end, and only error tells that from the end of
// the text. The function never clears error, so the caller must do so before the first call.
bool NextToken(const std::string& text, size_t& nPos, Token& token, std::string& error) {
  while (nPos < text.size()) {
    const char c = text[nPos];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++nPos;
    } else if (c == '#') {
      nPos = text.find('\n', nPos);
      if (nPos == std::string::npos) nPos = text.size();
    } else {
      break;
    }
  }
  if (nPos >= text.size()) return false;
  token = Token{"", false, nPos};
  const char c = text[nPos];
  if (c == '{' || c == '}') {
    token.text = c;
    // A quoted "{" gives a token with the same text, so callers must go by this flag to tell
    // structure from a string.
    token.bBrace = true;
    ++nPos;
    return true;
  }
  if (c == '"' || c == '\'') {
    for (++nPos; nPos < text.size() && text[nPos] != c; ++nPos) {
      // The character after a backslash is taken as it is, so \" adds a quote to the token instead
      // of ending it.
      if (text[nPos] == '\\' && nPos + 1 < text.size()) ++nPos;
      token.text += text[nPos];
    }
    if (nPos >= text.size()) {
      error = "a string that starts at offset " + std::to_string(token.nOffset) + " does not end";
      return false;
    }
    ++nPos;
    return true;
  }
  // The first character here is no blank, brace, '#' or quote, so a word has at least one
  // character and nPos moves on. A quote further inside a word does not end it.
  while (nPos < text.size() && !std::isspace(static_cast<unsigned char>(text[nPos])) && text[nPos] != '{' &&
         text[nPos] != '}' && text[nPos] != '#') {
    token.text += text[nPos++];
  }
  return true;
}

}  // namespace

bool ReadSuite(const std::string& text, std::vector<SuiteTest>& tests, std::string& error) {
  tests.clear();
  error.clear();
  int nDepth = 0;
  bool bNameNext = false;
  SuiteTest current;
  size_t nPos = 0;
  Token token;
  while (NextToken(text, nPos, token, error)) {
    if (token.bBrace && token.text == "{") {
      // Only a brace met at depth 0 starts a test; deeper ones just raise the depth, so nested
      // blocks stay part of the test around them.
      if (nDepth++ == 0) current = SuiteTest{"", token.nOffset, 0};
    } else if (token.bBrace) {
      if (nDepth == 0) {
        error = "a '}' at offset " + std::to_string(token.nOffset) + " closes nothing";
        return false;
      }
      if (--nDepth == 0) {
        current.nEnd = token.nOffset + 1;
        tests.push_back(current);
      }
    } else if (bNameNext) {
      current.name = token.text;
    }
    // Worked out after the depth is updated, so the flag speaks for the next token. A NAME inside
    // a nested block (depth 2 or more) is ignored, and once a test has a name, a later NAME does
    // not replace it.
    bNameNext = nDepth == 1 && !token.bBrace && token.text == "NAME" && current.name.empty();
  }
  // Checked before the depth: a string without an end usually leaves a test open as well, and the
  // string is the cause worth reporting.
  if (!error.empty()) return false;
  if (nDepth != 0) {
    error = "the test that starts at offset " + std::to_string(current.nBegin) + " does not end";
    return false;
  }
  return true;
}

// The tests must come from ReadSuite on this same text, since their offsets are used as they are
// and must rise. Text outside the dropped tests is kept, DEFINE lines included. With tests at
// [10,40) and [40,70) and only the second dropped, the result is bytes 0 to 39 and everything from
// 70 on. Names are appended to dropped, which is not cleared.
std::string WithoutTests(const std::string& text, const std::vector<SuiteTest>& tests, const std::string& namePrefix,
                         std::vector<std::string>& dropped) {
  std::string kept;
  size_t nCopied = 0;
  for (const SuiteTest& test : tests) {
    if (test.name.compare(0, namePrefix.size(), namePrefix) != 0) continue;
    kept += text.substr(nCopied, test.nBegin - nCopied);
    nCopied = test.nEnd;
    dropped.push_back(test.name);
  }
  return kept + text.substr(nCopied);
}

std::vector<Outcome> ReadOutcomes(const std::string& output) {
  // "    I-1. Bad request-id value 0         [PASS]"; a repeated request
  // shows "[0001]", a message shown while waiting "[CONT]".
  static const std::regex kResultLine("^    (\\S.*?) *\\[(PASS|FAIL|SKIP|CONT|[0-9]{4})\\]$");
  std::vector<Outcome> outcomes;
  std::istringstream lines(output);
  std::string line;
  bool bInFailure = false;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_match(line, match, kResultLine)) {
      const std::string result = match[2];
      // Any result line ends the details of the failure before it, a repeat or "[CONT]" line too.
      // The flag is set only when an outcome is pushed below, so outcomes.back() exists when
      // details are added.
      bInFailure = result == "FAIL";
      if (result == "PASS" || result == "FAIL" || result == "SKIP") {
        outcomes.push_back(Outcome{match[1], result, ""});
      }
    } else if (bInFailure && line.compare(0, 8, "        ") == 0) {
      outcomes.back().details += line + "\n";
    } else {
      bInFailure = false;
    }
  }
  return outcomes;
}

std::vector<std::string> Problems(const std::vector<std::string>& expectedNames, const std::vector<Outcome>& outcomes) {
  std::vector<std::string> problems;
  // The lists are compared place by place up to the longer one, so missing and surplus tests both
  // show. The loop ends at the first mismatch, because the places after it would no longer
  // correspond; a FAIL does not end it.
  for (size_t k = 0; k < std::max(expectedNames.size(), outcomes.size()); ++k) {
    if (k >= outcomes.size()) {
      problems.push_back("the run stopped before \"" + expectedNames[k] + "\": ipptool reported " +
                         std::to_string(outcomes.size()) + " of the suite's " + std::to_string(expectedNames.size()) +
                         " tests");
      break;
    }
    // The size check must come first, as it keeps expectedNames[k] from being read past the end.
    if (k >= expectedNames.size() || outcomes[k].name != TrimRight(expectedNames[k].substr(0, kNameColumns))) {
      problems.push_back("ipptool reported \"" + outcomes[k].name + "\" where the suite has " +
                         (k < expectedNames.size() ? "\"" + expectedNames[k] + "\"" : "no more tests"));
      break;
    }
    if (outcomes[k].result == "FAIL") problems.push_back(expectedNames[k] + " [FAIL]\n" + outcomes[k].details);
  }
  return problems;
}

}  // namespace selfcert
