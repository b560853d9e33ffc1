/*
 * Checks the code page calls of the Windows API (MultiByteToWideChar, WideCharToMultiByte,
 * GetCPInfo and their relatives) against tables of expected bytes, units, return values and last
 * errors. Most conversion tests go through two helpers that ask for the size first, then convert,
 * and so also check that both passes agree. Tests that care about terminators, short buffers or
 * failures call the API directly on buffers filled with a marker, to see what was written and what
 * was left alone. The last error outlives a call, so those tests reset it before the call whose
 * error they read. The final tests cover parallel use and the boundary between ASCII and other
 * text.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Platform.h"

namespace {

// Converts in two passes: a null output buffer asks for the size, then a buffer of that size takes
// the text. The length is passed explicitly, so zero bytes inside the input are converted and no
// terminator is added. A refused call and an empty input (count 0 is an error) both come back as
// an empty string; a test that must know why something failed has to call the API itself.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  INT n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<INT>(bytes.size()), nullptr, 0);
  std::u16string out(n > 0 ? n : 0, u'\0');
  if (n > 0) {
    // The second pass must return the count the first one promised. Since this sits in the helper,
    // a page whose size query and conversion disagree fails in whatever test happens to use it.
    EXPECT_EQ(n, MultiByteToWideChar(cp, flags, bytes.data(), static_cast<INT>(bytes.size()), out.data(), n));
  }
  return out;
}

// The opposite direction, with the same two passes and the same empty result on failure. The
// default character and the used flag go to both passes. Leave them null for UTF-7 and UTF-8:
// those pages refuse them, and the refusal would show up here only as an empty string.
std::string ToNarrow(UINT cp, const std::u16string& text, DWORD flags = 0, const char* def = nullptr,
                     BOOL* used = nullptr) {
  INT n = WideCharToMultiByte(cp, flags, text.data(), static_cast<INT>(text.size()), nullptr, 0, def, used);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) {
    EXPECT_EQ(n, WideCharToMultiByte(cp, flags, text.data(), static_cast<INT>(text.size()), out.data(), n, def, used));
  }
  return out;
}

// Both strings end at their first zero, because they become std::string and std::u16string without
// a length. A row therefore cannot test an embedded zero.
struct KnownText {
  UINT codePage;
  const char* bytes;
  const char16_t* text;
};

// Real text in each page against its Unicode values, both ways.
const KnownText kKnownTexts[] = {
    {932, "\x93\xFA\x96\x7B\x8C\xEA\xB1\x5C\x87\x40", u"\u65E5\u672C\u8A9E\uFF71\u005C\u2460"},
    {936, "\xD6\xD0\xCE\xC4\xBC\xF2\xCC\xE5\x80", u"\u4E2D\u6587\u7B80\u4F53\u20AC"},
    {950, "\xA4\xA4\xA4\xE5\xC1\x63\xC5\xE9", u"\u4E2D\u6587\u7E41\u9AD4"},
    {949, "\xC7\xD1\xB1\xB9\xBE\xEE\x8C\x63", u"\uD55C\uAD6D\uC5B4\uB620"},
    {1361, "\xD0\x65\x8A\x82\xB4\xE1", u"\uD55C\uAD6D\uC5B4"},
    {1252, "\x63\x61\x66\xE9\x20\x80\x9F", u"caf\u00E9 \u20AC\u0178"},
    {1251, "\xCF\xF0\xE8\xE2\xE5\xF2\x20\xA8\xB8", u"\u041F\u0440\u0438\u0432\u0435\u0442 \u0401\u0451"},
    {874, "\xC0\xD2\xC9\xD2\xE4\xB7\xC2", u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"},
    {65001, "\xE6\x97\xA5\xF0\x9F\x98\x80", u"\u65E5\U0001F600"},
    {65000, "+ZeU-a+-", u"\u65E5a+"},
};

// A row must be exact in both directions, so only bytes that are the page's own way to write the
// text belong in the table. The 932 row mixes widths: ten bytes give six units, with B1 and 5C
// standing alone among four pairs. In the UTF-7 row U+65E5 has 16 bits, which fill three base64
// characters with two zero bits of padding: ZeU.
TEST(CodePageConversion, KnownTextsBothWays) {
  for (const KnownText& row : kKnownTexts) {
    SCOPED_TRACE(row.codePage);
    EXPECT_EQ(ToWide(row.codePage, row.bytes), row.text);
    EXPECT_EQ(ToNarrow(row.codePage, row.text), row.bytes);
  }
}

// One malformed byte sequence together with the text a lenient conversion makes of it. The strict
// conversion has no column because it must fail for all the rows.
struct BrokenInput {
  UINT codePage;
  std::string bytes;
  std::u16string replaced;  // without MB_ERR_INVALID_CHARS
};

TEST(CodePageConversion, BrokenInputIsReplacedOrRefused) {
  const BrokenInput rows[] = {
      {65001, "\xC3\x28", u"\uFFFD("},
      {65001, "a\xE6\x97", u"a\uFFFD"},
      {65001, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {65001, "\xFF", u"\uFFFD"},
      {932, "a\x82", u"a\u30FB"},  // a lead byte alone
      {936, "a\xD6", u"a?"},
      {1361, "a\xD0", u"a?"},
      {936, "\xC3\x28", u"?"},  // a lead byte takes the byte after it, even one that is no trail
      {949, "\xC7\x28z", u"?z"},
      {950, "\xA4\x28", u"?"},
      {1361, "\xD0\x28", u"?"},
  };
  // The pages differ in how much a broken sequence swallows. In UTF-8 the bytes C3 28 give U+FFFD
  // and keep the parenthesis, while in 936 the same two bytes give a single question mark and the
  // parenthesis is gone.
  for (const BrokenInput& row : rows) {
    SCOPED_TRACE(row.codePage);
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(ToWide(row.codePage, row.bytes), row.replaced);
    {
      // Sixteen units are more than any row needs, so the zero returned below comes from the bad
      // bytes and not from lack of room. Clearing the last error keeps the code left by the
      // previous row from satisfying the check.
      WCHAR out[16];
      SetLastError(0);
      EXPECT_EQ(0, MultiByteToWideChar(row.codePage, MB_ERR_INVALID_CHARS, row.bytes.data(),
                                       static_cast<INT>(row.bytes.size()), out, 16));
      EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
    }
  }
  // A lone surrogate becomes U+FFFD in UTF-8, or fails when asked to.
  const std::u16string lone = u"a\xD800z";
  // The text around the surrogate survives: three units become five bytes, one for each letter and
  // three for U+FFFD.
  EXPECT_EQ(ToNarrow(65001, lone), "a\xEF\xBF\xBDz");
  char out[16];
  SetLastError(0);
  EXPECT_EQ(0, WideCharToMultiByte(65001, WC_ERR_INVALID_CHARS, lone.data(), 3, out, 16, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
}

TEST(CodePageConversion, DefaultCharacterStandsForWhatThePageLacks) {
  // The flag starts with the value opposite to the one expected, here and again before the next
  // conversion. That shows the call writes it in both cases: set when a default character went in,
  // cleared when none did.
  BOOL used = FALSE;
  EXPECT_EQ(ToNarrow(1252, u"a\u65E5b", 0, nullptr, &used), "a?b");
  EXPECT_TRUE(used);
  used = TRUE;
  EXPECT_EQ(ToNarrow(1252, u"ab", 0, nullptr, &used), "ab");
  EXPECT_FALSE(used);
  // The caller's default replaces only what the page lacks. U+65E5 becomes the asterisk, while
  // U+0416 exists in 1251 and keeps its own byte C6.
  EXPECT_EQ(ToNarrow(1251, u"\u65E5\u0416", 0, "*", &used), "*\xC6");
  EXPECT_TRUE(used);
  EXPECT_EQ(ToNarrow(1361, u"\uD55C\u0E01", 0, "#", &used), "\xD0\x65#");
  EXPECT_TRUE(used);
  // A pair outside the page is one character: one default character.
  EXPECT_EQ(ToNarrow(932, u"\U0001F600x", 0, nullptr, &used), "?x");
  EXPECT_TRUE(used);
  // A double-byte default character of the page is taken whole.
  EXPECT_EQ(ToNarrow(932, u"\U0001F600", 0, "\x81\x45", &used), "\x81\x45");
  // The EBCDIC pages' own default character is their question mark.
  EXPECT_EQ(ToNarrow(37, u"\u65E5"), "\x6F");
}

// Pins how one character may change its number of units or bytes under each flag. MB_COMPOSITE
// reads the single byte E9 as a letter and a combining accent, and WC_COMPOSITECHECK joins those
// two units back into E9.
TEST(CodePageConversion, CompositionAndGlyphFlags) {
  EXPECT_EQ(ToWide(1252, "\xE9", MB_COMPOSITE), u"e\u0301");
  EXPECT_EQ(ToWide(1252, "\xE9", MB_PRECOMPOSED), u"\u00E9");
  EXPECT_EQ(ToWide(437, "\x01\x7F", MB_USEGLYPHCHARS), u"\u263A\u2302");
  // The same control bytes without the glyph flag stay control characters. 1A, 1C and 7F are
  // checked in both directions, since they must map to themselves and not to one another.
  EXPECT_EQ(ToWide(437, "\x01\x1A\x1C\x7F"), u"\x01\x1A\x1C\x7F");
  EXPECT_EQ(ToNarrow(850, u"\x1A\x1C\x7F"), "\x1A\x1C\x7F");
  EXPECT_EQ(ToNarrow(1252, u"e\u0301", WC_COMPOSITECHECK), "\xE9");
  // Without the check the mark goes alone, to the accent that 1252's best fit gives it.
  EXPECT_EQ(ToNarrow(1252, u"e\u0301"), "e\xB4");
  EXPECT_EQ(ToNarrow(1252, u"e\u0301", WC_NO_BEST_FIT_CHARS), "e?");
  // A nonspacing mark the page cannot show, not even by best fit: dropped, or its base
  // becomes the default.
  EXPECT_EQ(ToNarrow(1252, u"a\u0323\u0308c", WC_COMPOSITECHECK), "\xE4?c");
  // The letter composes with the diaeresis even though the dot below stands between them, which
  // gives E4. The dot is then left over: a question mark by default, nothing with WC_DISCARDNS.
  // The expected string is split in two because a hex escape takes all the hex digits that follow,
  // and the letter c is one of them.
  EXPECT_EQ(ToNarrow(1252, u"a\u0323\u0308c", WC_COMPOSITECHECK | WC_DISCARDNS),
            "\xE4"
            "c");
  // Here the mark has no composed form with q. WC_DEFAULTCHAR turns base and mark together into
  // one question mark; WC_SEPCHARS keeps the base and replaces the mark alone.
  EXPECT_EQ(ToNarrow(1252, u"aq\u0323c", WC_COMPOSITECHECK | WC_DEFAULTCHAR), "a?c");
  EXPECT_EQ(ToNarrow(1252, u"aq\u0323c", WC_COMPOSITECHECK | WC_SEPCHARS), "aq?c");
}

// The composite check on pages that iconv serves: a base and its mark compose where the page
// has the composed character, and a mark it cannot show takes each flag's way.
TEST(CodePageConversion, CompositeCheckOnIconvPages) {
  // Uses std::string and std::u16string for input and result, so a row owns its text and ToNarrow
  // takes it without conversion.
  struct Case {
    UINT codePage;
    std::u16string text;
    DWORD flags;
    std::string bytes;
  };
  // The expected bytes separate three outcomes. With the check, e and acute become the one byte
  // 8E. Without it they stay two characters, and the mark, which 10079 lacks, turns into a
  // question mark. With q, which has no accented form there, the flags decide whether the mark is
  // replaced, dropped, or takes its base with it.
  const Case cases[] = {
      {10079, u"e\u0301", WC_COMPOSITECHECK, "\x8E"},
      {10079, u"Y\u0301y\u0301", WC_COMPOSITECHECK, "\xA0\xE0"},  // the Icelandic letters of the page
      {10079, u"a\u0308x", WC_COMPOSITECHECK, "\x8Ax"},
      {10079, u"q\u0301", WC_COMPOSITECHECK, "q?"},
      {10079, u"q\u0301", WC_COMPOSITECHECK | WC_DISCARDNS, "q"},
      {10079, u"q\u0301r", WC_COMPOSITECHECK | WC_DEFAULTCHAR, "?r"},
      {10079, u"e\u0301", 0, "e?"},
      {10017, u"\u0418\u0306", WC_COMPOSITECHECK, "\x89"},
      {10017, u"\u0438\u0306", WC_COMPOSITECHECK, "\xE9"},
      {10017, u"\u0456\u0308", WC_COMPOSITECHECK, "\xBB"},
      {1361, u"e\u0301", WC_COMPOSITECHECK, "e?"},
      {1361, u"e\u0301\uD55C", WC_COMPOSITECHECK | WC_DISCARDNS, "e\xD0\x65"},
      {1361, u"\uD55Ce\u0301", WC_COMPOSITECHECK | WC_DEFAULTCHAR, "\xD0\x65?"},
  };
  for (const Case& c : cases) {
    // Several rows share a page and flags, so the row's index, found by subtracting the array's
    // start, tells them apart. It prints in hexadecimal too, because the manipulator stays in
    // force: row 10 shows as a.
    SCOPED_TRACE(testing::Message() << c.codePage << " flags " << std::hex << c.flags << " case " << (&c - cases));
    EXPECT_EQ(ToNarrow(c.codePage, c.text, c.flags), c.bytes);
  }
  // Mac Icelandic's letters took the places of the daggers, which it cannot write.
  BOOL used = FALSE;
  // U+0110 looks like the Icelandic letter U+00D0 but is a different character, so it is replaced
  // like the dagger. Only U+00DD has a place, at A0.
  EXPECT_EQ(ToNarrow(10079, u"\u2020\u0110\u00DD", 0, nullptr, &used), "??\xA0");
  EXPECT_TRUE(used);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(10079, WC_NO_BEST_FIT_CHARS, u"\u2021", 1, nullptr, 0, nullptr, &used), 1);
  EXPECT_TRUE(used);
}

TEST(CodePageConversion, TerminatorAndSizeQueries) {
  // -1 counts the terminator and converts it.
  EXPECT_EQ(4, MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0));
  // Filling the array with ones makes the end of the output visible: the call writes three letters
  // and the zero, and the fifth unit must still be 1.
  WCHAR wide[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(4, MultiByteToWideChar(1252, 0, "abc", -1, wide, 8));
  EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"abc\0", 4));
  EXPECT_EQ(wide[4], 1);
  char narrow[8] = "xxxxxxx";
  // The count is in bytes of the page: two for U+65E5, one for the letter and one for the
  // terminator.
  EXPECT_EQ(4, WideCharToMultiByte(932, 0, u"\u65E5a", -1, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(4, WideCharToMultiByte(932, 0, u"\u65E5a", -1, narrow, 8, nullptr, nullptr));
  // Five bytes are compared although four were written, so the x left from the initial fill proves
  // that nothing followed the terminator. The literal is broken before the letter a, which would
  // otherwise be read as part of the hex escape.
  EXPECT_EQ(std::string(narrow, 5), std::string("\x93\xFA"
                                                "a\0x",
                                                5));
}

// Describes one conversion with its two optional checks. The valid column has no effect for UTF-7,
// which refuses the strict flag outright. Clear roundTrip where the page would write other bytes:
// +ZeU reads as U+65E5 but is written back as +ZeU- with its closing mark.
struct PageCase {
  UINT codePage;
  std::string bytes;
  std::u16string text;
  bool roundTrip;  // the text also converts back to the same bytes
  bool valid;      // the bytes also convert under MB_ERR_INVALID_CHARS
};

// Where Windows' pages read or write otherwise than ICU's tables, each through a -1 count,
// so that the terminator is converted, counted and written too.
const PageCase kPageCases[] = {
    {65000, "+ZeU", u"\u65E5", false, true},  // a zero byte right after a base64 run
    {65000, "+ZeU-", u"\u65E5", true, true},
    {65000, "a+-b", u"a+b", true, true},
    {65000, "caf\xE9\xFF", u"caf\u00E9\u00FF", false, true},
    {65000, "+ZeU\xE9", u"\u65E5\u00E9", false, true},
    {20127, "caf\xE9", u"cafi", false, true},
    {20127, "\xC1\xFF", u"A\x7F", false, true},
    {936, "\xD6\xD0\xC3\x28z", u"\u4E2D?z", false, false},
    {936, "a\xD6", u"a?", false, false},
    {949, "\xC7\x28", u"?", false, false},
    {950, "\xA4\xA4\xA4\x28", u"\u4E2D?", false, false},
    {950, "\xA4", u"?", false, false},
    {1361, "\xD0\x28\xD0\x65", u"?\uD55C", false, false},
    {10079, "\xA0\xDC\xDD\xDE\xDF\xE0", u"\u00DD\u00D0\u00F0\u00DE\u00FE\u00FD", true, true},
    {932, "a\x82", u"a\u30FB", false, false},
    // Holes of the pages read as private-use units; invalid where invalid input must fail.
    {932, "\xA0\xFD\xFE\xFF", u"\uF8F0\uF8F1\uF8F2\uF8F3", true, false},
    {932, "\x81\xA0", u"\u25A1", true, true},  // A0 as a trail byte stays part of its pair
    {437, "\xE6", u"\u00B5", true, true},
    {1253, "\xAA\xD2\xFF", u"\uF8F9\uF8FA\uF8FB", true, false},
    {1255, "\xCA\xD9\xDA\xDB\xDC\xDD\xDE\xDF\xFB\xFC\xFF",
     u"\u05BA\uF88D\uF88E\uF88F\uF890\uF891\uF892\uF893\uF894\uF895\uF896", true, false},
    {1255, "\xCA", u"\u05BA", true, true},
    {1257, "\xA1\xA5", u"\uF8FC\uF8FD", true, false},
    {932, "\x80", u"\u0080", true, true},
    {10000, "\xBD", u"\u2126", true, true},
};

// Runs up to four checks on a row: size query, conversion, strict conversion and the way back. The
// row's text has no terminator, so the expected counts add one for it.
TEST(CodePageConversion, WindowsTablesWithTerminator) {
  for (const PageCase& row : kPageCases) {
    SCOPED_TRACE(row.codePage);
    SCOPED_TRACE(row.bytes);
    const INT units = static_cast<INT>(row.text.size()) + 1;
    // One unit more than needed, and the call is told about it. The comparison below expects text,
    // zero and then the untouched marker, so a missing terminator and an extra unit both fail.
    std::u16string wide(units + 1, u'#');
    EXPECT_EQ(units, MultiByteToWideChar(row.codePage, 0, row.bytes.c_str(), -1, nullptr, 0));
    EXPECT_EQ(units, MultiByteToWideChar(row.codePage, 0, row.bytes.c_str(), -1, wide.data(), units + 1));
    EXPECT_EQ(wide, row.text + u'\0' + u'#');
    // UTF-7 answers MB_ERR_INVALID_CHARS with ERROR_INVALID_FLAGS whatever the bytes are, so the
    // strict check would say nothing about the row.
    if (row.codePage != 65000) {
      SetLastError(0);
      // The strict call is judged by its count and error alone. It reuses the output string, whose
      // contents were compared above and are not read again.
      INT strict =
          MultiByteToWideChar(row.codePage, MB_ERR_INVALID_CHARS, row.bytes.c_str(), -1, wide.data(), units + 1);
      EXPECT_EQ(row.valid ? units : 0, strict);
      if (!row.valid) {
        EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
      }
    }
    // Lenient reading maps different bytes to the same text, so going back is checked only for
    // rows that hold the page's own spelling.
    if (!row.roundTrip) continue;
    const INT bytes = static_cast<INT>(row.bytes.size()) + 1;
    std::string narrow(bytes + 1, '#');
    EXPECT_EQ(bytes, WideCharToMultiByte(row.codePage, 0, row.text.c_str(), -1, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(bytes,
              WideCharToMultiByte(row.codePage, 0, row.text.c_str(), -1, narrow.data(), bytes + 1, nullptr, nullptr));
    EXPECT_EQ(narrow, row.bytes + '\0' + '#');
  }
}

// Neither string can hold a zero of its own, since both are read up to their terminator. Cases
// with zero units need strings that carry a length, as in the tests further down.
struct Utf7Case {
  const char16_t* text;
  const char* bytes;
};

// The writer ends a base64 run with a minus even at the end of the text and before a space, where
// a reader would manage without it. Neighbouring units that need encoding share one run: U+0001
// and the exclamation mark make 32 bits, which take six characters and four zero bits of padding,
// AAEAIQ.
TEST(CodePageConversion, Utf7WritesEveryRunClosed) {
  const Utf7Case cases[] = {
      {u" \x0001 ", " +AAE- "},
      {u"\u4F60\u597D\u5417", "+T2BZfVQX-"},
      {u"+", "+-"},
      {u"\x0001!", "+AAEAIQ-"},
      // The optional direct characters go into base64 too.
      {u" ! ", " +ACE- "},
      {u"!\"#$%&*;<=>@[]^_`{|}", "+ACEAIgAjACQAJQAmACoAOwA8AD0APgBAAFsAXQBeAF8AYAB7AHwAfQ-"},
      {u"x@y.z", "x+AEA-y.z"},
      {u"'(),-./:?", "'(),-./:?"},
      {u"~\\", "+AH4AXA-"},
      {u"A\u00E9B", "A+AOk-B"},
      {u"\xD800", "+2AA-"},  // units as they stand, a lone surrogate too
      {u"\u00E9+", "+AOk-+-"},
      {u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--+ACE-"},
  };
  for (const Utf7Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const INT bytes = static_cast<INT>(strlen(c.bytes)) + 1;
    EXPECT_EQ(bytes, WideCharToMultiByte(CP_UTF7, 0, c.text, -1, nullptr, 0, nullptr, nullptr));
    // A buffer of exactly the size asked for takes the text.
    std::string out(bytes, '#');
    EXPECT_EQ(bytes, WideCharToMultiByte(CP_UTF7, 0, c.text, -1, out.data(), bytes, nullptr, nullptr));
    // The length includes the terminator, so the comparison covers the zero byte as well.
    EXPECT_EQ(out, std::string(c.bytes, bytes));
    EXPECT_EQ(ToWide(CP_UTF7, c.bytes), c.text);
  }
}

// These inputs are readable but are not what the writer would produce, so only the reading
// direction is checked. In +AAEA- four base64 characters carry 24 bits: the first 16 give U+0001
// and the other eight are discarded. In +! the plus opens a run that holds nothing, and only the
// exclamation mark remains.
TEST(CodePageConversion, Utf7ReadsWhatIsNoEncodingAsItsOwnUnits) {
  const Utf7Case cases[] = {
      {u"\x0001", "\x01"},
      {u"\\~\x7F", "\\~\x7F"},
      {u"\x0001 ", "+AAE "},
      {u"\x0001\x0001", "+AAE-+AAE-"},
      {u"\u4F60\u597D\u5417", "+T2BZfVQX"},
      {u"\x0001", "+AAEA-"},  // bits short of a unit are dropped
      {u"!", "+!"},
      {u"a+b", "a+-b"},
      {u"\x0001-", "+AAE--"},  // only the first '-' closes the run
      {u"\u00E9\u00FF", "\xE9\xFF"},
  };
  for (const Utf7Case& c : cases) EXPECT_EQ(ToWide(CP_UTF7, c.bytes), c.text) << c.bytes;
}

// A byte above 0x7F ends a run without dropping the bits short of a unit: the next run goes
// on from them, whatever stands between. Any other byte that ends a run drops them.
TEST(CodePageConversion, Utf7KeepsPendingBitsPastAByteAboveAscii) {
  using namespace std::string_literals;
  // In the first row B leaves the six bits 000001. The byte 80 becomes U+0080, and the 18 zero
  // bits of AAA then complete 0000010000000000, which is U+0400. In the third row the first run
  // leaves two zero bits, so the bits of the second E9 move two places to the right and come out
  // as 3A.
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"+B\x80+AAA", u"\u0080\u0400"},
      {"+B\x80+AAA"s + '\0', u"\u0080\u0400\0"s},
      {"+AOk\xE9+AOk-", u"\u00E9\u00E9\u003A"},  // two zero bits before the second run
      {"+B\x80z+AAA-", u"\u0080z\u0400"},
      {"+B\x80+-+AAA-", u"\u0080+\u0400"},
      {"+B\x80\xFF+AAA-", u"\u0080\u00FF\u0400"},
      {"+B\x80\x80+B\x80+AA", u"\u0080\u0080\u0080\u0410"},  // 12 bits from two runs, then 12 more
      {"+B-+AAA-", u"\0"s},                                  // '-' drops them
      {"+B!+AAA-", u"!\0"s},
      {"+B\x80", u"\u0080"},  // the text ends with them
  };
  // PrintToString escapes the bytes for the message; one row contains a zero byte, which would cut
  // a plain C string short.
  for (const auto& c : cases) EXPECT_EQ(ToWide(CP_UTF7, c.bytes), c.text) << testing::PrintToString(c.bytes);
}

// Sends all 65,536 units through the writer and back, zero and single surrogates included. A unit
// appears once between two letters, where it needs a run of its own, and twice at the end, where
// the second copy starts in the middle of a base64 character. Mismatches are only counted, so a
// broken encoder yields one failure instead of thousands.
TEST(CodePageConversion, Utf7CarriesEveryUnit) {
  int failures = 0;
  for (unsigned u = 0; u < 0x10000; ++u) {
    const char16_t text[] = {u'a', static_cast<char16_t>(u), u'b', static_cast<char16_t>(u), static_cast<char16_t>(u)};
    const std::u16string wide(text, 5);
    if (ToWide(CP_UTF7, ToNarrow(CP_UTF7, wide)) != wide) ++failures;
  }
  EXPECT_EQ(0, failures);
}

// A zero unit is written directly and not in base64, so it also closes an open run.
TEST(CodePageConversion, Utf7KeepsZeroUnitsAsZeroBytes) {
  using namespace std::string_literals;
  EXPECT_EQ(ToNarrow(65000, u"a\0\u65E5\0\0"s), "a\0+ZeU-\0\0"s);
  // When reading, the zero byte ends the run by itself. The minus after it therefore no longer
  // closes anything and stays in the text.
  EXPECT_EQ(ToWide(65000, "a\0+ZeU\0-\0"s), u"a\0\u65E5\0-\0"s);
}

// The room is counted in output bytes and is too small for the text with its terminator. The
// foobar row shows the tightest case: all six letters fit in six bytes, yet the call fails because
// the zero does not.
struct ShortCase {
  UINT codePage;
  const char16_t* text;  // terminated
  INT room;
  const char* fits;  // what the buffer holds after the call
};

// A failed call still leaves the leading characters that fit, and it stops at whole characters.
// With three bytes for two 936 pairs, only the first pair is written. In UTF-7 with room for four,
// only +T2 appears: the next character, B, already carries bits of the second unit, whose
// characters do not all fit.
TEST(CodePageConversion, ShortBufferTakesTheCharactersThatFit) {
  const ShortCase narrowCases[] = {
      {1252, u"foobar", 6, "foobar"},
      {1252, u"caf\u00E9!", 4, "caf\xE9"},
      {1252, u"\u65E5x", 1, "?"},
      {932, u"a\u65E5b", 2, "a"},  // a pair is not split
      {932, u"a\u65E5b", 3, "a\x93\xFA"},
      {936, u"\u4E2D\u6587", 3, "\xD6\xD0"},
      {65001, u"a\u65E5", 3, "a"},
      {65001, u"\U0001F600", 4, "\xF0\x9F\x98\x80"},
      {CP_UTF7, u"\u4F60\u597D\u5417", 4, "+T2"},
      {CP_UTF7, u"a b", 2, "a "},
  };
  for (const ShortCase& c : narrowCases) {
    SCOPED_TRACE(c.codePage);
    SCOPED_TRACE(c.fits);
    std::string out(16, '#');
    BOOL used = FALSE;
    SetLastError(0);
    // UTF-7 and UTF-8 refuse a pointer for the used flag with ERROR_INVALID_PARAMETER, which would
    // hide the buffer error this test is after.
    const bool utf = c.codePage == CP_UTF7 || c.codePage == CP_UTF8;
    EXPECT_EQ(0, WideCharToMultiByte(c.codePage, 0, c.text, -1, out.data(), c.room, nullptr, utf ? nullptr : &used));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // The marker must fill the rest of the string, so the call may neither write part of the next
    // character nor add a terminator after the last whole one.
    EXPECT_EQ(out, c.fits + std::string(16 - strlen(c.fits), '#'));
    EXPECT_FALSE(used);  // also where the default character went into the part that fits
  }
  // The same rule for the wide direction. The expected text is a std::u16string here because its
  // size is needed to work out how many markers remain.
  const struct {
    UINT codePage;
    const char* bytes;
    INT room;
    std::u16string fits;
  } wideCases[] = {
      {1252, "abc", 2, u"ab"},
      {1252, "caf\xE9!", 4, u"caf\u00E9"},
      {932, "\x93\xFA\x96\x7B", 1, u"\u65E5"},
      {65001, "a\xF0\x9F\x98\x80", 2, u"a"},  // nor is a surrogate pair
      {CP_UTF7, "+T2BZfVQX-", 2, u"\u4F60\u597D"},
  };
  for (const auto& c : wideCases) {
    SCOPED_TRACE(c.bytes);
    std::u16string out(8, u'#');
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(c.codePage, 0, c.bytes, -1, out.data(), c.room));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(out, c.fits + std::u16string(8 - c.fits.size(), u'#'));
  }
}

// The value of a negative count carries no meaning, so -2002 must act like -1. INT_MIN is the
// extreme case: its negation does not fit in an INT.
TEST(CodePageConversion, AnyNegativeCountMeansATerminatedText) {
  for (INT count : {-1, -2, -2002, INT_MIN}) {
    SCOPED_TRACE(count);
    WCHAR wide[8];
    EXPECT_EQ(4, MultiByteToWideChar(1252, 0, "abc", count, wide, 8));
    // The results are counted in the units of the output: two characters and the terminator make
    // three here. The same text takes five bytes in UTF-8 below, because U+65E5 alone needs three.
    EXPECT_EQ(3, MultiByteToWideChar(932, 0,
                                     "\x93\xFA"
                                     "a",
                                     count, wide, 8));
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"\u65E5a\0", 3));
    char narrow[8];
    EXPECT_EQ(4, WideCharToMultiByte(1252, 0, u"abc", count, narrow, 8, nullptr, nullptr));
    EXPECT_EQ(5, WideCharToMultiByte(65001, 0, u"\u65E5a", count, narrow, 8, nullptr, nullptr));
    EXPECT_EQ(std::string(narrow, 5), std::string("\xE6\x97\xA5"
                                                  "a\0",
                                                  5));
  }
}

// Bytes standing alone that the page leaves undefined, and bytes and pairs it defines.
TEST(CodePageConversion, InvalidCharsFlagRefusesUndefinedBytes) {
  const struct {
    UINT codePage;
    const char* bytes;
    bool defined;
  } cases[] = {
      {874, "\xDD", false},  {932, "\xFE", false},    {936, "\xFF", false},    {949, "\xFF", false},
      {950, "\xFF", false},  {1253, "\xAA", false},   {1255, "\xFF", false},   {1257, "\xA5", false},
      {932, "a\xFE", false}, {932, "\x80", true},     {1252, "\x90", true},    {1253, "\xE1", true},
      {874, "\xDA", true},   {936, "\xAA\xA1", true}, {932, "\xF0\x40", true}, {10000, "\xF0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    SCOPED_TRACE(c.bytes);
    // The terminator is left out, so the result depends on the listed bytes alone.
    const INT length = static_cast<INT>(strlen(c.bytes));
    WCHAR out[4];
    SetLastError(0);
    const INT units = MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.bytes, length, out, 4);
    if (c.defined) {
      // For defined bytes the strict flag must change nothing, so the lenient call has to give the
      // same count. The separate check for a positive count is needed because two failing calls
      // would agree on zero.
      EXPECT_EQ(units, MultiByteToWideChar(c.codePage, 0, c.bytes, length, out, 4));
      EXPECT_GT(units, 0);
    } else {
      EXPECT_EQ(0, units);
      EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
      EXPECT_GT(MultiByteToWideChar(c.codePage, 0, c.bytes, length, out, 4), 0);  // read without the flag
    }
  }
}

// Holds the call as a function so that it runs only when the loop reaches it, after the last error
// was cleared. The result is an INT, which also takes the BOOL of the information calls.
struct ErrorRow {
  const char* what;
  std::function<INT()> call;
  INT result;
  DWORD error;  // 0: success, last error not looked at
};

TEST(CodePageConversion, FlagSizeAndErrorTable) {
  WCHAR w[8];
  char b[8];
  BOOL used;
  // Building the table runs none of the calls; the lambdas refer to the buffers above, which must
  // outlive the rows. Two rows fix the order of checks: for UTF-7 a used-flag pointer is reported
  // as a bad parameter even when the flags are wrong too, and the same flags without the pointer
  // are reported as bad flags. Page 0 is treated apart from 65001: it takes MB_PRECOMPOSED, which
  // 65001 refuses.
  const ErrorRow rows[] = {
      {"count 0", [&] { return MultiByteToWideChar(1252, 0, "a", 0, w, 8); }, 0, ERROR_INVALID_PARAMETER},
      {"wide count 0", [&] { return WideCharToMultiByte(1252, 0, u"a", 0, b, 8, nullptr, nullptr); }, 0,
       ERROR_INVALID_PARAMETER},
      {"null text", [&] { return MultiByteToWideChar(1252, 0, nullptr, 1, w, 8); }, 0, ERROR_INVALID_PARAMETER},
      {"null wide text", [&] { return WideCharToMultiByte(1252, 0, nullptr, 1, b, 8, nullptr, nullptr); }, 0,
       ERROR_INVALID_PARAMETER},
      {"null output with a size", [&] { return MultiByteToWideChar(1252, 0, "a", 1, nullptr, 8); }, 0,
       ERROR_INVALID_PARAMETER},
      {"page 12345", [&] { return MultiByteToWideChar(12345, 0, "a", 1, w, 8); }, 0, ERROR_INVALID_PARAMETER},
      {"wide to page 12345", [&] { return WideCharToMultiByte(12345, 0, u"a", 1, b, 8, nullptr, nullptr); }, 0,
       ERROR_INVALID_PARAMETER},
      {"size query",
       [&] {
         return MultiByteToWideChar(932, 0,
                                    "\x93\xFA"
                                    "ab",
                                    4, nullptr, 0);
       },
       3, 0},
      {"wide size query", [&] { return WideCharToMultiByte(932, 0, u"\u65E5ab", 3, nullptr, 0, nullptr, nullptr); }, 4,
       0},
      {"output too small", [&] { return MultiByteToWideChar(1252, 0, "abc", 3, w, 2); }, 0, ERROR_INSUFFICIENT_BUFFER},
      {"wide output too small", [&] { return WideCharToMultiByte(932, 0, u"\u65E5", 1, b, 1, nullptr, nullptr); }, 0,
       ERROR_INSUFFICIENT_BUFFER},
      {"precomposed with UTF-7", [&] { return MultiByteToWideChar(65000, MB_PRECOMPOSED, "a", 1, w, 8); }, 0,
       ERROR_INVALID_FLAGS},
      {"precomposed with UTF-8", [&] { return MultiByteToWideChar(65001, MB_PRECOMPOSED, "a", 1, w, 8); }, 0,
       ERROR_INVALID_FLAGS},
      {"invalid-chars flag with UTF-7", [&] { return MultiByteToWideChar(65000, MB_ERR_INVALID_CHARS, "a", 1, w, 8); },
       0, ERROR_INVALID_FLAGS},
      {"invalid-chars flag with UTF-8", [&] { return MultiByteToWideChar(65001, MB_ERR_INVALID_CHARS, "a", 1, w, 8); },
       1, 0},
      {"precomposed and composite",
       [&] { return MultiByteToWideChar(1252, MB_PRECOMPOSED | MB_COMPOSITE, "a", 1, w, 8); }, 0, ERROR_INVALID_FLAGS},
      {"unknown flag", [&] { return MultiByteToWideChar(1252, 0x100, "a", 1, w, 8); }, 0, ERROR_INVALID_FLAGS},
      {"page 0 takes precomposed", [&] { return MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "a", 1, w, 8); }, 1, 0},
      {"wide unknown flag", [&] { return WideCharToMultiByte(1252, 0x1, u"a", 1, b, 8, nullptr, nullptr); }, 0,
       ERROR_INVALID_FLAGS},
      {"invalid-chars flag with 1252",
       [&] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, b, 8, nullptr, nullptr); }, 0,
       ERROR_INVALID_FLAGS},
      {"discard without composite check",
       [&] { return WideCharToMultiByte(1252, WC_DISCARDNS, u"a", 1, b, 8, nullptr, nullptr); }, 0,
       ERROR_INVALID_FLAGS},
      {"two composite modes",
       [&] {
         return WideCharToMultiByte(1252, WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS, u"a", 1, b, 8, nullptr,
                                    nullptr);
       },
       0, ERROR_INVALID_FLAGS},
      {"composite check with UTF-8",
       [&] { return WideCharToMultiByte(65001, WC_COMPOSITECHECK, u"a", 1, b, 8, nullptr, nullptr); }, 0,
       ERROR_INVALID_FLAGS},
      {"default character with UTF-8", [&] { return WideCharToMultiByte(65001, 0, u"a", 1, b, 8, "?", nullptr); }, 0,
       ERROR_INVALID_PARAMETER},
      {"used-default flag with UTF-7", [&] { return WideCharToMultiByte(65000, 0, u"a", 1, b, 8, nullptr, &used); }, 0,
       ERROR_INVALID_PARAMETER},
      {"used-default flag with UTF-7 before its flags",
       [&] { return WideCharToMultiByte(65000, WC_COMPOSITECHECK, u"a", 1, b, 8, nullptr, &used); }, 0,
       ERROR_INVALID_PARAMETER},
      {"flags with UTF-7",
       [&] { return WideCharToMultiByte(65000, WC_COMPOSITECHECK, u"a", 1, b, 8, nullptr, nullptr); }, 0,
       ERROR_INVALID_FLAGS},
      {"page 0 takes a used-default flag",
       [&] { return WideCharToMultiByte(CP_ACP, 0, u"a", 1, b, 8, nullptr, &used); }, 1, 0},
      {"same storage in and out", [&] { return MultiByteToWideChar(1252, 0, reinterpret_cast<char*>(w), 2, w, 8); }, 0,
       ERROR_INVALID_PARAMETER},
  };
  for (const ErrorRow& row : rows) {
    SCOPED_TRACE(row.what);
    SetLastError(0);
    EXPECT_EQ(row.result, row.call());
    // A successful call need not touch the last error, so rows with error 0 are judged by their
    // result only.
    if (row.error) {
      EXPECT_EQ(row.error, GetLastError());
    }
  }
}

TEST(CodePageConversion, BestFitOnlyWhenAllowed) {
  // U+FF21 (fullwidth A) has the near match "A" in 1252.
  BOOL used = TRUE;
  // A near match counts as a real conversion, so the flag is cleared although the written letter
  // is not the character given. With best fit forbidden the same input falls to the default
  // character and the flag is set.
  EXPECT_EQ(ToNarrow(1252, u"\uFF21", 0, nullptr, &used), "A");
  EXPECT_FALSE(used);
  EXPECT_EQ(ToNarrow(1252, u"\uFF21", WC_NO_BEST_FIT_CHARS, nullptr, &used), "?");
  EXPECT_TRUE(used);
}

// Characters each page writes by best fit, and what they become without it.
TEST(CodePageConversion, BestFitOnEveryTablePage) {
  // The best-fit column is a string because a near match may take two bytes, as the yen sign does
  // in 936. The listed characters must be absent from their page, or the check that the bytes read
  // back differently would fail: in 932 the yen sign is written as 5C, which reads back as a
  // backslash.
  const struct {
    UINT codePage;
    char16_t unit;
    const char* bestFit;
  } cases[] = {
      {874, 0xFF21, "A"},   {874, 0x00A7, "\x15"}, {932, 0x00A5, "\\"}, {932, 0x00E9, "e"},  {936, 0x00A5, "\xA3\xA4"},
      {949, 0x00C0, "A"},   {950, 0x00E9, "e"},    {1250, 0x00C0, "A"}, {1251, 0x00C0, "A"}, {1251, 0x00E9, "e"},
      {1251, 0x0100, "A"},  {1252, 0x0100, "A"},   {1252, 0x221E, "8"}, {1252, 0xFF21, "A"}, {1253, 0x00C0, "A"},
      {1254, 0x0100, "A"},  {1255, 0xFF21, "A"},   {1256, 0x00C0, "A"}, {1257, 0xFF21, "A"}, {1258, 0xFF21, "A"},
      {1361, 0x20A9, "\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " U+" << std::hex << unsigned(c.unit));
    const std::u16string text(1, c.unit);
    // Set anew for each row, so that the first check shows best fit clearing it and the later one
    // shows the default character setting it.
    BOOL used = TRUE;
    EXPECT_EQ(ToNarrow(c.codePage, text, 0, nullptr, &used), c.bestFit);
    EXPECT_FALSE(used);
    EXPECT_EQ(ToNarrow(c.codePage, text, WC_NO_BEST_FIT_CHARS, nullptr, &used), "?");
    EXPECT_TRUE(used);
    EXPECT_EQ(ToNarrow(c.codePage, text, WC_NO_BEST_FIT_CHARS, "*", &used), "*");
    // The best-fit bytes read back as another character.
    EXPECT_NE(ToWide(c.codePage, c.bestFit), text);
  }
  // A character the page has round-trips with or without best fit.
  EXPECT_EQ(ToNarrow(1257, u"\u0100", WC_NO_BEST_FIT_CHARS), "\xC2");
  EXPECT_EQ(ToNarrow(932, u"\u65E5", WC_NO_BEST_FIT_CHARS), "\x93\xFA");
}

TEST(CodePageInformation, PagesAndErrors) {
  CPINFO info;
  // ASSERT ends the test when a query fails, so the fields below are not read from a record that
  // was not filled in.
  ASSERT_TRUE(GetCPInfo(CP_UTF8, &info));
  EXPECT_EQ(info.MaxCharSize, 4u);
  EXPECT_EQ(info.DefaultChar[0], '?');
  // A zero first entry means an empty list of lead-byte ranges. UTF-8 reports no lead bytes
  // although its characters take up to four bytes.
  EXPECT_EQ(info.LeadByte[0], 0);
  ASSERT_TRUE(GetCPInfo(37, &info));
  EXPECT_EQ(info.DefaultChar[0], 0x6F);  // EBCDIC's question mark
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
  EXPECT_EQ(info.MaxCharSize, 4u);  // the system page, UTF-8 by default
  CPINFOEXA ex;
  ASSERT_TRUE(GetCPInfoExA(932, 0, &ex));
  // The same U+30FB that a lone lead byte turns into when 932 is converted leniently.
  EXPECT_EQ(ex.UnicodeDefaultChar, 0x30FB);
  EXPECT_STREQ(ex.CodePageName, "932  (Japanese - ANSI, OEM)");
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x81));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xA0));
  EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0x81));
  // IsDBCSLeadByteEx returns FALSE for an ordinary byte and for an unknown page alike; only the
  // last error tells them apart. All these rows fail, so the error is compared without the
  // exception made for successful rows elsewhere.
  const ErrorRow rows[] = {
      {"no such page", [&] { return GetCPInfo(12345, &info); }, FALSE, ERROR_INVALID_PARAMETER},
      {"no record", [&] { return GetCPInfo(1252, nullptr); }, FALSE, ERROR_INVALID_PARAMETER},
      {"flags", [&] { return GetCPInfoExA(1252, 1, &ex); }, FALSE, ERROR_INVALID_FLAGS},
      {"lead byte of no page", [&] { return IsDBCSLeadByteEx(12345, 0x81); }, FALSE, ERROR_INVALID_PARAMETER},
  };
  for (const ErrorRow& row : rows) {
    SCOPED_TRACE(row.what);
    SetLastError(0);
    EXPECT_EQ(row.result, row.call());
    EXPECT_EQ(row.error, GetLastError());
  }
}

TEST(CodePageValidity, Table) {
  const UINT valid[] = {437,   850,   874,   932,   936,   949,   950,   1250,  1251,  1252,  1253,  1254,
                        1255,  1256,  1257,  1258,  1361,  20127, 28591, 28592, 28593, 28594, 28595, 28596,
                        28597, 28598, 28599, 28603, 28605, 65000, 65001, 10000, 37,    866};
  for (UINT cp : valid) EXPECT_TRUE(IsValidCodePage(cp)) << cp;
  // Page 0 belongs here although the conversion calls accept it: it stands for the system page and
  // is not itself the number of a page.
  const UINT invalid[] = {0, 1, 2, 3, 12345, 4, 1200, 99999, 0xFFFFFFFF};
  for (UINT cp : invalid) EXPECT_FALSE(IsValidCodePage(cp)) << cp;
}

// Several threads convert at the same time, each starting at a different row, so that different
// pages are in use together. With ten rows, 300 steps take a thread through the whole table thirty
// times. State shared between threads without protection could show up as a wrong result here.
TEST(CodePageConversion, ThreadsKeepTheirOwnConverters) {
  std::vector<std::thread> threads;
  // One counter per thread, created before the threads start, so that they need no lock. The
  // counters are read only after all the threads have been joined.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 300; ++i) {
        const KnownText& row = kKnownTexts[(t + i) % std::size(kKnownTexts)];
        if (ToWide(row.codePage, row.bytes) != row.text || ToNarrow(row.codePage, row.text) != row.bytes) ++failures[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(0, f);
}

}  // namespace

namespace {

// Text below 0x80 alone takes a shorter way than text with anything above it; both must give
// the same units and bytes, with every flag that changes nothing there.
TEST(CodePageConversion, TextBelow0x80AgreesWithTheConverter) {
  // Holds the 127 values from 1 to 7F. Zero is left out; terminators are covered by the calls with
  // a count of -1 further down.
  std::string ascii;
  for (int b = 1; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
  std::u16string wideAscii(ascii.begin(), ascii.end());
  for (UINT cp : {65001u, 20127u, 874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u, 28591u, 28592u,
                  28595u, 28597u, 28599u, 28605u}) {
    if (!IsValidCodePage(cp)) continue;
    SCOPED_TRACE(cp);
    // UTF-8 refuses MB_PRECOMPOSED with an error, so it is read without flags.
    const DWORD flags = cp == 65001 ? 0 : MB_PRECOMPOSED;
    // The same bytes followed by one that is no ASCII go through the converter.
    const std::u16string converted = ToWide(cp, ascii + "\xA0", flags);
    ASSERT_GE(converted.size(), wideAscii.size());
    // Only the part before the added byte is compared. What A0 becomes differs between pages, and
    // in UTF-8 it is a broken sequence, but it has no bearing on the units in front of it.
    EXPECT_EQ(ToWide(cp, ascii, flags), converted.substr(0, wideAscii.size()));
    const std::string narrowed = ToNarrow(cp, wideAscii + u"\u00E9");
    ASSERT_GE(narrowed.size(), ascii.size());
    BOOL used = TRUE;
    // The flag starts as TRUE, so the shorter way must clear it just as the converter does. UTF-8
    // gets no pointer because it would refuse the call.
    EXPECT_EQ(ToNarrow(cp, wideAscii, 0, nullptr, cp == 65001 ? nullptr : &used), narrowed.substr(0, ascii.size()));
    if (cp != 65001) {
      EXPECT_FALSE(used);
    }
    // Sizes and short buffers answer as for any other text.
    WCHAR w[4];
    char n[4];
    // Six letters and the terminator. The buffers of four below are too small for that, and the
    // shorter way must report it with the same error.
    EXPECT_EQ(MultiByteToWideChar(cp, flags, "abcdef", -1, nullptr, 0), 7);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(cp, flags, "abcdef", -1, w, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(WideCharToMultiByte(cp, 0, u"abcdef", -1, nullptr, 0, nullptr, nullptr), 7);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(cp, 0, u"abcdef", -1, n, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  }
}

}  // namespace

namespace {

// A character above 0x7F at each place of short texts, where the runs of ASCII are found
// sixteen, eight and one at a time: the text converts whole, in UTF-8 and in 1252.
TEST(CodePageConversion, OneCharacterAbove0x7FAnywhereInAShortText) {
  // Forty characters are enough for two blocks of sixteen and one of eight, and the lengths in
  // between leave remainders of different sizes. With length 25 and position 24, for example, the
  // character comes right after a block of sixteen and one of eight. The position equal to the
  // length stands for text that is ASCII throughout.
  for (size_t length = 1; length <= 40; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      SCOPED_TRACE(testing::Message() << length << " / " << at);
      std::u16string wide;
      // The letters repeat after 26 places, which is no multiple of a block size, so a block
      // copied to the wrong place changes the text.
      for (size_t i = 0; i < length; ++i) wide.push_back(static_cast<char16_t>('a' + i % 26));
      std::string utf8(wide.begin(), wide.end()), latin(wide.begin(), wide.end());
      if (at < length) {
        wide[at] = u'\u00E9';
        // The index is the same in all three strings because everything before it is ASCII. The
        // character takes one unit in UTF-16 and one byte in 1252 but two bytes in UTF-8, so from
        // here on the UTF-8 text runs one place ahead.
        utf8.replace(at, 1, "\xC3\xA9");
        latin[at] = '\xE9';
      }
      EXPECT_EQ(ToWide(65001, utf8, 0), wide);
      EXPECT_EQ(ToNarrow(65001, wide), utf8);
      EXPECT_EQ(ToWide(1252, latin, 0), wide);
      EXPECT_EQ(ToNarrow(1252, wide), latin);
    }
  }
}

}  // namespace
