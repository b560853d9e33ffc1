/*
 * Checks how GetStringTypeW sorts UTF-16 units into CT_CTYPE1 classes: single units against a
 * table, then whole texts, then arguments it must refuse. A table row names bits that must be
 * present and bits that must be absent; bits in neither mask are left open. The tests share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "Platform.h"

namespace {

TEST(GetStringTypeW, ClassesOfUnits) {
  struct Case {
    WCHAR unit;
    WORD set, clear;
  } cases[] = {
      {u' ', C1_SPACE | C1_BLANK | C1_DEFINED, C1_ALPHA | C1_PUNCT},
      {u'\t', C1_SPACE | C1_BLANK | C1_CNTRL, C1_ALPHA},
      {u'\n', C1_SPACE | C1_CNTRL, C1_BLANK},
      {u'A', C1_UPPER | C1_ALPHA | C1_XDIGIT, C1_LOWER | C1_SPACE},
      {u'z', C1_LOWER | C1_ALPHA, C1_XDIGIT | C1_UPPER},
      {u'5', C1_DIGIT | C1_XDIGIT, C1_ALPHA},
      {u'!', C1_PUNCT, C1_ALPHA | C1_SPACE},
      {u'+', C1_PUNCT, C1_ALPHA},
      {u'\x01', C1_CNTRL, C1_SPACE},
      {u'\u00a0', C1_SPACE, C1_ALPHA},
      {u'\u3000', C1_SPACE | C1_BLANK, C1_ALPHA},
      {u'\u2028', C1_SPACE, C1_ALPHA},
      {u'\u00e9', C1_LOWER | C1_ALPHA, C1_SPACE},
      {u'\u65e5', C1_ALPHA, C1_SPACE | C1_UPPER},
      {u'\u0378', 0, C1_DEFINED},  // unassigned
  };
  for (const Case& c : cases) {
    // Starting with all bits set makes the clear check fail if the call reports success without
    // writing n.
    WORD n = 0xffff;
    ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, &c.unit, 1, &n)) << int(c.unit);
    EXPECT_EQ(n & c.set, c.set) << std::hex << int(c.unit);
    EXPECT_EQ(n & c.clear, 0) << std::hex << int(c.unit);
  }
}

TEST(GetStringTypeW, WholeTexts) {
  WORD an[8] = {};
  // With -1 the length comes from the terminator: "a b" yields four words, and an[3] belongs to
  // the terminator.
  ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, u"a b", -1, an));  // the terminator is classified too
  EXPECT_TRUE(an[1] & C1_SPACE);
  EXPECT_TRUE(an[3] & C1_CNTRL);
  // Both units of a surrogate pair get the character's classes.
  const WCHAR au_Pair[] = {0xD835, 0xDC00};  // MATHEMATICAL BOLD CAPITAL A
  ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, au_Pair, 2, an));
  EXPECT_EQ(an[0], an[1]);
  EXPECT_TRUE(an[0] & C1_UPPER);
  // A lone surrogate is not a letter.
  ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, au_Pair, 1, an));
  EXPECT_FALSE(an[0] & C1_ALPHA);
}

TEST(GetStringTypeW, BadArguments) {
  WORD n = 0;
  SetLastError(0);
  EXPECT_FALSE(GetStringTypeW(CT_CTYPE1, nullptr, 1, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetStringTypeW(CT_CTYPE1, u"a", 0, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetStringTypeW(CT_CTYPE1, u"a", 1, nullptr));
  // Text, length and output are valid here, so the type value alone causes the refusal.
  EXPECT_FALSE(GetStringTypeW(0x0002, u"a", 1, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
}

}  // namespace
