#include <gtest/gtest.h>

#include "TestPlatform.h"

#include <string>
#include <thread>
#include <vector>

#include "CString.h"
#include "Calendar.h"
#include "Platform.h"

namespace {
constexpr uint32_t kn_Utf8 = 65001;

struct st_Locale {
  uint32_t n_Locale;
  uint32_t n_Default, n_Optional, n_Alternative;
  const char* qccz_Default;
  const char* qccz_Alternative;  // null: none
};

// Gregorian without alternative (English, United States), Um al-Qura by default (Arabic,
// Saudi Arabia), Gregorian with Hijri (Arabic, Egypt), Gregorian with Hebrew (Hebrew),
// Thai by default (Thai), Gregorian with the Japanese era (Japanese).
const st_Locale kaso_Locales[] = {
    {0x0409, 1, 1, 0, "Gregorian Calendar", nullptr},
    {0x0401, 23, 1, 23, "التقويم الإسلامي (أم القرى)", nullptr},
    {0x0C01, 1, 6, 6, "التقويم الميلادي", "التقويم الهجري"},
    {0x040D, 1, 8, 8, "לוח השנה הגרגוריאני", "לוח השנה העברי"},
    {0x041E, 7, 1, 7, "ปฏิทินพุทธ", nullptr},
    {0x0411, 1, 3, 3, "西暦(グレゴリオ暦)", "和暦"},
};

TEST(CalendarTest, CalendarsOfALocale) {
  SKIP_WITH_OTHER_LOCALE_DATA();
  for (const st_Locale& so : kaso_Locales) {
    EXPECT_EQ(CT_Calendar::n_GetCalendarType(so.n_Locale), so.n_Default) << std::hex << so.n_Locale;
    EXPECT_EQ(CT_Calendar::n_GetOptionalCalendarType(so.n_Locale), so.n_Optional) << std::hex << so.n_Locale;
    EXPECT_EQ(CT_Calendar::n_GetAlternativeCalendar(so.n_Locale), so.n_Alternative) << std::hex << so.n_Locale;
  }
  // Without calendar information there is no calendar at all.
  EXPECT_EQ(CT_Calendar::n_GetCalendarType(0x7409), 0u);
  EXPECT_EQ(CT_Calendar::n_GetOptionalCalendarType(0x7409), 0u);
  EXPECT_EQ(CT_Calendar::n_GetAlternativeCalendar(0x7409), 0u);
}

TEST(CalendarTest, NamesAndTheirCodePage) {
  SKIP_WITH_OTHER_LOCALE_DATA();
  for (const st_Locale& so : kaso_Locales) {
    CT_CString co_Name(1252);
    EXPECT_TRUE(CT_Calendar::b_GetCalendarName(so.n_Locale, &co_Name));
    EXPECT_STREQ(co_Name.qccz_Get(), so.qccz_Default) << std::hex << so.n_Locale;
    EXPECT_EQ(co_Name.n_GetCodePage(), kn_Utf8);

    CT_CString co_Alternative("untouched", CT_String::kn_All, 1252);
    const BOOL b_Found = CT_Calendar::b_GetAlternativeCalendarName(so.n_Locale, &co_Alternative);
    if (so.qccz_Alternative) {
      EXPECT_TRUE(b_Found) << std::hex << so.n_Locale;
      EXPECT_STREQ(co_Alternative.qccz_Get(), so.qccz_Alternative) << std::hex << so.n_Locale;
      EXPECT_EQ(co_Alternative.n_GetCodePage(), kn_Utf8);
    } else {
      EXPECT_FALSE(b_Found) << std::hex << so.n_Locale;
      EXPECT_STREQ(co_Alternative.qccz_Get(), "untouched");
      EXPECT_EQ(co_Alternative.n_GetCodePage(), 1252u);
    }
  }
}

// A request the platform delivers no name for gives an empty text, not the name an earlier
// request left behind.
TEST(CalendarTest, NoNameGivesEmptyText) {
  CT_CString co_Name;
  ASSERT_TRUE(CT_Calendar::b_GetCalendarName(0x040D, &co_Name));
  ASSERT_STRNE(co_Name.qccz_Get(), "");
  EXPECT_TRUE(CT_Calendar::b_GetCalendarName(0x7409, &co_Name));
  EXPECT_STREQ(co_Name.qccz_Get(), "");
  // The unknown locale's code page is its language's.
  EXPECT_EQ(co_Name.n_GetCodePage(), 1252u);
}

TEST(CalendarTest, ConcurrentRequestsKeepTheirNames) {
  SKIP_WITH_OTHER_LOCALE_DATA();
  std::vector<std::thread> aco_Threads;
  std::vector<int> an_Wrong(std::size(kaso_Locales), 0);
  for (size_t t = 0; t < std::size(kaso_Locales); ++t) {
    aco_Threads.emplace_back([t, &an_Wrong] {
      const st_Locale& so = kaso_Locales[t];
      for (int n = 0; n < 300; ++n) {
        CT_CString co_Name, co_Alternative;
        CT_Calendar::b_GetCalendarName(so.n_Locale, &co_Name);
        if (std::string(co_Name.qccz_Get()) != so.qccz_Default) ++an_Wrong[t];
        if (CT_Calendar::b_GetAlternativeCalendarName(so.n_Locale, &co_Alternative) &&
            std::string(co_Alternative.qccz_Get()) != so.qccz_Alternative)
          ++an_Wrong[t];
      }
    });
  }
  for (auto& co : aco_Threads) co.join();
  for (size_t t = 0; t < an_Wrong.size(); ++t) EXPECT_EQ(an_Wrong[t], 0) << std::hex << kaso_Locales[t].n_Locale;
}
}  // namespace
