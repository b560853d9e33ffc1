/*
 * Renders dates and times through CT_Time and compares them with the text that real locales give,
 * for narrow and wide results and pictures. Which platform call ran cannot be seen in the text, so
 * n_FailureLine provokes an error on a fresh thread and reads the recorded source line. The
 * fixture fixes the time zone before each test and undoes a switched platform version after it.
 * The last tests leave the fixed moment and compare the current time with the C library and with a
 * second way of rendering it.
 */
#include <gtest/gtest.h>

#include "TestPlatform.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <thread>

#include "CString.h"
#include "ErrorManager.h"
#include "Platform.h"
#include "Probe.h"
#include "Time.h"
#include "UString.h"

namespace {
constexpr uint32_t kn_AltCalendar = 4;

std::string s_Narrow(const CT_CString& co) { return co.qccz_Get(); }
std::basic_string<WCHAR> s_Wide(const CT_UString& co) { return co.qcuz_Get(); }

// The CT_Time is built without a value, and the tables below expect it to show 1 January 1997 at
// midnight.
std::string s_Date(uint32_t n_Locale, const char* qccz_Picture, uint32_t n_Flags = 0) {
  CT_CString co_Picture(qccz_Picture, CT_String::kn_All, 0);
  CT_CString co_Result;
  CT_Time().v_FormatDate(&co_Result, &co_Picture, n_Locale, n_Flags);
  return s_Narrow(co_Result);
}

std::string s_Time(uint32_t n_Locale, const char* qccz_Picture) {
  CT_CString co_Picture(qccz_Picture, CT_String::kn_All, 0);
  CT_CString co_Result;
  CT_Time().v_FormatTime(&co_Result, &co_Picture, n_Locale);
  return s_Narrow(co_Result);
}

// Runs the body on a thread of its own, which starts without an error record, and gives
// the line of the last failure reported there (0 for none).
template <typename Body>
int32_t n_FailureLine(Body fn_Body, const char** pqccz_File = nullptr) {
  int32_t n_Line = 0;
  std::thread co_Thread([&] {
    fn_Body();
    const CT_ErrorManager* pco = CT_ErrorManager::spco_Get();
    const st_error* pcso = pco ? pco->pcso_GetError() : nullptr;
    if (pcso && pcso->pso_LastLocation) {
      n_Line = pcso->pso_LastLocation->n_Line;
      // Only the pointer is kept, and callers read it after the thread has ended, so the name must
      // be text that outlives the thread's error record.
      if (pqccz_File) *pqccz_File = pcso->pso_LastLocation->qccz_File;
    }
  });
  // The join comes before n_Line is read, so the plain variable needs no lock.
  co_Thread.join();
  return n_Line;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override { test_platform::SetTimeZone("EST5"); }
  // This runs even when a failed ASSERT leaves a test early, so a switched version does not leak
  // into the next test.
  void TearDown() override {
    PlatformResetVersion();
    sv_ProbePlatform();
  }
  // The version is set first and probed second, since the probe has to see the new one.
  static void v_Family(DWORD n_Platform, DWORD n_Major, DWORD n_Minor) {
    PlatformSetVersion(n_Platform, n_Major, n_Minor);
    sv_ProbePlatform();
  }
};

TEST_F(RenderTest, DatesInRealLocales) {
  SKIP_WITH_OTHER_LOCALE_DATA();
  // Text in single quotes is copied into the result as it stands. Locale 1054 counts Buddhist
  // years, so 1997 becomes 1997 + 543 = 2540.
  struct {
    uint32_t n_Locale;
    const char* qccz_Picture;
    uint32_t n_Flags;
    const char* qccz_Expected;
  } const aso_Cases[] = {
      {1033, "yyyy-MM-dd", 0, "1997-01-01"},
      {1033, "dddd", 0, "Wednesday"},
      {1033, "dddd, MMMM dd, yyyy", 0, "Wednesday, January 01, 1997"},
      {1033, "ddd d MMM yy", 0, "Wed 1 Jan 97"},
      {1031, "dddd, d. MMMM yyyy", 0, "Mittwoch, 1. Januar 1997"},
      {1031, "dd.MM.yyyy", 0, "01.01.1997"},
      {1041, "yyyy'年'M'月'd'日' dddd", 0, "1997年1月1日 水曜日"},
      {1041, "ddd", 0, "水"},
      {1054, "dddd d MMMM yyyy", 0, "พุธ 1 มกราคม 2540"},
  };
  for (const auto& so : aso_Cases)
    EXPECT_EQ(s_Date(so.n_Locale, so.qccz_Picture, so.n_Flags), so.qccz_Expected)
        << so.n_Locale << " " << so.qccz_Picture;
}

TEST_F(RenderTest, TimesInRealLocales) {
  SKIP_WITH_OTHER_LOCALE_DATA();
  // Midnight tells the hour forms apart: h gives 12, H gives 0 and HH gives 00.
  struct {
    uint32_t n_Locale;
    const char* qccz_Picture;
    const char* qccz_Expected;
  } const aso_Cases[] = {
      {1033, "h:mm:ss tt", "12:00:00 AM"}, {1033, "HH:mm", "00:00"},     {1031, "HH:mm:ss", "00:00:00"},
      {1041, "H:mm:ss", "0:00:00"},        {1054, "H:mm:ss", "0:00:00"},
  };
  for (const auto& so : aso_Cases)
    EXPECT_EQ(s_Time(so.n_Locale, so.qccz_Picture), so.qccz_Expected) << so.n_Locale << " " << so.qccz_Picture;
}

// The alternative-calendar flag reaches the platform unchanged.
TEST_F(RenderTest, AlternativeCalendarFlagPassesThrough) {
  SKIP_ON_WINDOWS("Wine renders no Japanese era for DATE_USE_ALT_CALENDAR");
  EXPECT_EQ(s_Date(1041, "yyyy", 0), "1997");
  EXPECT_NE(s_Date(1041, "gg", kn_AltCalendar), s_Date(1041, "gg", 0));
  // In the Japanese era calendar 1997 is Heisei 9, as 1989 was year 1, so two digits give "09".
  EXPECT_EQ(s_Date(1041, "yy", kn_AltCalendar), "09");
}

// A narrow result always takes the narrow call and carries the locale's ANSI code page; a
// wide result takes the wide call on the NT family and the narrow one elsewhere.
TEST_F(RenderTest, PathFollowsResultClassAndPlatformFamily) {
  SKIP_WITHOUT_PLATFORM_SWITCHES();
  CT_CString co_Picture("dddd", CT_String::kn_All, 0);
  CT_CString co_Narrow;
  CT_Time().v_FormatDate(&co_Narrow, &co_Picture, 1041, 0);
  EXPECT_EQ(s_Narrow(co_Narrow), "水曜日");
  // 65001 is the UTF-8 code page, which is also how the expected literal above is encoded.
  EXPECT_EQ(co_Narrow.n_GetCodePage(), 65001u);

  CT_UString co_Wide;
  CT_Time().v_FormatDate(&co_Wide, &co_Picture, 1041, 0);
  EXPECT_EQ(s_Wide(co_Wide), OLESTR("水曜日"));

  // Which call ran shows in the line of the failure it reports for a locale it refuses.
  const uint32_t n_Bad = 0x7409;  // English with a sublanguage no locale has
  const char* qccz_File = nullptr;
  EXPECT_EQ(n_FailureLine(
                [&] {
                  CT_UString co;
                  CT_Time().v_FormatDate(&co, &co_Picture, n_Bad, 0);
                },
                &qccz_File),
            365);
  EXPECT_STREQ(qccz_File, "s:\\32\\Source\\Foundation\\System\\Time\\Time");
  EXPECT_EQ(n_FailureLine([&] {
              CT_CString co;
              CT_Time().v_FormatDate(&co, &co_Picture, n_Bad, 0);
            }),
            350);
  EXPECT_EQ(n_FailureLine([&] {
              CT_UString co;
              CT_Time().v_FormatTime(&co, &co_Picture, n_Bad);
            }),
            452);
  EXPECT_EQ(n_FailureLine([&] {
              CT_CString co;
              CT_Time().v_FormatTime(&co, &co_Picture, n_Bad);
            }),
            437);

  for (DWORD n_Platform : {VER_PLATFORM_WIN32_WINDOWS, VER_PLATFORM_WIN32s, VER_PLATFORM_WIN32_CE}) {
    v_Family(n_Platform, 4, 10);
    // The lines expected below hold only for families under 7, so the test first makes sure that
    // the switch took effect.
    ASSERT_LT(sn_GetPlatformFamily(), 7);
    EXPECT_EQ(n_FailureLine([&] {
                CT_UString co;
                CT_Time().v_FormatDate(&co, &co_Picture, n_Bad, 0);
              }),
              350);
    EXPECT_EQ(n_FailureLine([&] {
                CT_UString co;
                CT_Time().v_FormatTime(&co, &co_Picture, n_Bad);
              }),
              437);
    // With a locale that works, the narrow call's output has to be converted for the wide result
    // without losing the Japanese characters.
    CT_UString co_Converted;
    CT_Time().v_FormatDate(&co_Converted, &co_Picture, 1041, 0);
    EXPECT_EQ(s_Wide(co_Converted), OLESTR("水曜日"));
  }
  // Going back to NT must bring back the wide call, which shows that the choice is not fixed by
  // the first use.
  v_Family(VER_PLATFORM_WIN32_NT, 5, 1);
  EXPECT_EQ(n_FailureLine([&] {
              CT_UString co;
              CT_Time().v_FormatDate(&co, &co_Picture, n_Bad, 0);
            }),
            365);
}

// A wide picture reaches the narrow call converted, and a narrow picture the wide call.
TEST_F(RenderTest, PictureOfEitherClass) {
  SKIP_WITH_OTHER_LOCALE_DATA();
  // The quoted 年 makes the conversion visible, as a picture of ASCII alone could pass through a
  // wrong code page unnoticed.
  CT_UString co_WidePicture(OLESTR("yyyy'年'"), CT_String::kn_All);
  CT_CString co_Narrow;
  CT_Time().v_FormatDate(&co_Narrow, &co_WidePicture, 1041, 0);
  EXPECT_EQ(s_Narrow(co_Narrow), "1997年");

  CT_CString co_NarrowPicture("dddd", CT_String::kn_All, 0);
  CT_UString co_Wide;
  CT_Time().v_FormatDate(&co_Wide, &co_NarrowPicture, 1031, 0);
  EXPECT_EQ(s_Wide(co_Wide), OLESTR("Mittwoch"));
}

TEST_F(RenderTest, FailureLeavesTheResultAsItWas) {
  SKIP_ON_WINDOWS("Wine's GetDateFormat cuts a result that does not fit instead of failing");
  // Thirty weekday names do not fit the platform's 256 characters.
  std::string s_Long;
  // "Wednesday " has 10 characters, so the result would need 300. The picture itself has only 150,
  // so it is the output that overflows and not the input.
  for (int n = 0; n < 30; ++n) s_Long += "dddd ";
  CT_CString co_Picture(s_Long.c_str(), CT_String::kn_All, 0);
  for (bool b_Wide : {false, true}) {
    int32_t n_Line = n_FailureLine([&] {
      // Code page 1252 differs from the 65001 that a successful rendering sets in the test of
      // paths above, so a failure that changed only the code page would be noticed too.
      CT_CString co_Narrow("kept", CT_String::kn_All, 1252);
      CT_UString co_Wide(OLESTR("kept"), CT_String::kn_All);
      CT_String* pco = b_Wide ? static_cast<CT_String*>(&co_Wide) : &co_Narrow;
      CT_Time().v_FormatDate(pco, &co_Picture, 1033, 0);
      EXPECT_EQ(s_Narrow(co_Narrow), "kept");
      EXPECT_EQ(co_Narrow.n_GetCodePage(), 1252u);
      EXPECT_EQ(s_Wide(co_Wide), OLESTR("kept"));
      // This has to be asked inside the body, because the error record belongs to the thread that
      // runs it.
      EXPECT_TRUE(CT_ErrorManager::spco_Get()->b_IsSetError());
    });
    EXPECT_EQ(n_Line, b_Wide ? 365 : 350);
  }
  // 255 characters still fit.
  const std::string s_Fits(255, '-');
  // With the closing zero, 255 characters fill the 256 exactly. A hyphen is no picture letter and
  // is copied as it stands.
  CT_CString co_Fits(s_Fits.c_str(), CT_String::kn_All, 0);
  CT_CString co_Result;
  CT_Time().v_FormatDate(&co_Result, &co_Fits, 1033, 0);
  EXPECT_EQ(co_Result.vn_GetLength(), 255u);
}

TEST_F(RenderTest, EmptyPictureRendersNothing) {
  // An empty or null picture is a success with empty output: the old text is cleared and no
  // failure is recorded, whereas a failed rendering keeps the old text.
  CT_CString co_Empty;
  CT_CString co_Narrow("before", CT_String::kn_All, 0);
  CT_UString co_Wide(OLESTR("before"), CT_String::kn_All);
  EXPECT_EQ(n_FailureLine([&] {
              CT_Time().v_FormatDate(&co_Narrow, &co_Empty, 1033, 0);
              CT_Time().v_FormatTime(&co_Wide, nullptr, 1033);
            }),
            0);
  EXPECT_EQ(s_Narrow(co_Narrow), "");
  EXPECT_EQ(s_Wide(co_Wide), OLESTR(""));
  // Without a result there is nothing to render into.
  CT_Time().v_FormatDate(nullptr, &co_Empty, 1033, 0);
}

TEST_F(RenderTest, LocaleZeroIsTheThreadLocale) {
  SKIP_WITH_OTHER_LOCALE_DATA();
  std::string s_Day, s_Other;
  // SetThreadLocale acts on the calling thread, so a separate thread keeps the change away from
  // other tests. Switching twice shows that the locale is looked up at each call and not
  // remembered from the first.
  std::thread co_Thread([&] {
    ASSERT_TRUE(SetThreadLocale(1031));
    s_Day = s_Date(0, "dddd");
    ASSERT_TRUE(SetThreadLocale(1041));
    s_Other = s_Date(0, "dddd");
  });
  co_Thread.join();
  EXPECT_EQ(s_Day, "Mittwoch");
  EXPECT_EQ(s_Other, "水曜日");
}

TEST_F(RenderTest, CurrentMomentRendersTheCurrentYear) {
  CT_Time co_Now;
  co_Now.v_SetCurrent();
  CT_CString co_Picture("yyyy", CT_String::kn_All, 0);
  CT_CString co_Result;
  co_Now.v_FormatDate(&co_Result, &co_Picture, 1033, 0);
  // The expected year comes from the moment stored in co_Now and not from a second look at the
  // clock, so the two cannot fall on different sides of a new year.
  const time_t n_Time = time_t(co_Now.n_Get());
  struct tm so_Local = {};
  test_platform::LocalTime(n_Time, &so_Local);
  EXPECT_EQ(s_Narrow(co_Result), std::to_string(so_Local.tm_year + 1900));
}
// The current moment rendered wide from one look at the zone shows what the value made from
// the current moment shows, in every zone, daylight or not, as the zone changes between calls.
TEST_F(RenderTest, CurrentMomentWideMatchesTheCurrentValueAsTheZoneChanges) {
  // In this notation the sign counts westward: IST-5:30 is five and a half hours ahead of UTC, and
  // EST5 is five behind. The order moves between them within one process, so a zone remembered
  // from an earlier call would give a wrong time.
  const char* const aqccz_Zones[] = {"UTC0", test_platform::kNewYork, "IST-5:30", test_platform::kBerlin, "EST5"};
  for (const char* qccz_Zone : aqccz_Zones) {
    test_platform::SetTimeZone(qccz_Zone);
    for (bool b_Date : {true, false}) {
      const WCHAR* qcuz_Picture = b_Date ? OLESTR("dddd yyyy-MM-dd") : OLESTR("HH:mm:ss tt");
      const CT_UString co_Picture(qcuz_Picture, CT_String::kn_All);
      // The sampling calls are given no buffer size, so the array must have the full kn_RenderRoom
      // units.
      WCHAR au_Sample[CT_Time::kn_RenderRoom];
      uint32_t n_Sample = 0;
      CT_UString co_Value;
      // A second may pass between the two: the pair is taken again then.
      for (int n_Try = 0; n_Try < 5; ++n_Try) {
        const time_t n_Before = time(nullptr);
        if (b_Date) {
          n_Sample = CT_Time::sn_FormatCurrentDate(au_Sample, qcuz_Picture, 1033, 0);
          CT_Time(CT_Time::ke_Current).v_FormatDate(&co_Value, &co_Picture, 1033, 0);
        } else {
          n_Sample = CT_Time::sn_FormatCurrentTime(au_Sample, qcuz_Picture, 1033);
          CT_Time(CT_Time::ke_Current).v_FormatTime(&co_Value, &co_Picture, 1033);
        }
        // The same second before and after means that both renderings fell within it and can be
        // compared.
        if (time(nullptr) == n_Before) break;
      }
      ASSERT_NE(n_Sample, 0u) << qccz_Zone;
      // The text is built from the returned count, so this comparison does not depend on a closing
      // zero.
      EXPECT_EQ(std::basic_string<WCHAR>(au_Sample, n_Sample), s_Wide(co_Value)) << qccz_Zone;
    }
  }
  // The local hour and minute agree with the C run time's in a zone off the whole hour.
  test_platform::SetTimeZone("IST-5:30");
  WCHAR au_Text[CT_Time::kn_RenderRoom];
  for (int n_Try = 0; n_Try < 5; ++n_Try) {
    const time_t n_Before = time(nullptr);
    const uint32_t n_Units = CT_Time::sn_FormatCurrentTime(au_Text, OLESTR("HH:mm"), 1033);
    // The expected text is worked out from n_Before, so a try during which the second changed is
    // dropped and repeated.
    if (time(nullptr) != n_Before) continue;
    struct tm so_Local = {};
    ASSERT_TRUE(test_platform::LocalTime(n_Before, &so_Local));
    char ac_Expected[8];
    snprintf(ac_Expected, sizeof ac_Expected, "%02d:%02d", so_Local.tm_hour, so_Local.tm_min);
    // "HH:mm" always takes five characters, which is where the + 5 comes from. The half hour in
    // the offset puts the minutes to the test as well, since a zone of whole hours leaves them as
    // they are in UTC.
    EXPECT_EQ(std::basic_string<WCHAR>(au_Text, n_Units), std::basic_string<WCHAR>(ac_Expected, ac_Expected + 5));
    break;
  }
}
}  // namespace
