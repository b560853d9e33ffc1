// The narrow forms in the default mode: every locale speaks UTF-8.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "NlsTestSupport.h"

using namespace nlstest;

namespace {

// The enumeration callbacks take no context argument, so they append here. Nothing empties these
// lists automatically: a test clears them before an enumeration whose items it inspects.
thread_local std::vector<std::string> t_Narrow;
thread_local std::vector<std::u16string> t_Wide;

BOOL CALLBACK CollectNarrow(LPSTR item) {
  t_Narrow.push_back(item);
  return TRUE;
}

BOOL CALLBACK CollectWide(LPWSTR item) {
  t_Wide.push_back(item);
  return TRUE;
}

TEST(NarrowForms, SpeakUtf8) {
  // Every byte count below assumes UTF-8, so the test stops here under another code page.
  ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  const SYSTEMTIME when = Time(2026, 12, 22, 15, 4, 5);
  char out[256];
  // 8 digits, 1 space and 6 characters of 3 bytes each make 27 bytes, and the terminator makes 28.
  EXPECT_EQ(GetDateFormatA(0x0411, 0, &when, "yyyy'年'M'月'd'日' dddd", out, 256), 28);
  EXPECT_STREQ(out, "2026年12月22日 火曜日");
  EXPECT_EQ(GetDateFormatA(Lcid("ru-RU"), DATE_LONGDATE, &when, nullptr, out, 256),
            static_cast<int>(std::string("22 декабря 2026 г.").size() + 1));
  EXPECT_STREQ(out, "22 декабря 2026 г.");
  // Two Hangul syllables take 6 bytes, the space and 3:04:05 take 8, and the terminator brings it
  // to 15.
  EXPECT_EQ(GetTimeFormatA(Lcid("ko-KR"), 0, &when, nullptr, out, 256), 15);
  EXPECT_STREQ(out, "오후 3:04:05");
  // Sizes count bytes.
  EXPECT_EQ(GetDateFormatA(0x0411, 0, &when, "dddd", nullptr, 0), 10);
  // The weekday is 9 bytes long, so this buffer holds the text but not its terminator, and the
  // call must fail.
  EXPECT_EQ(GetDateFormatA(0x0411, 0, &when, "dddd", out, 9), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_IDEFAULTANSICODEPAGE, out, 8), 6);
  EXPECT_STREQ(out, "65001");
  EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_IDEFAULTCODEPAGE, out, 8), 6);
  EXPECT_STREQ(out, "65001");
}

TEST(NarrowForms, EnumerationsMatchTheWideOnes) {
  for (const char* name : {"ja-JP", "ru-RU", "he-IL", "th-TH"}) {
    LCID locale = Lcid(name);
    for (DWORD flags : {static_cast<DWORD>(DATE_SHORTDATE), static_cast<DWORD>(DATE_LONGDATE)}) {
      t_Narrow.clear();
      t_Wide.clear();
      ASSERT_TRUE(EnumDateFormatsA(CollectNarrow, locale, flags));
      ASSERT_TRUE(EnumDateFormatsW(CollectWide, locale, flags));
      // Asserted because the loop below indexes both lists by the size of the wide one.
      ASSERT_EQ(t_Narrow.size(), t_Wide.size()) << name;
      for (size_t i = 0; i < t_Wide.size(); ++i) EXPECT_EQ(t_Narrow[i], U8(t_Wide[i])) << name;
    }
    t_Narrow.clear();
    ASSERT_TRUE(EnumTimeFormatsA(CollectNarrow, locale, 0));
    ASSERT_FALSE(t_Narrow.empty());
    char first[64];
    ASSERT_GT(GetLocaleInfoA(locale, LOCALE_STIMEFORMAT, first, 64), 0);
    // The enumeration must begin with the locale's own time format, the one GetLocaleInfoA
    // reports.
    EXPECT_EQ(t_Narrow[0], first);
  }
  t_Narrow.clear();
  ASSERT_TRUE(EnumCalendarInfoA(CollectNarrow, Lcid("th-TH"), CAL_THAI, CAL_SCALNAME));
  EXPECT_EQ(t_Narrow, (std::vector<std::string>{"ปฏิทินพุทธ"}));
}

// What the wide forms alone offer, the narrow ones refuse, as Windows does.
TEST(NarrowForms, RefuseWhatOnlyTheWideFormsOffer) {
  // The marker shows later that the refused calls wrote nothing to the buffer.
  char out[64] = "#";
  const struct {
    const char* what;
    // std::function gives one type to lambdas with and without captures; those that fill out hold
    // it by reference.
    std::function<BOOL()> call;
  } cases[] = {
      {"short times", [] { return EnumTimeFormatsA(CollectNarrow, 0x0409, TIME_NOSECONDS); }},
      {"short times without a callback", [] { return EnumTimeFormatsA(nullptr, 0x0409, TIME_NOSECONDS); }},
      {"short times of no locale", [] { return EnumTimeFormatsA(CollectNarrow, 0xFFFF, TIME_NOSECONDS); }},
      {"short time picture", [&] { return static_cast<BOOL>(GetLocaleInfoA(0x0409, LOCALE_SSHORTTIME, out, 64)); }},
      {"short time picture without overrides",
       [&] { return static_cast<BOOL>(GetLocaleInfoA(0x0409, LOCALE_SSHORTTIME | LOCALE_NOUSEROVERRIDE, out, 64)); }},
  };
  for (const auto& c : cases) {
    t_Narrow.clear();
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    // The flag is judged before the other arguments. A null callback or the locale 0xFFFF must
    // still report ERROR_INVALID_FLAGS here, not ERROR_INVALID_PARAMETER.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS)) << c.what;
    EXPECT_TRUE(t_Narrow.empty()) << c.what;
  }
  EXPECT_STREQ(out, "#");
  // The wide forms offer them, and the narrow ones the rest.
  t_Wide.clear();
  EXPECT_TRUE(EnumTimeFormatsW(CollectWide, 0x0409, TIME_NOSECONDS));
  EXPECT_FALSE(t_Wide.empty());
  WCHAR wide[64];
  EXPECT_GT(GetLocaleInfoW(0x0409, LOCALE_SSHORTTIME, wide, 64), 0);
  EXPECT_GT(GetLocaleInfoA(0x0409, LOCALE_STIMEFORMAT, out, 64), 0);
  SetLastError(0);
  // The same null callback with an acceptable flag does report the parameter, which confirms that
  // order.
  EXPECT_FALSE(EnumTimeFormatsA(nullptr, 0x0409, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace

namespace {

// A result below 0x80 is handed out in bytes as any other: for every buffer size around its
// length, the answer, the bytes and the error are those of the wide form, with the
// terminator counted and nothing written into a buffer that is too small.
TEST(NarrowForms, AsciiResultsAnswerEveryBufferSizeAsTheWideForm) {
  const SYSTEMTIME when = Time(2026, 12, 25, 9, 8, 7);
  WCHAR wide[64];
  // The result is "Friday, December 25, 2026", 25 characters and a terminator, so n_Wide is 26 and
  // the loop tries sizes 0 to 28.
  const int n_Wide = GetDateFormatW(0x0409, 0, &when, u"dddd, MMMM dd, yyyy", wide, 64);
  ASSERT_GT(n_Wide, 1);
  // Copying each 16-bit unit into a char is lossless only because the text is ASCII. The - 1 drops
  // the terminator.
  const std::string expected(wide, wide + n_Wide - 1);
  for (int count = 0; count <= n_Wide + 2; ++count) {
    SCOPED_TRACE(count);
    char out[64];
    // Refilled on every pass, so that a write into a short buffer, or a missing terminator in a
    // large one, becomes visible.
    memset(out, '#', sizeof out);
    SetLastError(0);
    const int n = GetDateFormatA(0x0409, 0, &when, "dddd, MMMM dd, yyyy", count ? out : nullptr, count);
    // Size 0 only asks for the length, and 26 or more fits. Sizes 1 to 25 must fail, including 25,
    // which has room for the text but not the terminator.
    if (count == 0 || count >= n_Wide) {
      EXPECT_EQ(n, n_Wide);
      EXPECT_EQ(GetLastError(), 0u);
      if (count) {
        EXPECT_EQ(std::string(out), expected);
      }
    } else {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
      EXPECT_EQ(out[0], '#');
    }
  }
  // An ASCII picture with a non-ASCII literal converts whole.
  char out[64];
  // The é takes 2 bytes in UTF-8, so the text is 4 + 1 + 2 + 1 + 2 = 10 bytes, and 11 with the
  // terminator.
  EXPECT_EQ(GetDateFormatA(0x0409, 0, &when, "yyyy '\xC3\xA9' MM", out, 64), 11);
  EXPECT_STREQ(out, "2026 \xC3\xA9 12");
}

}  // namespace
