#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "WideFormat.h"

namespace {

std::u16string Format(uint32_t n_Size, const char16_t* qcu_Format, ...) {
  std::u16string u(n_Size, u'#');
  va_list ao;
  va_start(ao, qcu_Format);
  const uint32_t n = sn_FormatWide(u.data(), n_Size, qcu_Format, ao);
  va_end(ao);
  EXPECT_EQ(u[n], 0) << "the output ends with a zero";
  u.resize(n);
  return u;
}
#define F(...) Format(2048, __VA_ARGS__)

std::u16string Widen(const char* qcc) { return std::u16string(qcc, qcc + strlen(qcc)); }

// Numbers come out exactly as the C library writes them.
TEST(WideFormat, NumbersMatchTheCLibrary) {
  const char* integer_formats[] = {"%d", "%i", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%x", "%#X",
                                   "%o", "%#o", "%u", "%hd", "%hhu", "%ld", "%lld", "%10.4x"};
  for (int n_Value : {0, 7, -42, 65535, 2147483647}) {
    for (const char* qcc : integer_formats) {
      char ac[128];
      const std::string s_Spec(qcc);
      if (s_Spec.find("ld") != std::string::npos && s_Spec.find("lld") == std::string::npos)
        snprintf(ac, sizeof ac, qcc, long(n_Value));
      else if (s_Spec.find("lld") != std::string::npos)
        snprintf(ac, sizeof ac, qcc, (long long)n_Value);
      else
        snprintf(ac, sizeof ac, qcc, n_Value);
      const std::u16string u_Format = Widen(qcc);
      std::u16string u;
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
      char ac[512];
      snprintf(ac, sizeof ac, qcc, d);
      EXPECT_EQ(F(Widen(qcc).c_str(), d), Widen(ac)) << qcc << " " << d;
    }
  }
  char ac[64];
  snprintf(ac, sizeof ac, "%Lf", 2.5L);
  EXPECT_EQ(F(u"%Lf", 2.5L), Widen(ac));
  snprintf(ac, sizeof ac, "%p", static_cast<void*>(ac));
  EXPECT_EQ(F(u"%p", static_cast<void*>(ac)), Widen(ac));
  EXPECT_EQ(F(u"%lld", -9007199254740993LL), u"-9007199254740993");
  EXPECT_EQ(F(u"%zu", size_t(123)), u"123");
}

TEST(WideFormat, StarWidthAndPrecision) {
  EXPECT_EQ(F(u"[%*d]", 5, 42), u"[   42]");
  EXPECT_EQ(F(u"[%*d]", -5, 42), u"[42   ]");
  EXPECT_EQ(F(u"[%.*f]", 2, 3.14159), u"[3.14]");
  EXPECT_EQ(F(u"[%*.*s]", 6, 2, u"abcdef"), u"[    ab]");
  EXPECT_EQ(F(u"[%.*d]", -1, 7), u"[7]");
}

TEST(WideFormat, TextAndCharacters) {
  struct Case {
    const char16_t* format;
    const char16_t* expect;
  };
  EXPECT_EQ(F(u"%s|%ls", u"wide \u65e5", u"also"), u"wide \u65e5|also");
  EXPECT_EQ(F(u"%hs", "\xc3\xa9t\xc3\xa9"), u"\u00e9t\u00e9");  // narrow, system code page
  EXPECT_EQ(F(u"%.2hs|", "\xc3\xa9x"), u"\u00e9|");                // precision bounds the bytes read
  EXPECT_EQ(F(u"%c%lc%hc", u'\u00e9', u'x', 'y'), u"\u00e9xy");
  EXPECT_EQ(F(u"[%5s][%-5s][%.3s]", u"ab", u"ab", u"abcdef"), u"[   ab][ab   ][abc]");
  EXPECT_EQ(F(u"[%3c][%-3c]", u'a', u'b'), u"[  a][b  ]");
  EXPECT_EQ(F(u"%s %hs", static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr)), u"(null) (null)");
  EXPECT_EQ(F(u"100%% %d", 5), u"100% 5");
}

TEST(WideFormat, UnknownConversionsAreCopied) {
  int n_Written = 0;
  EXPECT_EQ(F(u"a%yb"), u"a%yb");
  EXPECT_EQ(F(u"%d%n!", 1, &n_Written), u"1%n!");
  EXPECT_EQ(n_Written, 0);
  EXPECT_EQ(F(u"end%"), u"end%");
  EXPECT_EQ(F(u"end%-5"), u"end%-5");
}

TEST(WideFormat, OutputIsCutAtTheRoom) {
  EXPECT_EQ(Format(6, u"%s", u"abcdefgh"), u"abcde");
  EXPECT_EQ(Format(4, u"%d", 123456), u"123");
  EXPECT_EQ(Format(1, u"%d", 1), u"");
  const std::u16string u_Long(5000, u'z');
  EXPECT_EQ(F(u"%s", u_Long.c_str()).size(), 2047u);
  EXPECT_EQ(F(u"%3000d", 1).size(), 2047u);
}

}  // namespace
