/*
 * Checks the NLS calls that hand out date pictures, time pictures and calendar data one string at
 * a time through a callback. Collect appends each string to a thread-local list, and the helpers
 * Dates, Times and CalendarInfo clear that list, run one enumeration and return a copy. The tests
 * compare these copies with GetLocaleInfoW, with fixed lists, or with what the formatting calls
 * make of the pictures. Where a callback has another signature or task, a lambda without captures
 * fills a static instead, which has to be cleared before use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "NlsTestSupport.h"

using namespace nlstest;

namespace {

const char* const kLocales[] = {"en-US", "en-GB", "de-DE", "fr-FR", "es-ES", "ru-RU", "pl-PL", "tr-TR", "el-GR",
                                "ja-JP", "ko-KR", "zh-CN", "zh-TW", "ar-SA", "he-IL", "th-TH", "hi-IN", "vi-VN"};

// Collect receives no user value, so its results have to travel through a variable outside it.
// Collect only appends, so whoever starts an enumeration clears the list first.
thread_local std::vector<std::u16string> t_Items;

// Copies the text into a string of its own, so nothing depends on the system's buffer after the
// return. TRUE asks for the next item.
BOOL CALLBACK Collect(LPWSTR item) {
  t_Items.push_back(item);
  return TRUE;
}

// Returns a copy, so two calls can stand in one comparison although both refill t_Items. A failed
// enumeration is reported without ending the test, and the caller then gets whatever had arrived.
std::vector<std::u16string> Dates(LCID locale, DWORD flags) {
  t_Items.clear();
  EXPECT_TRUE(EnumDateFormatsW(Collect, locale, flags));
  return t_Items;
}

std::vector<std::u16string> Times(LCID locale, DWORD flags) {
  t_Items.clear();
  EXPECT_TRUE(EnumTimeFormatsW(Collect, locale, flags));
  return t_Items;
}

// Converts the items with U8 so that they compare with narrow literals. The type may carry
// CAL_RETURN_NUMBER; Collect still reads each item as a string.
std::vector<std::string> CalendarInfo(LCID locale, CALID calendar, CALTYPE type) {
  t_Items.clear();
  EXPECT_TRUE(EnumCalendarInfoW(Collect, locale, calendar, type));
  std::vector<std::string> result;
  for (const auto& item : t_Items) result.push_back(U8(item));
  return result;
}

// A failed call gives "?", so a comparison with a real picture fails readably and the unset buffer
// is not read.
std::u16string InfoW(LCID locale, LCTYPE type) {
  WCHAR out[256];
  return GetLocaleInfoW(locale, type, out, 256) ? std::u16string(out) : std::u16string(u"?");
}

TEST(EnumFormats, EveryListStartsWithTheDefaultHasNoRepeatsAndRenders) {
  // An afternoon time, with hour 15 and one-digit minutes and seconds.
  const SYSTEMTIME when = Time(2026, 12, 22, 15, 4, 5);
  // Pairs each enumeration flag with the locale type whose value must come first in that list; the
  // last member chooses between Times and Dates.
  const struct {
    DWORD flags;
    LCTYPE first;
    bool time;
  } lists[] = {{DATE_SHORTDATE, LOCALE_SSHORTDATE, false},
               {DATE_LONGDATE, LOCALE_SLONGDATE, false},
               {DATE_YEARMONTH, LOCALE_SYEARMONTH, false},
               {0, LOCALE_STIMEFORMAT, true},
               {TIME_NOSECONDS, LOCALE_SSHORTTIME, true}};
  for (const char* name : kLocales) {
    LCID locale = Lcid(name);
    for (const auto& list : lists) {
      std::vector<std::u16string> pictures = list.time ? Times(locale, list.flags) : Dates(locale, list.flags);
      // Ends the test on an empty list, because the next check reads pictures[0].
      ASSERT_FALSE(pictures.empty()) << name << " " << list.flags;
      EXPECT_EQ(pictures[0], InfoW(locale, list.first)) << name << " " << list.flags;
      // A set drops repeats, so its size equals the list's only when the pictures all differ.
      EXPECT_EQ(std::set<std::u16string>(pictures.begin(), pictures.end()).size(), pictures.size()) << name;
      for (const auto& picture : pictures) {
        WCHAR out[256];
        for (DWORD flags : {0u, static_cast<DWORD>(DATE_USE_ALT_CALENDAR)}) {
          int n = list.time ? GetTimeFormatW(locale, 0, &when, picture.c_str(), out, 256)
                            : GetDateFormatW(locale, flags, &when, picture.c_str(), out, 256);
          // The count includes the terminator, so more than 1 means that at least one character
          // was rendered.
          EXPECT_GT(n, 1) << name << " " << U8(picture);
        }
      }
    }
    // Lower bounds, not exact lists: further en-US pictures may be added without breaking this.
    if (std::string(name) == "en-US") {
      EXPECT_GE(Dates(locale, DATE_SHORTDATE).size(), 3u);
      EXPECT_GE(Dates(locale, DATE_LONGDATE).size(), 2u);
      EXPECT_GE(Times(locale, 0).size(), 3u);
    }
  }
}

TEST(EnumFormats, OptionalCalendarPicturesFollowTheDefaultOnes) {
  const SYSTEMTIME when = Time(2026, 12, 22);
  std::vector<std::u16string> pictures = Dates(0x0411, DATE_LONGDATE);
  // The letter g is the era field of a date picture, so the first picture with one belongs to a
  // calendar with eras.
  auto era = std::find_if(pictures.begin(), pictures.end(),
                          [](const std::u16string& p) { return p.find(u'g') != std::u16string::npos; });
  ASSERT_NE(era, pictures.end());
  // The era picture must exist but not lead the list, since the default long date is Gregorian.
  EXPECT_NE(era, pictures.begin());
  WCHAR out[256];
  ASSERT_GT(GetDateFormatW(0x0411, DATE_USE_ALT_CALENDAR, &when, era->c_str(), out, 256), 0);
  // Reiwa counts 2019 as its year 1, so 2026 is year 2026 - 2018 = 8. Without
  // DATE_USE_ALT_CALENDAR in the call above, the year would be the Gregorian one.
  EXPECT_NE(std::u16string(out).find(u"令和8年"), std::u16string::npos) << U8(out);
  // With the flag, only the alternative calendar's own pictures.
  std::vector<std::u16string> alt = Dates(0x0411, DATE_LONGDATE | DATE_USE_ALT_CALENDAR);
  ASSERT_FALSE(alt.empty());
  EXPECT_NE(alt[0].find(u'g'), std::u16string::npos);
  // A locale without another calendar lists the same with and without the flag.
  EXPECT_EQ(Dates(0x0407, DATE_SHORTDATE | DATE_USE_ALT_CALENDAR), Dates(0x0407, DATE_SHORTDATE));
}

// Empty designators: no 12-hour picture, which would read the same morning and evening.
TEST(EnumFormats, NoTwelveHourClockWhereTheDesignatorsAreEmpty) {
  for (const char* name : {"de-DE", "fr-FR", "ru-RU", "it-IT", "pt-BR"}) {
    SCOPED_TRACE(name);
    // Confirms the premise for each locale: if the morning designator had text, the checks below
    // would not apply.
    ASSERT_EQ(InfoW(Lcid(name), LOCALE_S1159), u"");
    for (DWORD flags : {0u, static_cast<DWORD>(TIME_NOSECONDS)}) {
      const std::vector<std::u16string> pictures = Times(Lcid(name), flags);
      ASSERT_FALSE(pictures.empty());
      for (const std::u16string& picture : pictures) {
        EXPECT_EQ(picture.find(u't'), std::u16string::npos) << U8(picture);
        // The case matters: h is the 12-hour field and H the 24-hour one. With h and no
        // designator, 03:04 and 15:04 would both read 3:04.
        EXPECT_EQ(picture.find(u'h'), std::u16string::npos) << U8(picture);
      }
    }
  }
  // Fixes the order too: the default with seconds comes before the short form.
  EXPECT_EQ(Times(0x0407, 0), (std::vector<std::u16string>{u"HH:mm:ss", u"HH:mm"}));
  // A locale with designators keeps its 12-hour pictures.
  const std::vector<std::u16string> english = Times(0x0409, 0);
  EXPECT_NE(std::find(english.begin(), english.end(), u"HH:mm:ss"), english.end());
  EXPECT_EQ(english[0], u"h:mm:ss tt");
}

// The Ex forms: each date picture with its calendar, the time pictures by locale name with
// the caller's value.
TEST(EnumFormats, ExFormsNameTheCalendarAndPassTheValue) {
  // A lambda that becomes a plain function pointer cannot capture, so the results go to a static.
  // It outlives the test, hence the clear before each use.
  static std::vector<std::pair<std::u16string, CALID>> s_Dated;
  s_Dated.clear();
  ASSERT_TRUE(EnumDateFormatsExW(
      [](LPWSTR picture, CALID calendar) -> BOOL {
        s_Dated.emplace_back(picture, calendar);
        return TRUE;
      },
      0x0411, DATE_LONGDATE));
  ASSERT_FALSE(s_Dated.empty());
  EXPECT_EQ(s_Dated[0], std::make_pair(InfoW(0x0411, LOCALE_SLONGDATE), static_cast<CALID>(CAL_GREGORIAN)));
  // The calendar is checked against the picture itself: one with an era field must arrive with
  // CAL_JAPAN, the others with CAL_GREGORIAN.
  for (const auto& [picture, calendar] : s_Dated)
    EXPECT_EQ(calendar, picture.find(u'g') != std::u16string::npos ? CAL_JAPAN : CAL_GREGORIAN) << U8(picture);
  static std::vector<std::string> s_Narrow;
  s_Narrow.clear();
  ASSERT_TRUE(EnumDateFormatsExA(
      [](LPSTR picture, CALID) -> BOOL {
        s_Narrow.push_back(picture);
        return TRUE;
      },
      0x0411, DATE_LONGDATE));
  // The narrow form must deliver as many pictures as the wide one; a difference stops the test
  // before the first entries are compared.
  ASSERT_EQ(s_Narrow.size(), s_Dated.size());
  EXPECT_EQ(s_Narrow[0], U8(s_Dated[0].first));

  static std::vector<std::u16string> s_Times;
  static LPARAM s_Value;
  s_Times.clear();
  ASSERT_TRUE(EnumTimeFormatsEx(
      [](LPWSTR picture, LPARAM value) -> BOOL {
        s_Times.push_back(picture);
        s_Value = value;
        return TRUE;
      },
      u"de-DE", TIME_NOSECONDS, 42));
  EXPECT_EQ(s_Times, (std::vector<std::u16string>{u"HH:mm"}));
  // The caller's value must reach the callback unchanged.
  EXPECT_EQ(s_Value, 42);
  SetLastError(0);
  // An unknown locale name fails with a parameter error and does not fall back to some default
  // locale.
  EXPECT_FALSE(EnumTimeFormatsEx([](LPWSTR, LPARAM) -> BOOL { return TRUE; }, u"xx-NOPE", 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(EnumDateFormatsExW(nullptr, 0x0409, DATE_SHORTDATE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(EnumFormats, CallbackStopsAndBadArguments) {
  static int calls;
  calls = 0;
  // Returning FALSE ends the enumeration after the first picture, so calls stays at 1, yet the
  // function itself still reports success.
  EXPECT_TRUE(EnumDateFormatsW(
      [](LPWSTR) -> BOOL {
        ++calls;
        return FALSE;
      },
      0x0409, DATE_SHORTDATE));
  EXPECT_EQ(calls, 1);
  SetLastError(0);
  // A date enumeration needs exactly one kind of picture: no kind at all and two kinds together
  // are both refused as flags.
  EXPECT_FALSE(EnumDateFormatsW(Collect, 0x0409, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_FALSE(EnumDateFormatsW(Collect, 0x0409, DATE_SHORTDATE | DATE_LONGDATE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  // TIME_NOTIMEMARKER steers the rendering of a time; it does not select a list of pictures.
  EXPECT_FALSE(EnumTimeFormatsW(Collect, 0x0409, TIME_NOTIMEMARKER));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_FALSE(EnumDateFormatsW(nullptr, 0x0409, DATE_SHORTDATE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(EnumCalendarInfo, AllCalendarsAndTheirNames) {
  using List = std::vector<std::string>;
  EXPECT_EQ(CalendarInfo(0x0409, ENUM_ALL_CALENDARS, CAL_ICALINTVALUE), (List{"1"}));
  EXPECT_EQ(CalendarInfo(0x0411, ENUM_ALL_CALENDARS, CAL_ICALINTVALUE), (List{"1", "3"}));
  // The order counts: the Thai calendar, 7, is this locale's default and precedes the Gregorian
  // one, 1.
  EXPECT_EQ(CalendarInfo(Lcid("th-TH"), ENUM_ALL_CALENDARS, CAL_ICALINTVALUE), (List{"7", "1"}));
  EXPECT_EQ(CalendarInfo(Lcid("ar-SA"), ENUM_ALL_CALENDARS, CAL_ICALINTVALUE), (List{"23", "1", "6"}));
  EXPECT_EQ(CalendarInfo(Lcid("he-IL"), ENUM_ALL_CALENDARS, CAL_ICALINTVALUE), (List{"1", "8", "6"}));
  EXPECT_EQ(CalendarInfo(0x0411, ENUM_ALL_CALENDARS, CAL_SCALNAME), (List{"西暦(グレゴリオ暦)", "和暦"}));
  // CAL_RETURN_NUMBER is accepted here, but the callback still gets the identifiers as text.
  EXPECT_EQ(CalendarInfo(0x0411, ENUM_ALL_CALENDARS, CAL_ICALINTVALUE | CAL_RETURN_NUMBER), (List{"1", "3"}));

  // A calendar's name comes in the locale's language, also for a calendar that is not the locale's
  // own, such as the Hebrew one for en-US.
  const struct {
    const char* locale;
    CALID calendar;
    const char* name;
  } names[] = {
      {"en-US", CAL_GREGORIAN, "Gregorian Calendar"},
      {"en-US", CAL_HEBREW, "Hebrew Calendar"},
      {"de-DE", CAL_GREGORIAN, "Gregorianischer Kalender"},
      {"he-IL", CAL_HEBREW, "לוח השנה העברי"},
      {"th-TH", CAL_THAI, "ปฏิทินพุทธ"},
      {"ja-JP", CAL_JAPAN, "和暦"},
      {"zh-TW", CAL_TAIWAN, "國曆"},
      {"ko-KR", CAL_KOREA, "단기력"},
      {"ar-SA", CAL_UMALQURA, "التقويم الإسلامي (أم القرى)"},
      {"ar-SA", CAL_HIJRI, "التقويم الهجري"},
  };
  for (const auto& n : names)
    EXPECT_EQ(CalendarInfo(Lcid(n.locale), n.calendar, CAL_SCALNAME), (List{n.name})) << n.locale;

  EXPECT_EQ(CalendarInfo(0x0407, CAL_GREGORIAN, CAL_SDAYNAME1), (List{"Montag"}));
  // CAL_GREGORIAN_US keeps its English names in a German locale, unlike CAL_GREGORIAN just above.
  EXPECT_EQ(CalendarInfo(0x0407, CAL_GREGORIAN_US, CAL_SDAYNAME1), (List{"Monday"}));
  EXPECT_EQ(CalendarInfo(0x0407, CAL_GREGORIAN_US, CAL_SCALNAME), (List{"Gregorian Calendar"}));
  // The month types are consecutive, so adding 11 to the first gives the twelfth.
  EXPECT_EQ(CalendarInfo(0x0407, CAL_GREGORIAN, CAL_SMONTHNAME1 + 11), (List{"Dezember"}));
  // The current era leads the list of era names.
  EXPECT_EQ(CalendarInfo(0x0411, CAL_JAPAN, CAL_SERASTRING).front(), "令和");

  // Each calendar lists its own pictures.
  std::vector<std::string> eraPictures = CalendarInfo(0x0411, CAL_JAPAN, CAL_SSHORTDATE);
  ASSERT_FALSE(eraPictures.empty());
  // Searching bytes is enough: in UTF-8 an ASCII letter does not occur inside a longer sequence.
  for (const auto& picture : eraPictures) EXPECT_NE(picture.find('g'), std::string::npos) << picture;

  // No calendar: nothing is delivered.
  t_Items.clear();
  SetLastError(0);
  // Calls the API directly, because CalendarInfo expects success.
  EXPECT_FALSE(EnumCalendarInfoW(Collect, 0x0409, 0, CAL_SCALNAME));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(t_Items.empty());
  SetLastError(0);
  // An unknown calendar is a parameter error, while an unknown type, as below, is a flags error.
  EXPECT_FALSE(EnumCalendarInfoW(Collect, 0x0409, 99, CAL_SCALNAME));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(EnumCalendarInfoW(Collect, 0x0409, CAL_GREGORIAN, 0x7F));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

// Every locale lists its calendars' identifiers, asked for numbers or not, in either form:
// the default calendar first, each one a calendar the locale renders with.
TEST(EnumCalendarInfo, EveryLocaleListsItsCalendarIdentifiers) {
  static std::vector<std::string> s_Narrow;
  // Uses only the static list and so captures nothing, which lets it convert to the callback type.
  auto collectNarrow = [](LPSTR item) -> BOOL {
    s_Narrow.push_back(item);
    return TRUE;
  };
  static std::vector<LCID> s_Locales;
  s_Locales.clear();
  ASSERT_TRUE(EnumSystemLocalesW(
      [](LPWSTR text) -> BOOL {
        // The locale arrives as hexadecimal text, hence base 16; the calendar identifiers further
        // down are decimal.
        s_Locales.push_back(static_cast<LCID>(std::stoul(U8(text), nullptr, 16)));
        return TRUE;
      },
      LCID_SUPPORTED));
  // Guards against a short list, with which the loop below would pass while checking little.
  ASSERT_GT(s_Locales.size(), 100u);
  for (LCID locale : s_Locales) {
    SCOPED_TRACE(locale);
    const std::vector<std::string> ids = CalendarInfo(locale, ENUM_ALL_CALENDARS, CAL_ICALINTVALUE);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], U8(InfoW(locale, LOCALE_ICALENDARTYPE)));
    EXPECT_EQ(CalendarInfo(locale, ENUM_ALL_CALENDARS, CAL_ICALINTVALUE | CAL_RETURN_NUMBER), ids);
    s_Narrow.clear();
    EXPECT_TRUE(EnumCalendarInfoA(collectNarrow, locale, ENUM_ALL_CALENDARS, CAL_ICALINTVALUE | CAL_RETURN_NUMBER));
    EXPECT_EQ(s_Narrow, ids);
    for (const std::string& id : ids) {
      // Asks for one calendar by the identifier just listed: "23" becomes 23 and must come back
      // alone as "23".
      const CALID calendar = static_cast<CALID>(std::stoul(id));
      EXPECT_EQ(CalendarInfo(locale, calendar, CAL_ICALINTVALUE), (std::vector<std::string>{id}));
    }
  }
  // Numbers are offered for the identifiers alone.
  SetLastError(0);
  EXPECT_FALSE(EnumCalendarInfoW(Collect, 0x0409, ENUM_ALL_CALENDARS, CAL_SCALNAME | CAL_RETURN_NUMBER));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

}  // namespace
