// The narrow forms with a legacy system code page (PLATFORM_ACP=1252): each locale reports
// its own ANSI code page and its narrow text travels in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NlsTestSupport.h"

using namespace nlstest;

namespace {

TEST(LegacyCodePages, LocalesReportTheirAnsiCodePages) {
  ASSERT_EQ(GetACP(), 1252u);
  const struct {
    const char* locale;
    const char* ansi;
    const char* oem;
  } cases[] = {
      {"en-US", "1252", "437"},      {"de-DE", "1252", "850"}, {"pl-PL", "1250", "852"}, {"ru-RU", "1251", "866"},
      {"el-GR", "1253", "737"},      {"tr-TR", "1254", "857"}, {"he-IL", "1255", "862"}, {"ar-SA", "1256", "720"},
      {"vi-VN", "1258", "1258"},     {"th-TH", "874", "874"},  {"ja-JP", "932", "932"},  {"zh-CN", "936", "936"},
      {"zh-TW", "950", "950"},       {"ko-KR", "949", "949"},  {"hi-IN", "0", "1"},      {"sr-Latn-RS", "1250", "852"},
      {"sr-Cyrl-RS", "1251", "866"},
  };
  for (const auto& c : cases) {
    char text[8];
    ASSERT_GT(GetLocaleInfoA(Lcid(c.locale), LOCALE_IDEFAULTANSICODEPAGE, text, sizeof text), 0) << c.locale;
    EXPECT_STREQ(text, c.ansi) << c.locale;
    ASSERT_GT(GetLocaleInfoA(Lcid(c.locale), LOCALE_IDEFAULTCODEPAGE, text, sizeof text), 0) << c.locale;
    EXPECT_STREQ(text, c.oem) << c.locale;
  }
}

TEST(LegacyCodePages, NarrowTextInTheLocalesPage) {
  const SYSTEMTIME march = Time(2026, 3, 22);
  char out[64];
  // "März" in 1252, "Декабрь" and a 1251 picture literal for ru-RU.
  ASSERT_GT(GetDateFormatA(0x0407, 0, &march, "MMMM", out, 64), 0);
  EXPECT_EQ(std::string(out), "M\xE4rz");
  const SYSTEMTIME december = Time(2026, 12, 22);
  ASSERT_GT(GetDateFormatA(Lcid("ru-RU"), 0, &december, "MMMM yyyy '\xE3.'", out, 64), 0);
  EXPECT_EQ(std::string(out), "\xC4\xE5\xEA\xE0\xE1\xF0\xFC 2026 \xE3.");
  EXPECT_EQ(GetDateFormatA(Lcid("ru-RU"), 0, &december, "MMMM", nullptr, 0), 8);
  // Japanese in 932: 12月 is "12" and two bytes.
  ASSERT_GT(GetDateFormatA(0x0411, 0, &december, "MMMM", out, 64), 0);
  EXPECT_EQ(std::string(out), "12\x8C\x8E");
  // LOCALE_USE_CP_ACP asks for the system page instead: Cyrillic is lost in 1252.
  ASSERT_GT(GetDateFormatA(Lcid("ru-RU"), LOCALE_USE_CP_ACP, &december, "MMMM", out, 64), 0);
  EXPECT_EQ(std::string(out), "???????");
  // A Unicode-only locale speaks the system page.
  ASSERT_GT(GetLocaleInfoA(Lcid("hi-IN"), LOCALE_SENGLANGUAGE, out, 64), 0);
  EXPECT_STREQ(out, "Hindi");
}

// Windows' recorded facts in the A forms, in the locale's page: fr-FR's no-break space and
// "décembre" in 1252, ru-RU's "Декабрь" in 1251.
TEST(LegacyCodePages, RecordedFactsInTheLocalesPage) {
  char out[64];
  ASSERT_EQ(GetLocaleInfoA(Lcid("fr-FR"), LOCALE_STHOUSAND, out, 64), 2);
  EXPECT_EQ(std::string(out), "\xA0");
  ASSERT_GT(GetLocaleInfoA(Lcid("fr-FR"), LOCALE_SMONTHNAME12, out, 64), 0);
  EXPECT_EQ(std::string(out),
            "d\xE9"
            "cembre");
  ASSERT_GT(GetLocaleInfoA(Lcid("ru-RU"), LOCALE_SMONTHNAME12, out, 64), 0);
  EXPECT_EQ(std::string(out), "\xC4\xE5\xEA\xE0\xE1\xF0\xFC");
  ASSERT_GT(GetLocaleInfoA(Lcid("ru-RU"), LOCALE_SMONTHNAME12 | LOCALE_RETURN_GENITIVE_NAMES, out, 64), 0);
  EXPECT_EQ(std::string(out), "\xE4\xE5\xEA\xE0\xE1\xF0\xFF");
}

thread_local std::vector<std::string> t_Items;

BOOL CALLBACK CollectItem(LPSTR text) {
  t_Items.push_back(text);
  return TRUE;
}

// EnumDateFormatsA gives the pictures in the locale's page, or in the system's with
// LOCALE_USE_CP_ACP, where the Cyrillic literal of ru-RU's long date is lost.
TEST(LegacyCodePages, DatePicturesInTheLocalesOrTheSystemsPage) {
  t_Items.clear();
  ASSERT_TRUE(EnumDateFormatsA(CollectItem, Lcid("ru-RU"), DATE_LONGDATE));
  ASSERT_FALSE(t_Items.empty());
  EXPECT_EQ(t_Items[0], "d MMMM yyyy '\xE3.'");
  t_Items.clear();
  ASSERT_TRUE(EnumDateFormatsA(CollectItem, Lcid("ru-RU"), DATE_LONGDATE | LOCALE_USE_CP_ACP));
  ASSERT_FALSE(t_Items.empty());
  EXPECT_EQ(t_Items[0], "d MMMM yyyy '?.'");
  t_Items.clear();
  ASSERT_TRUE(EnumDateFormatsA(CollectItem, Lcid("fr-FR"), DATE_SHORTDATE | LOCALE_USE_CP_ACP));
  ASSERT_FALSE(t_Items.empty());
  EXPECT_EQ(t_Items[0], "dd/MM/yyyy");
}

TEST(LegacyCodePages, EnumerationsInTheLocalesPage) {
  t_Items.clear();
  ASSERT_TRUE(EnumCalendarInfoA(
      [](LPSTR name) -> BOOL {
        t_Items.push_back(name);
        return TRUE;
      },
      Lcid("ru-RU"), CAL_GREGORIAN, CAL_SMONTHNAME1 + 11));
  EXPECT_EQ(t_Items, (std::vector<std::string>{"\xC4\xE5\xEA\xE0\xE1\xF0\xFC"}));
}

}  // namespace
