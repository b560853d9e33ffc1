/*
 * Checks sn_FormatWide in two ways: number conversions are compared with what snprintf writes for
 * the same format and value, and the rest with fixed texts. Calls go through Format, which lends a
 * buffer of a chosen size, hands over the variable arguments and returns the text cut to the
 * reported count. The F macro fixes that size at 2048, while the tests of cutting pass small sizes
 * themselves.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "WideFormat.h"

namespace {

// The buffer starts full of '#', so a zero found at u[n] must have been written by the formatter.
std::basic_string<WCHAR> Format(uint32_t n_Size, const WCHAR* qcu_Format, ...) {
  std::basic_string<WCHAR> u(n_Size, OLESTR('#'));
  va_list ao;
  va_start(ao, qcu_Format);
  const uint32_t n = sn_FormatWide(u.data(), n_Size, qcu_Format, ao);
  va_end(ao);
  EXPECT_EQ(u[n], 0) << "the output ends with a zero";
  u.resize(n);
  return u;
}
#define F(...) Format(2048, __VA_ARGS__)

// Converts byte by byte without a code page, so it is right for ASCII only, which is what snprintf
// writes here.
std::basic_string<WCHAR> Widen(const char* qcc) { return std::basic_string<WCHAR>(qcc, qcc + strlen(qcc)); }

// Numbers come out exactly as the C library writes them.
TEST(WideFormat, NumbersMatchTheCLibrary) {
  const char* integer_formats[] = {"%d",  "%i", "%5d", "%-5d|",    "%05d", "%+d",  "% d", "%.3d", "%x",
                                   "%#X", "%o", "%#o", "%OLESTR(", ")%hd", "%hhu", "%ld", "%lld", "%10.4x"};
  for (int n_Value : {0, 7, -42, 65535, 2147483647}) {
    for (const char* qcc : integer_formats) {
      char ac[128];
      const std::string s_Spec(qcc);
      // "ld" is also found inside "lld", hence the second test. The argument must have the type
      // the length modifier names, since a variable argument is read back by that type alone.
      if (s_Spec.find("ld") != std::string::npos && s_Spec.find("lld") == std::string::npos)
        snprintf(ac, sizeof ac, qcc, long(n_Value));
      else if (s_Spec.find("lld") != std::string::npos)
        snprintf(ac, sizeof ac, qcc, (long long)n_Value);
      else
        snprintf(ac, sizeof ac, qcc, n_Value);
      const std::basic_string<WCHAR> u_Format = Widen(qcc);
      std::basic_string<WCHAR> u;
      if (s_Spec.find("ld") != std::string::npos && s_Spec.find("lld") == std::string::npos)
        u = F(u_Format.c_str(), long(n_Value));
      else if (s_Spec.find("lld") != std::string::npos)
        u = F(u_Format.c_str(), (long long)n_Value);
      else
        u = F(u_Format.c_str(), n_Value);
      EXPECT_EQ(u, Widen(ac)) << qcc << " " << n_Value;
    }
  }
  const char* float_formats[] = {"%f", "%.3e", "%10.2g", "%-8.1f|", "%+E", "%G", "%a", "%#.0f", "%012.4f"};
  for (double d : {0.0, 1.5, -2.25e-7, 123456789.125, 1e300}) {
    for (const char* qcc : float_formats) {
      // 1e300 under %f takes 301 digits, the point and six decimals, 308 characters in all.
      char ac[512];
      snprintf(ac, sizeof ac, qcc, d);
      EXPECT_EQ(F(Widen(qcc).c_str(), d), Widen(ac)) << qcc << " " << d;
    }
  }
  char ac[64];
  snprintf(ac, sizeof ac, "%Lf", 2.5L);
  EXPECT_EQ(F(OLESTR("%Lf"), 2.5L), Widen(ac));
  snprintf(ac, sizeof ac, "%p", static_cast<void*>(ac));
  EXPECT_EQ(F(OLESTR("%p"), static_cast<void*>(ac)), Widen(ac));
  // This is -(2^53 + 1), which a double cannot hold, so a detour through floating point would
  // show.
  EXPECT_EQ(F(OLESTR("%lld"), -9007199254740993LL), OLESTR("-9007199254740993"));
  EXPECT_EQ(F(OLESTR("%zu"), size_t(123)), OLESTR("123"));
}

TEST(WideFormat, StarWidthAndPrecision) {
  EXPECT_EQ(F(OLESTR("[%*d]"), 5, 42), OLESTR("[   42]"));
  // A negative star width means left alignment in the width without its sign; a negative star
  // precision, as in the last case, counts as none given.
  EXPECT_EQ(F(OLESTR("[%*d]"), -5, 42), OLESTR("[42   ]"));
  EXPECT_EQ(F(OLESTR("[%.*f]"), 2, 3.14159), OLESTR("[3.14]"));
  EXPECT_EQ(F(OLESTR("[%*.*s]"), 6, 2, OLESTR("abcdef")), OLESTR("[    ab]"));
  EXPECT_EQ(F(OLESTR("[%.*d]"), -1, 7), OLESTR("[7]"));
}

TEST(WideFormat, TextAndCharacters) {
  struct Case {
    const WCHAR* format;
    const WCHAR* expect;
  };
  EXPECT_EQ(F(OLESTR("%s|%ls"), OLESTR("wide \u65e5"), OLESTR("also")), OLESTR("wide \u65e5|also"));
  EXPECT_EQ(F(OLESTR("%hs"), "\xc3\xa9t\xc3\xa9"), OLESTR("\u00e9t\u00e9"));  // narrow, system code page
  EXPECT_EQ(F(OLESTR("%.2hs|"), "\xc3\xa9x"), OLESTR("\u00e9|"));             // precision bounds the bytes read
  EXPECT_EQ(F(OLESTR("%c%lc%hc"), OLESTR('\u00e9'), OLESTR('x'), 'y'), OLESTR("\u00e9xy"));
  EXPECT_EQ(F(OLESTR("[%5s][%-5s][%.3s]"), OLESTR("ab"), OLESTR("ab"), OLESTR("abcdef")),
            OLESTR("[   ab][ab   ][abc]"));
  EXPECT_EQ(F(OLESTR("[%3c][%-3c]"), OLESTR('a'), OLESTR('b')), OLESTR("[  a][b  ]"));
  EXPECT_EQ(F(OLESTR("%s %hs"), static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr)),
            OLESTR("(null) (null)"));
  EXPECT_EQ(F(OLESTR("100%% %d"), 5), OLESTR("100% 5"));
}

TEST(WideFormat, UnknownConversionsAreCopied) {
  int n_Written = 0;
  EXPECT_EQ(F(OLESTR("a%yb")), OLESTR("a%yb"));
  // %n is copied like an unknown conversion and must not store a count through its argument, which
  // the next check confirms.
  EXPECT_EQ(F(OLESTR("%d%n!"), 1, &n_Written), OLESTR("1%n!"));
  EXPECT_EQ(n_Written, 0);
  EXPECT_EQ(F(OLESTR("end%")), OLESTR("end%"));
  EXPECT_EQ(F(OLESTR("end%-5")), OLESTR("end%-5"));
}

TEST(WideFormat, OutputIsCutAtTheRoom) {
  // The room includes the closing zero: 6 units hold five letters, and 1 unit holds the zero
  // alone.
  EXPECT_EQ(Format(6, OLESTR("%s"), OLESTR("abcdefgh")), OLESTR("abcde"));
  EXPECT_EQ(Format(4, OLESTR("%d"), 123456), OLESTR("123"));
  EXPECT_EQ(Format(1, OLESTR("%d"), 1), OLESTR(""));
  const std::basic_string<WCHAR> u_Long(5000, OLESTR('z'));
  EXPECT_EQ(F(OLESTR("%s"), u_Long.c_str()).size(), 2047u);
  // Padding is cut like text: a width of 3000 still ends at 2047 units plus the zero.
  EXPECT_EQ(F(OLESTR("%3000d"), 1).size(), 2047u);
}

}  // namespace
