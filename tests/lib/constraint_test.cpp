/*
 * Checks how constraint texts of the form name={items}*name={items} are matched against a value
 * and how they are added to and freed from the global settings set. Matching works on a text alone
 * and answers 1 or 0. Adding and freeing change g_RcInfo, whose first two slots hold built-in
 * texts, so the counts expected here start from 2. The fixture resets the set around every test.
 */
#include <string>

#include "lib_fixture.h"

namespace {

using Constraint = LibTest;

// The first argument picks the comparison: 0 and 2 compare item text, 3 matches nothing. A null
// value or text gives 0.
TEST_F(Constraint, MatchSelectionItemsOfTheFirstGroupOnly) {
  const char* pszFirst = g_RcInfo.ppszConstraints[0];
  EXPECT_EQ(MatchConstraintValue(0, "Hagaki_B", pszFirst), 1);  // last item, ends at "}"
  EXPECT_EQ(MatchConstraintValue(0, "A4_B", pszFirst), 1);
  EXPECT_EQ(MatchConstraintValue(2, "Letter_B", pszFirst), 1);
  EXPECT_EQ(MatchConstraintValue(0, "A4", pszFirst), 0);   // items compared whole
  EXPECT_EQ(MatchConstraintValue(0, "300", pszFirst), 0);  // second group not looked at
  EXPECT_EQ(MatchConstraintValue(3, "A4_B", pszFirst), 0);
  EXPECT_EQ(MatchConstraintValue(0, nullptr, pszFirst), 0);
  EXPECT_EQ(MatchConstraintValue(0, "A4_B", nullptr), 0);
  EXPECT_EQ(MatchConstraintValue(0, "a", "X={a"), 0);
  EXPECT_EQ(MatchConstraintValue(0, "a", "X=}a{"), 0);
  EXPECT_EQ(MatchConstraintValue(0, "", "X={}"), 1);  // one empty item
}

TEST_F(Constraint, MatchNumericRanges) {
  // Value 4 matches only through the open "4~", which stands for 4 alone; 6 and 8 match through
  // the reversed 9~5. 100 stands only in the second group, so it gives 0.
  const char* pszText = "N={1~3,7,9~5,4~}*M={100}";
  struct Case {
    const char* pszValue;
    int nMatch;
  };
  const Case cases[] = {{"0", 0}, {"1", 1}, {"2", 1}, {"3", 1},  {"4", 1},   {"5", 1}, {"6", 1},
                        {"7", 1}, {"8", 1}, {"9", 1}, {"10", 0}, {"100", 0}, {"x", 0}};
  for (const Case& c : cases) EXPECT_EQ(MatchConstraintValue(1, c.pszValue, pszText), c.nMatch) << c.pszValue;
  EXPECT_EQ(MatchConstraintValue(1, "4", "N={4~}"), 1);
  EXPECT_EQ(MatchConstraintValue(1, "5", "N={4~}"), 0);
  // Numbers are compared by their low 16 bits.
  EXPECT_EQ(MatchConstraintValue(1, "65537", "N={1}"), 1);
  // 65535 and -1 have the same low 16 bits, so the value equals the upper end of the range.
  EXPECT_EQ(MatchConstraintValue(1, "-1", "N={-3~65535}"), 1);
}

TEST_F(Constraint, AddAndFree) {
  // The text is cut after its last closing brace before it is compared and stored, so differing
  // tails still count as duplicates.
  AddConstraint("A={x,y}*B={1}trailing", &g_RcInfo);
  ASSERT_EQ(g_RcInfo.nConstraintCount, 3);
  EXPECT_STREQ(g_RcInfo.ppszConstraints[2], "A={x,y}*B={1}");
  AddConstraint("A={x,y}*B={1}other trailing", &g_RcInfo);  // same once cut
  EXPECT_EQ(g_RcInfo.nConstraintCount, 3);
  AddConstraint(g_RcInfo.ppszConstraints[0], &g_RcInfo);  // a built-in text
  EXPECT_EQ(g_RcInfo.nConstraintCount, 3);
  AddConstraint("", &g_RcInfo);
  AddConstraint("no braces", &g_RcInfo);
  // One character over the limit of 1024, although it does contain a closing brace.
  AddConstraint(std::string(1025, '}').c_str(), &g_RcInfo);
  EXPECT_EQ(g_RcInfo.nConstraintCount, 3);
  AddConstraint(("X={" + std::string(1020, 'a') + "}").c_str(), &g_RcInfo);  // 1024 characters
  EXPECT_EQ(g_RcInfo.nConstraintCount, 4);

  // Only the two added texts go; the built-in ones stay and the freed slot is null again.
  FreeConstraint(&g_RcInfo);
  EXPECT_EQ(g_RcInfo.nConstraintCount, 2);
  EXPECT_EQ(g_RcInfo.ppszConstraints[2], nullptr);
  EXPECT_NE(g_RcInfo.ppszConstraints[0], nullptr);
  FreeConstraint(&g_RcInfo);  // nothing to free
  EXPECT_EQ(g_RcInfo.nConstraintCount, 2);
}

TEST_F(Constraint, AllSlotsInUseRefusesWithoutOverflow) {
  for (int n = 0; n < 120; ++n) AddConstraint(("C={" + std::to_string(n) + "}").c_str(), &g_RcInfo);
  EXPECT_EQ(g_RcInfo.nConstraintCount, kMaxConstraints);
  // Two slots are taken at the start, so "C={n}" lands in slot n + 2. The last slot, 99, holds n =
  // 97, and the 22 later texts are refused.
  EXPECT_STREQ(g_RcInfo.ppszConstraints[kMaxConstraints - 1], "C={97}");
  FreeConstraint(&g_RcInfo);
  EXPECT_EQ(g_RcInfo.nConstraintCount, 2);
}

}  // namespace
