/*
 * Checks how dates and times are rendered: picture letters, each locale's names and default
 * pictures, month cases, alternative calendars, flags, errors and buffer sizes. Tables of picture
 * and expected text go through the helpers Lcid, Date and TimeText, while the checks of errors and
 * sizes call the wide functions directly so that the result, the last error and the untouched
 * buffer can be seen. The sample times are fixed, so the expected texts do not depend on the day
 * of the run; only the test of a null time reads the clock.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "NlsTestSupport.h"

using namespace nlstest;

namespace {

// 15 tells the 24-hour clock from the 12-hour one (3), and the one-digit minute and second show
// whether a zero is put in front.
const SYSTEMTIME kTuesday = Time(2026, 12, 22, 15, 4, 5);  // a Tuesday afternoon
// Day, month, hour, minute and second all have one digit and the year ends in 09, so the short and
// the padded form of every number differ.
const SYSTEMTIME kMorning = Time(2009, 3, 5, 9, 7, 8);     // a Thursday morning

struct Rendering {
  const char* locale;
  const char* picture;  // null: the locale's long date
  const char* expected;
};

// Windows 10's default pictures and names where it records them, CLDR 42's genitive months in
// a picture with a day number, the locale's default calendar (Buddhist for th-TH, Um al-Qura
// for ar-SA, Persian for fa-IR).
const Rendering kLocales[] = {
    {"en-US", nullptr, "Tuesday, December 22, 2026"},
    {"en-US", "ddd d MMM yy", "Tue 22 Dec 26"},
    {"en-GB", nullptr, "22 December 2026"},
    {"de-DE", nullptr, "Dienstag, 22. Dezember 2026"},
    {"de-DE", "ddd, d. MMM yyyy", "Di, 22. Dez 2026"},
    {"fr-FR", nullptr, "mardi 22 décembre 2026"},
    {"fr-FR", "MMMM yyyy", "décembre 2026"},
    {"es-ES", nullptr, "martes, 22 de diciembre de 2026"},
    {"ru-RU", nullptr, "22 декабря 2026 г."},
    {"ru-RU", "MMMM yyyy", "Декабрь 2026"},
    {"ru-RU", "MMMM d", "декабря 22"},
    {"pl-PL", "d MMMM yyyy", "22 grudnia 2026"},
    {"pl-PL", "MMMM yyyy", "grudzień 2026"},
    {"tr-TR", nullptr, "22 Aralık 2026 Salı"},
    {"el-GR", nullptr, "Τρίτη, 22 Δεκεμβρίου 2026"},
    {"el-GR", "MMMM yyyy", "Δεκέμβριος 2026"},
    {"ja-JP", nullptr, "2026年12月22日"},
    {"ja-JP", "yyyy/MM/dd ddd", "2026/12/22 火"},
    {"ko-KR", nullptr, "2026년 12월 22일 화요일"},
    {"zh-CN", nullptr, "2026年12月22日"},
    {"zh-CN", "MMMM", "十二月"},
    {"zh-TW", nullptr, "2026年12月22日"},
    {"ar-SA", nullptr, "13/رجب/1448"},
    {"he-IL", nullptr, "יום\u00A0שלישי 22 דצמבר 2026"},
    {"th-TH", nullptr, "22 ธันวาคม 2569"},
    {"th-TH", "d MMM yy", "22 ธ.ค. 69"},
    {"hi-IN", nullptr, "22 दिसम्बर 2026"},
    {"vi-VN", nullptr, "22 tháng 12 2026"},
    {"vi-VN", "MMMM yyyy", "Tha\u0301ng M\u01B0\u01A1\u0300i Hai 2026"},  // decomposed, as recorded,
    {"ja-JP", "yyyy'年'M'月'd'日' dddd", "2026年12月22日 火曜日"},
    // Locales ICU holds no data of, with Windows' names and pictures.
    {"oc-FR", nullptr, "dimarts 22 decembre de 2026"},
    {"oc-FR", "d MMM yyyy", "22 dec. 2026"},
    {"arn-CL", nullptr, "Kila Ante, 22 de Marhi Epu de 2026"},
    {"fa-IR", "d MMMM yyyy", "1 دی 1405"},
    {"fa-IR", "yyyy/MM/dd", "1405/10/01"},
};

TEST(GetDateFormat, RendersEachLocaleWithItsNames) {
  for (const auto& row : kLocales) {
    LCID locale = Lcid(row.locale);
    // Identifier 0 is taken as the user's default locale, so a name without an identifier has to
    // stop the test here instead of being rendered in that locale.
    ASSERT_NE(locale, 0u) << row.locale;
    // A picture and a format flag exclude each other, so the long date is asked for only where the
    // row has no picture.
    DWORD flags = row.picture ? 0 : DATE_LONGDATE;
    EXPECT_EQ(Date(locale, flags, kTuesday, row.picture), row.expected)
        << row.locale << " " << (row.picture ? row.picture : "long date");
  }
}

TEST(GetDateFormat, PictureLanguage) {
  // A run longer than the longest form renders as that form: ddddd gives Thursday, and yyy already
  // gives 2009. Two quotes inside a quoted part make one, so 'It''s' gives It's, whereas ''d'' is
  // an empty quoted part, the day and another empty part, which gives 5. A quote left open makes
  // the rest literal. The time letters h, m, s and t mean nothing in a date and stand as text.
  const struct {
    const char* picture;
    const char* expected;
  } cases[] = {
      {"d dd ddd dddd ddddd", "5 05 Thu Thursday Thursday"},
      {"M MM MMM MMMM MMMMM", "3 03 Mar March March"},
      {"y yy yyy yyyy yyyyy", "9 09 2009 2009 2009"},
      {"g|gg|ggg", "AD|AD|AD"},
      {"'d'd", "d5"},
      {"'It''s' d", "It's 5"},
      {"'open d M", "open d M"},
      {"''d''", "5"},
      {"h:m:s t, x!", "h:m:s t, x!"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Date(0x0409, 0, kMorning, c.picture), c.expected) << c.picture;
  EXPECT_EQ(Date(0x0409, 0, Time(2015, 1, 1), "y"), "15");
  // The last two digits of 2000 are 00: y drops the leading zero but still prints one digit.
  EXPECT_EQ(Date(0x0409, 0, Time(2000, 1, 1), "y|yy"), "0|00");
}

// The genitive columns are expected beside a day number, the nominative ones elsewhere. Where a
// locale does not tell the two apart the columns are equal, as mar and mar for Polish.
struct MonthForms {
  const char* locale;
  const char* genitive;
  const char* nominative;
  const char* abbreviatedGenitive;
  const char* abbreviatedNominative;
};

// A day number as the nearest field before or after the month asks for the genitive; a
// quoted "d", a weekday and a day number further off do not.
TEST(GetDateFormat, MonthTakesTheGenitiveNextToADayNumber) {
  const SYSTEMTIME march = Time(2026, 3, 14);
  const MonthForms rows[] = {
      {"ru-RU", "марта", "Март", "мар.", "мар"},       {"pl-PL", "marca", "marzec", "mar", "mar"},
      {"cs-CZ", "března", "březen", "bře", "bře"},     {"lt-LT", "kovo", "kovas", "kov.", "kov."},
      {"uk-UA", "березня", "березень", "бер.", "Бер"}, {"el-GR", "Μαρτίου", "Μάρτιος", "Μαρ", "Μαρ"},
  };
  for (const MonthForms& row : rows) {
    SCOPED_TRACE(row.locale);
    const LCID locale = Lcid(row.locale);
    const std::string genitive = row.genitive, nominative = row.nominative;
    EXPECT_EQ(Date(locale, 0, march, "d MMMM"), "14 " + genitive);
    EXPECT_EQ(Date(locale, 0, march, "MMMM dd"), genitive + " 14");
    EXPECT_EQ(Date(locale, 0, march, "yyyy MMMM"), "2026 " + nominative);
    EXPECT_EQ(Date(locale, 0, march, "'d' MMMM"), "d " + nominative);
    // The weekday is rendered by the formatter itself, so the row needs no day name; what is
    // checked is that a weekday, though also written with d, leaves the month in the nominative.
    EXPECT_EQ(Date(locale, 0, march, "dddd MMMM"), Date(locale, 0, march, "dddd") + " " + nominative);
    EXPECT_EQ(Date(locale, 0, march, "d MMM"), std::string("14 ") + row.abbreviatedGenitive);
    EXPECT_EQ(Date(locale, 0, march, "MMM yyyy"), std::string(row.abbreviatedNominative) + " 2026");
    // Here and in the next line the year is the field nearest the month, so the day number beyond
    // it has no effect.
    EXPECT_EQ(Date(locale, 0, march, "d yyyy MMMM"), "14 2026 " + nominative);
    EXPECT_EQ(Date(locale, 0, march, "MMMM yyyy d"), nominative + " 2026 14");
  }
  // The default long date and the same picture spelled out must agree. The year stands before the
  // month, but the day number after it is enough for the genitive kovo; the standalone form would
  // be kovas.
  EXPECT_EQ(Date(Lcid("lt-LT"), DATE_LONGDATE, march, nullptr), "2026 m. kovo 14 d., šeštadienis");
  EXPECT_EQ(Date(Lcid("lt-LT"), 0, march, "yyyy 'm'. MMMM d 'd'., dddd"), "2026 m. kovo 14 d., šeštadienis");

  // "%" stands for the abbreviated day name.
  const LCID russian = Lcid("ru-RU");
  const SYSTEMTIME may = Time(2002, 5, 4);
  const std::string saturday = Date(russian, 0, may, "ddd");
  // One side is enough: in "dd MMMMddd dd" a weekday follows the month, yet the day number before
  // it gives мая. In "MMMMddd dd" the weekday is the nearest field and hides the day number behind
  // it, so the month stays Май. Literal text between the two does not count, as "dd'-'MMMM" shows.
  // With two months in one picture, each is decided by its own neighbours.
  const struct {
    const char* picture;
    const char* expected;
  } cases[] = {
      {"ddMMMM", "04мая"},
      {"MMMMdd", "мая04"},
      {"dd MMMMddd dd", "04 мая% 04"},
      {"MMMMddd dd", "Май% 04"},
      {"dd dddMMMM", "04 %Май"},
      {"dd dddMMMM ddd MMMMdd", "04 %Май % мая04"},
      {"ddd',' MMMM dd", "%, мая 04"},
      {"dd'-'MMMM", "04-мая"},
      {"MMMM yyyy", "Май 2002"},
  };
  for (const auto& c : cases) {
    std::string expected = c.expected;
    // Replaces one "%" a round, always searching from the start; the loop ends because the day
    // name holds no "%" itself.
    for (size_t at; (at = expected.find('%')) != std::string::npos;) expected.replace(at, 1, saturday);
    EXPECT_EQ(Date(russian, 0, may, c.picture), expected) << c.picture;
  }
}

TEST(GetDateFormat, DayOfWeekComesFromTheDate) {
  SYSTEMTIME wrong = kTuesday;
  // SYSTEMTIME counts days from Sunday as 0, so 5 claims a Friday; the formatter has to work out
  // Tuesday from the date and ignore the field.
  wrong.wDayOfWeek = 5;
  EXPECT_EQ(Date(0x0409, 0, wrong, "dddd"), "Tuesday");
  // The earliest date the formatter takes: the day before it, 31 December 1600, is refused in the
  // Errors test.
  EXPECT_EQ(Date(0x0409, 0, Time(1601, 1, 1), "dddd yyyy"), "Monday 1601");
  EXPECT_EQ(Date(0x0409, 0, Time(2028, 2, 29), "dddd d MMMM"), "Tuesday 29 February");
}

TEST(GetDateFormat, DefaultPicturesByFlag) {
  EXPECT_EQ(Date(0x0409, 0, kTuesday, nullptr), "12/22/2026");
  EXPECT_EQ(Date(0x0409, DATE_SHORTDATE, kTuesday, nullptr), "12/22/2026");
  EXPECT_EQ(Date(0x0409, DATE_LONGDATE, kTuesday, nullptr), "Tuesday, December 22, 2026");
  EXPECT_EQ(Date(0x0409, DATE_YEARMONTH, kTuesday, nullptr), "December 2026");
  EXPECT_EQ(Date(0x0407, DATE_SHORTDATE, kTuesday, nullptr), "22.12.2026");
  // The reading flags may go with a picture, unlike the format flags, and put one direction mark
  // in front of the text.
  EXPECT_EQ(Date(0x0409, DATE_LTRREADING, kTuesday, "d"), "\u200E22");
  EXPECT_EQ(Date(0x040D, DATE_RTLREADING, kTuesday, "d"), "\u200F22");
  // The default locale identifiers and 0 are the user's default locale.
  std::string user = Date(GetUserDefaultLCID(), DATE_LONGDATE, kTuesday, nullptr);
  for (LCID locale : {0u, 0x0400u, 0x0800u}) EXPECT_EQ(Date(locale, DATE_LONGDATE, kTuesday, nullptr), user);
}

// One date and picture, rendered with DATE_USE_ALT_CALENDAR and without it. Equal columns are rows
// where the flag changes nothing, such as th-TH, whose default calendar is already the Buddhist
// one.
struct AltCase {
  const char* locale;
  SYSTEMTIME date;
  const char* picture;
  const char* withFlag;
  const char* without;
};

TEST(GetDateFormat, AlternativeCalendars) {
  // The years can be checked by hand: for 2026 the Thai year is 2026 + 543 = 2569, the Japanese
  // one 2026 - 2018 = 8, the Taiwanese one 2026 - 1911 = 115 and the Korean one 2026 + 2333 =
  // 4359. The Japanese era changes between 30 April and 1 May 2019, from year 31 to year 1. In
  // Taiwan 1911 would be year 0, which does not exist, so it is counted as the first year before
  // the era.
  const AltCase cases[] = {
      {"th-TH", kTuesday, "d MMMM gg yyyy", "22 ธันวาคม พ.ศ. 2569", "22 ธันวาคม พ.ศ. 2569"},
      {"ja-JP", kTuesday, "ggyyyy年M月d日", "令和8年12月22日", "西暦2026年12月22日"},
      {"ja-JP", Time(2019, 4, 30), "ggy/M/d", "平成31/4/30", "西暦19/4/30"},
      {"ja-JP", Time(2019, 5, 1), "ggy/M/d", "令和1/5/1", "西暦19/5/1"},
      {"he-IL", kTuesday, "d MMMM yyyy", "י\"ב טבת תשפ\"ז", "22 דצמבר 2026"},
      // 5787 is a leap year: Purim falls in Adar II, the seventh month.
      {"he-IL", Time(2027, 3, 23), "d MMMM (M)", "י\"ד אדר ב׳ (7)", "23 מרץ (3)"},
      {"he-IL", Time(2026, 4, 2), "d MMMM (M)", "ט\"ו ניסן (7)", "2 אפריל (4)"},
      {"ar-SA", kTuesday, "d MMMM yyyy gg", "13 رجب 1448 هـ", "13 رجب 1448 هـ"},
      {"zh-TW", kTuesday, "ggyyyy/M/d", "民國115/12/22", "西元2026/12/22"},
      {"zh-TW", Time(1911, 6, 1), "ggyyyy", "民國前1", "西元1911"},
      {"ko-KR", kTuesday, "gg yyyy년 M월 d일", "단기 4359년 12월 22일", "AD 2026년 12월 22일"},
      {"en-US", kTuesday, "d MMMM yyyy gg", "22 December 2026 AD", "22 December 2026 AD"},
  };
  // In the Hebrew rows month 7 is Nisan in spring 2026 but Adar II in spring 2027: the leap month
  // moves the numbers after it up by one, so a month's number alone does not tell its name.
  for (const auto& c : cases) {
    LCID locale = Lcid(c.locale);
    EXPECT_EQ(Date(locale, DATE_USE_ALT_CALENDAR, c.date, c.picture), c.withFlag) << c.locale << " " << c.picture;
    EXPECT_EQ(Date(locale, 0, c.date, c.picture), c.without) << c.locale << " " << c.picture;
  }
  // Without a picture the flag takes the alternative calendar's own default.
  EXPECT_EQ(Date(0x0411, DATE_LONGDATE | DATE_USE_ALT_CALENDAR, kTuesday, nullptr), "令和8年12月22日火曜日");
}

TEST(GetDateFormat, Errors) {
  WCHAR out[64];
  // Clears the last error first, so that a code left by an earlier case cannot pass for this
  // one's. Success is reported as 0, which the last check of this test relies on.
  auto fails = [&](LCID locale, DWORD flags, const SYSTEMTIME* time, const char16_t* picture, WCHAR* buffer, int size) {
    SetLastError(0);
    int n = GetDateFormatW(locale, flags, time, picture, buffer, size);
    return n == 0 ? GetLastError() : 0u;
  };
  EXPECT_EQ(fails(0x0C12, 0, &kTuesday, u"d", out, 64), ERROR_INVALID_PARAMETER);  // no such locale
  // A format flag together with a picture is refused, then pairs of flags that contradict each
  // other, then a bit the call does not accept.
  EXPECT_EQ(fails(0x0409, DATE_SHORTDATE, &kTuesday, u"d", out, 64), ERROR_INVALID_FLAGS);
  EXPECT_EQ(fails(0x0409, DATE_SHORTDATE | DATE_LONGDATE, &kTuesday, nullptr, out, 64), ERROR_INVALID_FLAGS);
  EXPECT_EQ(fails(0x0409, DATE_LONGDATE | DATE_YEARMONTH, &kTuesday, nullptr, out, 64), ERROR_INVALID_FLAGS);
  EXPECT_EQ(fails(0x0409, DATE_LTRREADING | DATE_RTLREADING, &kTuesday, u"d", out, 64), ERROR_INVALID_FLAGS);
  EXPECT_EQ(fails(0x0409, 0x00100000, &kTuesday, u"d", out, 64), ERROR_INVALID_FLAGS);
  // A null buffer is accepted only with size 0, which asks for the length needed; with any other
  // size it is an error, and so is a negative size.
  EXPECT_EQ(fails(0x0409, 0, &kTuesday, u"d", nullptr, 5), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(fails(0x0409, 0, &kTuesday, u"d", out, -1), ERROR_INVALID_PARAMETER);
  // Month 13, month 0, day 0, 29 February in a common year, 31 April, and the last day before the
  // calendar's range starts in 1601.
  const SYSTEMTIME bad[] = {Time(2026, 13, 1), Time(2026, 0, 1),  Time(2026, 1, 0),
                            Time(2027, 2, 29), Time(2026, 4, 31), Time(1600, 12, 31)};
  for (const auto& time : bad)
    EXPECT_EQ(fails(0x0409, 0, &time, u"d", out, 64), ERROR_INVALID_PARAMETER)
        << time.wYear << "-" << time.wMonth << "-" << time.wDay;
  // The time of day is not read.
  SYSTEMTIME late = Time(2026, 1, 1, 25, 61, 61);
  late.wMilliseconds = 5000;
  EXPECT_EQ(fails(0x0409, 0, &late, u"d", out, 64), 0u);
}

TEST(GetDateFormat, SizesAndBuffers) {
  // "December 2026" and its terminator.
  EXPECT_EQ(GetDateFormatW(0x0409, 0, &kTuesday, u"MMMM yyyy", nullptr, 0), 14);
  WCHAR out[14];
  // The fill shows whether a failing call wrote to the buffer. With 13 units only the terminator
  // is missing, yet the call must fail and leave the first unit alone instead of cutting the text;
  // with 14 it fits exactly.
  std::fill(std::begin(out), std::end(out), u'#');
  SetLastError(0);
  EXPECT_EQ(GetDateFormatW(0x0409, 0, &kTuesday, u"MMMM yyyy", out, 13), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(out[0], u'#');
  EXPECT_EQ(GetDateFormatW(0x0409, 0, &kTuesday, u"MMMM yyyy", out, 14), 14);
  EXPECT_EQ(std::u16string(out), u"December 2026");
}

TEST(GetDateFormat, NullTimeIsToday) {
  WCHAR before[32], after[32], out[32];
  // Today is rendered both before and after the call under test, so a run that crosses midnight
  // still matches one of the two.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0, while SYSTEMTIME holds the full year
  // and months from 1.
  SYSTEMTIME today = Time(static_cast<WORD>(local.tm_year + 1900), static_cast<WORD>(local.tm_mon + 1),
                          static_cast<WORD>(local.tm_mday));
  ASSERT_GT(GetDateFormatW(0x0409, 0, &today, u"yyyy-MM-dd", before, 32), 0);
  ASSERT_GT(GetDateFormatW(0x0409, 0, nullptr, u"yyyy-MM-dd", out, 32), 0);
  now = std::time(nullptr);
  localtime_r(&now, &local);
  today = Time(static_cast<WORD>(local.tm_year + 1900), static_cast<WORD>(local.tm_mon + 1),
               static_cast<WORD>(local.tm_mday));
  ASSERT_GT(GetDateFormatW(0x0409, 0, &today, u"yyyy-MM-dd", after, 32), 0);
  EXPECT_TRUE(std::u16string(out) == before || std::u16string(out) == after);
}

TEST(GetTimeFormat, PictureLanguage) {
  // Runs longer than two letters render like two. On the 12-hour clock midnight and noon are both
  // 12, while H gives 0 and 12; one t gives the marker's first letter. This mirrors the date
  // pictures: here d, M, y and g are plain text, and quotes work the same way.
  const struct {
    SYSTEMTIME time;
    const char* picture;
    const char* expected;
  } cases[] = {
      {kMorning, "h:m:s|hh:mm:ss|hhh:mmm:sss", "9:7:8|09:07:08|09:07:08"},
      {kTuesday, "h H hh HH", "3 15 03 15"},
      {Time(2026, 1, 1, 0, 0, 0), "h H t tt ttt", "12 0 A AM AM"},
      {Time(2026, 1, 1, 12, 0, 0), "h H t tt", "12 12 P PM"},
      {kMorning, "'h'h 'It''s' d M y g", "h9 It's d M y g"},
      {kMorning, "'open h", "open h"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeText(0x0409, 0, c.time, c.picture), c.expected) << c.picture;
  // With no picture the locale chooses the clock and the marker's place: Korean puts it in front,
  // German uses 24 hours and has none.
  EXPECT_EQ(TimeText(0x0409, 0, kTuesday, nullptr), "3:04:05 PM");
  EXPECT_EQ(TimeText(Lcid("ko-KR"), 0, kTuesday, nullptr), "오후 3:04:05");
  EXPECT_EQ(TimeText(Lcid("ja-JP"), 0, kTuesday, "tth:mm"), "午後3:04");
  EXPECT_EQ(TimeText(Lcid("zh-CN"), 0, kMorning, "tt h:mm"), "上午 9:07");
  EXPECT_EQ(TimeText(Lcid("de-DE"), 0, kTuesday, nullptr), "15:04:05");
}

// TIME_FORCE24HOURFORMAT changes only the hour, so the marker in the English picture stays,
// "15:04:05 PM", unless TIME_NOTIMEMARKER is given too.
TEST(GetTimeFormat, Flags) {
  // In "h.@:m.@:s.@:tt" without seconds, the literal text on both sides of s goes with it; no
  // space stops the removal, so PM follows the 4 directly: "3.@:4PM". In "h:mm:ssab cd" the
  // removal stops at the space: ab goes and " cd" stays. In "h1t2tt3m" without markers, 1, 2 and 3
  // all touch a dropped field, which leaves hour 3 and minute 4, "34".
  const struct {
    const char* locale;
    DWORD flags;
    const char* picture;
    const char* expected;
  } cases[] = {
      {"en-US", TIME_NOSECONDS, nullptr, "3:04 PM"},
      {"en-US", TIME_NOMINUTESORSECONDS, nullptr, "3 PM"},
      {"en-US", TIME_NOTIMEMARKER, nullptr, "3:04:05"},
      {"en-US", TIME_FORCE24HOURFORMAT, nullptr, "15:04:05 PM"},
      {"en-US", TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER | TIME_NOSECONDS, nullptr, "15:04"},
      {"en-US", TIME_NOSECONDS, "hh.mm.ss", "03.04"},
      {"de-DE", TIME_NOSECONDS, nullptr, "15:04"},
      // A dropped field takes the literal text before it, back to the previous field, and
      // the literal text after it up to a space; the rest stands.
      {"en-US", TIME_NOSECONDS, "h.@:m.@:s.@:tt", "3.@:4PM"},
      {"en-US", TIME_NOSECONDS, "s1s2s3", ""},
      {"en-US", TIME_NOMINUTESORSECONDS, "m1s2m3s4", ""},
      {"en-US", TIME_NOTIMEMARKER, "h1t2tt3m", "34"},
      {"en-US", TIME_NOTIMEMARKER, "'123'tt", ""},
      {"en-US", TIME_NOSECONDS, "h:mm:ss' sec' tt", "3:04 sec PM"},
      {"en-US", TIME_NOSECONDS, "h:mm:ssab cd", "3:04 cd"},
      {"ko-KR", TIME_NOTIMEMARKER, nullptr, " 3:04:05"},
      {"fr-CA", TIME_NOSECONDS, "HH' h 'mm' min 'ss' s'", "15 h 04 s"},
      {"fr-CA", TIME_NOMINUTESORSECONDS, "HH' h 'mm' min 'ss' s'", "15 s"},
      {"ja-JP", TIME_NOSECONDS, "H時mm分ss秒", "15時04"},
      {"ko-KR", TIME_NOSECONDS | TIME_NOTIMEMARKER, "tt h시 m분 s초", " 3시 4"},
      {"bg-BG", TIME_NOSECONDS, "H:mm:ss 'ч.'", "15:04 ч."},
      {"bg-BG", TIME_NOMINUTESORSECONDS, "H:mm:ss 'ч.'", "15 ч."},
      {"de-DE", TIME_NOSECONDS, "HH:mm:ss 'Uhr'", "15:04 Uhr"},
  };
  // Quoted text follows the same rule as plain text. In the fr-CA picture " min " stands before
  // the dropped seconds and goes, while " s" begins with a space and stays, giving "15 h 04 s";
  // with the minutes dropped as well, " h " goes too and "15 s" is left. A marker dropped from the
  // front leaves its space behind, so the Korean time begins with one.
  for (const auto& c : cases)
    EXPECT_EQ(TimeText(Lcid(c.locale), c.flags, kTuesday, c.picture), c.expected) << c.locale << " " << c.flags;
  const SYSTEMTIME morning = Time(2026, 1, 1, 8, 56, 13);
  EXPECT_EQ(TimeText(0x0409, TIME_NOSECONDS, morning, "h:m:s tt"), "8:56 AM");
  EXPECT_EQ(TimeText(0x0409, TIME_NOSECONDS, morning, "h.@:m.@:s.@:tt"), "8.@:56AM");
  // The 1 in the result is the hour, 13 on the 12-hour clock; the literal 1 of the picture went
  // with the marker.
  EXPECT_EQ(TimeText(0x0409, TIME_NOTIMEMARKER, Time(2026, 1, 1, 13, 56), "h1t2tt3m"), "156");
}

// With a picture of the caller's there are no user overrides to leave out.
TEST(GetDateAndTimeFormat, NoUserOverrideWithAPictureIsRefused) {
  // The lambdas capture nothing, as kTuesday is a constant of the file, so they convert to plain
  // function pointers. The narrow calls write into the same wide buffer through a cast, which lets
  // one loop check all four; their 16 bytes fit well within its 16 units.
  const struct {
    const char* what;
    INT (*call)(LPWSTR, INT);
  } cases[] = {
      {"date",
       [](LPWSTR out, INT n) { return GetDateFormatW(0x0409, LOCALE_NOUSEROVERRIDE, &kTuesday, u"d", out, n); }},
      {"time",
       [](LPWSTR out, INT n) { return GetTimeFormatW(0x0409, LOCALE_NOUSEROVERRIDE, &kTuesday, u"h", out, n); }},
      {"narrow date",
       [](LPWSTR out, INT n) {
         return GetDateFormatA(0x0409, LOCALE_NOUSEROVERRIDE, &kTuesday, "d", reinterpret_cast<LPSTR>(out), n);
       }},
      {"narrow time",
       [](LPWSTR out, INT n) {
         return GetTimeFormatA(0x0409, LOCALE_NOUSEROVERRIDE, &kTuesday, "h", reinterpret_cast<LPSTR>(out), n);
       }},
  };
  for (const auto& c : cases) {
    WCHAR out[16];
    std::fill(std::begin(out), std::end(out), u'#');
    SetLastError(0);
    EXPECT_EQ(c.call(out, 16), 0) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS)) << c.what;
    // The whole buffer is compared, so even a lone terminator written by the refused call would
    // show.
    EXPECT_EQ(std::u16string(out, 16), std::u16string(16, u'#')) << c.what;
  }
  // The locale's own pictures take the flag.
  EXPECT_EQ(Date(0x0409, LOCALE_NOUSEROVERRIDE | DATE_SHORTDATE, kTuesday, nullptr), "12/22/2026");
  EXPECT_EQ(TimeText(0x0409, LOCALE_NOUSEROVERRIDE, kTuesday, nullptr), "3:04:05 PM");
}

TEST(GetTimeFormat, Errors) {
  WCHAR out[64];
  SetLastError(0);
  // The shift makes a bit that the time call does not accept as a flag.
  EXPECT_EQ(GetTimeFormatW(0x0409, DATE_USE_ALT_CALENDAR << 8, &kTuesday, u"h", out, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  SYSTEMTIME millis = kTuesday;
  millis.wMilliseconds = 1000;
  // Each value is one past the last valid one: hour 24, minute 60, second 60 and 1000
  // milliseconds. A leap second is therefore refused as well.
  for (const SYSTEMTIME& bad : {Time(2026, 1, 1, 24), Time(2026, 1, 1, 0, 60), Time(2026, 1, 1, 0, 0, 60), millis}) {
    SetLastError(0);
    EXPECT_EQ(GetTimeFormatW(0x0409, 0, &bad, u"h", out, 64), 0) << bad.wHour << ":" << bad.wMinute;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The date is not read: a record holding only a time of day renders.
  SYSTEMTIME timeOnly{};
  timeOnly.wHour = 9;
  // 3 is "09" and its terminator, although month and day are 0, which the date call refuses.
  EXPECT_EQ(GetTimeFormatW(0x0409, 0, &timeOnly, u"hh", out, 64), 3);
  EXPECT_EQ(GetTimeFormatW(0xFFFF, 0, &kTuesday, u"h", out, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // "03:04" takes five units and the terminator a sixth, so the size of 5 below is one short.
  EXPECT_EQ(GetTimeFormatW(0x0409, 0, &kTuesday, u"hh:mm", nullptr, 0), 6);
  EXPECT_EQ(GetTimeFormatW(0x0409, 0, &kTuesday, u"hh:mm", out, 5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
