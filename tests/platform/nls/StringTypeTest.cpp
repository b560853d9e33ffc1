#include <gtest/gtest.h>

#include <string>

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

// Where Windows' classes are not Unicode's: the Latin-1 superscript digits are digits, and only
// the ASCII hexadecimal digits and their fullwidth forms are hexadecimal.
TEST(GetStringTypeW, DigitsAsWindowsCountsThem) {
  struct Case {
    WCHAR unit;
    WORD set, clear;
  } cases[] = {
      {u'\u00B2', C1_DIGIT | C1_DEFINED, C1_XDIGIT | C1_ALPHA},
      {u'\u00B3', C1_DIGIT, C1_XDIGIT},
      {u'\u00B9', C1_DIGIT, C1_XDIGIT},
      {u'\u2074', 0, C1_DIGIT},  // the other superscripts are not
      {u'\u0663', C1_DIGIT, C1_XDIGIT},
      {u'\u096A', C1_DIGIT, C1_XDIGIT},
      {u'\uFF15', C1_DIGIT | C1_XDIGIT, C1_ALPHA},
      {u'\uFF26', C1_XDIGIT | C1_UPPER | C1_ALPHA, C1_DIGIT},
      {u'\uFF47', C1_LOWER | C1_ALPHA, C1_XDIGIT},
      {u'f', C1_XDIGIT | C1_LOWER, C1_DIGIT},
      {u'g', C1_LOWER, C1_XDIGIT},
  };
  for (const Case& c : cases) {
    WORD n = 0xffff;
    ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, &c.unit, 1, &n)) << int(c.unit);
    EXPECT_EQ(n & c.set, c.set) << std::hex << int(c.unit);
    EXPECT_EQ(n & c.clear, 0) << std::hex << int(c.unit);
  }
}

// Each text-processing class on a few characters that have it and a few that do not.
TEST(GetStringTypeW, TextProcessingClasses) {
  const struct {
    WORD flag;
    std::u16string with, without;
  } cases[] = {
      {C3_NONSPACING, u"\u0301\u0941\u20DD\u064E", u"a\u0903\u00B4"},
      {C3_DIACRITIC, u"\u0301\u0308\u0327", u"\u0941\u0903a"},
      {C3_VOWELMARK, u"\u0941\u0E34\u05B4\u064E", u"\u0301\u094D\u0903"},
      {C3_SYMBOL, u"+!$\u00A9\u2200\u3001", u"a5 \u0301"},
      {C3_KATAKANA, u"\u30A2\u30FC\uFF71\uFF9E\u31F0", u"\u3042\u65E5A"},
      {C3_HIRAGANA, u"\u3042\u309D\u3099", u"\u30A2\uFF71\u65E5"},
      {C3_HALFWIDTH, u"A5 !\uFF71\uFFA1", u"\uFF21\u3042\u65E5"},
      {C3_FULLWIDTH, u"\uFF21\uFF01\u3042\u65E5\uAC00\u3000", u"A \uFF71"},
      {C3_IDEOGRAPH, u"\u65E5\u3007\U00020000", u"\u3042\u30A2a"},
      {C3_KASHIDA, u"\u0640", u"-\u0628_"},
      {C3_LEXICAL, u"\u0640-=\u00AA\u00BA\u2010", u"+a_"},
      {C3_ALPHA, u"a\u00E9\u3042\u65E5\u0628\u0301", u"5!\u0660 "},
      {C3_HIGHSURROGATE, u"\xD800\xDBFF",
       u"\xDC00"
       u"a"},
      {C3_LOWSURROGATE, u"\xDC00\xDFFF",
       u"\xD800"
       u"a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::hex);
    SCOPED_TRACE(c.flag);
    WORD types[8] = {};
    for (const std::u16string* text : {&c.with, &c.without}) {
      // One character at a time, so that a pair stays a pair and no neighbour matters.
      for (size_t i = 0; i < text->size(); ++i) {
        const INT units = (i + 1 < text->size() && (*text)[i] >= 0xD800 && (*text)[i] < 0xDC00 &&
                           (*text)[i + 1] >= 0xDC00 && (*text)[i + 1] < 0xE000)
                              ? 2
                              : 1;
        ASSERT_TRUE(GetStringTypeW(CT_CTYPE3, reinterpret_cast<LPCWSTR>(text->data() + i), units, types));
        EXPECT_EQ((types[0] & c.flag) != 0, text == &c.with) << std::hex << unsigned((*text)[i]);
        i += units - 1;
      }
    }
  }
  // Both units of a pair have the character's classes and their own surrogate class.
  WORD pair[2] = {};
  ASSERT_TRUE(GetStringTypeW(CT_CTYPE3, u"\U00020000", 2, pair));
  EXPECT_EQ(pair[0], C3_IDEOGRAPH | C3_ALPHA | C3_FULLWIDTH | C3_HIGHSURROGATE);
  EXPECT_EQ(pair[1], C3_IDEOGRAPH | C3_ALPHA | C3_FULLWIDTH | C3_LOWSURROGATE);
  WORD none = 0xFFFF;
  ASSERT_TRUE(GetStringTypeW(CT_CTYPE3, u"\u0378", 1, &none));  // unassigned
  EXPECT_EQ(none, C3_NOTAPPLICABLE);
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
  for (DWORD type : {0x0000u, 0x0002u, 0x0005u, 0x0008u}) {
    SetLastError(0);
    EXPECT_FALSE(GetStringTypeW(type, u"a", 1, &n)) << type;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
  }
}

}  // namespace
