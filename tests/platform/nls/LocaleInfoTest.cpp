/*
 * Checks the values that GetLocaleInfoW, GetLocaleInfoA and GetLocaleInfoEx give for chosen
 * locales, the sizes they return and the errors they set. The value tests walk tables of locale,
 * type and expected text, turning the name into an identifier with Lcid and reading the value with
 * Info. The short-date test also enumerates pictures into t_Pictures, to see that the default
 * leads the list. The last test collects the supported locales through g_Listed and reads the same
 * types twice, with a request for the short date between; its own Info returns UTF-16 text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NlsTestSupport.h"

using namespace nlstest;

namespace {

// The numeric types that the system reads as decimal text.
const LCTYPE kNumericTypes[] = {
    LOCALE_ILANGUAGE,
    LOCALE_ICOUNTRY,
    LOCALE_IDEFAULTLANGUAGE,
    LOCALE_IDEFAULTCOUNTRY,
    LOCALE_IDEFAULTCODEPAGE,
    LOCALE_IMEASURE,
    LOCALE_IDIGITS,
    LOCALE_ILZERO,
    LOCALE_ICURRDIGITS,
    LOCALE_IINTLCURRDIGITS,
    LOCALE_ICURRENCY,
    LOCALE_INEGCURR,
    LOCALE_IDATE,
    LOCALE_ILDATE,
    LOCALE_ITIME,
    LOCALE_ICENTURY,
    LOCALE_ITLZERO,
    LOCALE_IDAYLZERO,
    LOCALE_IMONLZERO,
    LOCALE_IPOSSIGNPOSN,
    LOCALE_INEGSIGNPOSN,
    LOCALE_IPOSSYMPRECEDES,
    LOCALE_IPOSSEPBYSPACE,
    LOCALE_INEGSYMPRECEDES,
    LOCALE_INEGSEPBYSPACE,
    LOCALE_IDEFAULTANSICODEPAGE,
    LOCALE_ITIMEMARKPOSN,
    LOCALE_ICALENDARTYPE,
    LOCALE_IOPTIONALCALENDAR,
    LOCALE_IFIRSTDAYOFWEEK,
    LOCALE_IFIRSTWEEKOFYEAR,
    LOCALE_INEGNUMBER,
};

// Covers several scripts, digit groupings and default calendars, so that a value which fails to be
// plain digits in one of them shows up.
const char* const kLocales[] = {"en-US", "en-GB", "de-DE", "fr-FR", "es-ES", "ru-RU", "pl-PL", "tr-TR", "el-GR",
                                "ja-JP", "ko-KR", "zh-CN", "zh-TW", "ar-SA", "he-IL", "th-TH", "hi-IN", "vi-VN"};

// Checks the form of the values only; NumericValues checks the values themselves.
TEST(GetLocaleInfo, EveryNumericTypeIsDecimalText) {
  for (const char* name : kLocales) {
    LCID locale = Lcid(name);
    for (LCTYPE type : kNumericTypes) {
      char text[64];
      int n = GetLocaleInfoA(locale, type, text, sizeof text);
      // The count includes the terminator, so more than 1 means at least one digit. The assertion
      // also keeps the string functions below from reading an unset buffer.
      ASSERT_GT(n, 1) << name << " " << std::hex << type;
      EXPECT_EQ(static_cast<size_t>(n), std::strlen(text) + 1);
      // The two language types are hexadecimal: fr-FR is 040c, which needs a letter. Only
      // lower-case letters are accepted.
      const char* digits =
          type == LOCALE_ILANGUAGE || type == LOCALE_IDEFAULTLANGUAGE ? "0123456789abcdef" : "0123456789";
      // strspn gives the length of the leading run of allowed characters; it equals the whole
      // length only if no other character occurs.
      EXPECT_EQ(std::strspn(text, digits), std::strlen(text)) << name << " " << std::hex << type << " " << text;
    }
  }
}

TEST(GetLocaleInfo, NumericValues) {
  // Date orders follow the pictures: 0 for M/d/yyyy, 1 for dd.MM.yyyy, 2 for yyyy/MM/dd. Days of
  // the week count from Monday as 0, so a week that starts on Sunday gives 6. The leading-zero
  // types are 1 where the picture doubles the letter: dd gives 1, d gives 0.
  const struct {
    const char* locale;
    LCTYPE type;
    const char* expected;
  } cases[] = {
      {"en-US", LOCALE_ILANGUAGE, "0409"},
      {"de-DE", LOCALE_ILANGUAGE, "0407"},
      {"en-US", LOCALE_ICOUNTRY, "1"},
      {"de-DE", LOCALE_ICOUNTRY, "49"},
      {"ja-JP", LOCALE_IDEFAULTCOUNTRY, "81"},
      {"en-US", LOCALE_IMEASURE, "1"},
      {"de-DE", LOCALE_IMEASURE, "0"},
      {"en-US", LOCALE_IDATE, "0"},
      {"de-DE", LOCALE_IDATE, "1"},
      {"ja-JP", LOCALE_IDATE, "2"},
      {"en-US", LOCALE_ITIME, "0"},
      {"de-DE", LOCALE_ITIME, "1"},
      {"ko-KR", LOCALE_ITIMEMARKPOSN, "1"},
      {"en-US", LOCALE_ITIMEMARKPOSN, "0"},
      {"en-US", LOCALE_ICURRENCY, "0"},
      {"de-DE", LOCALE_ICURRENCY, "3"},
      {"en-US", LOCALE_INEGCURR, "1"},
      {"de-DE", LOCALE_INEGCURR, "8"},
      {"nl-NL", LOCALE_INEGCURR, "12"},
      {"en-US", LOCALE_INEGNUMBER, "1"},
      {"en-US", LOCALE_ICURRDIGITS, "2"},
      {"ja-JP", LOCALE_ICURRDIGITS, "0"},
      {"en-US", LOCALE_IFIRSTDAYOFWEEK, "6"},
      {"de-DE", LOCALE_IFIRSTDAYOFWEEK, "0"},
      {"de-DE", LOCALE_IFIRSTWEEKOFYEAR, "2"},
      {"en-US", LOCALE_IFIRSTWEEKOFYEAR, "0"},
      {"de-DE", LOCALE_IDAYLZERO, "1"},
      {"en-US", LOCALE_IDAYLZERO, "0"},
      {"en-US", LOCALE_IDEFAULTANSICODEPAGE, "65001"},
      {"ja-JP", LOCALE_IDEFAULTANSICODEPAGE, "65001"},
      {"hi-IN", LOCALE_IDEFAULTANSICODEPAGE, "65001"},
      // The long date's order of day, month and year, its weekday not counted.
      {"en-US", LOCALE_ILDATE, "0"},
      {"de-DE", LOCALE_ILDATE, "1"},
      {"ja-JP", LOCALE_ILDATE, "2"},
      {"lt-LT", LOCALE_ILDATE, "2"},
      // The clock and the date's zeros follow Windows' recorded pictures: zh-CN's "H:mm:ss",
      // pl-PL's "dd.MM.yyyy", bg-BG's "d.M.yyyy 'г.'", ko-KR's "tt h:mm:ss".
      {"zh-CN", LOCALE_ITIME, "1"},
      {"zh-CN", LOCALE_ITLZERO, "0"},
      {"de-DE", LOCALE_ITLZERO, "1"},
      {"en-US", LOCALE_ITLZERO, "0"},
      {"pl-PL", LOCALE_IDAYLZERO, "1"},
      {"pl-PL", LOCALE_IMONLZERO, "1"},
      {"bg-BG", LOCALE_IDAYLZERO, "0"},
      {"bg-BG", LOCALE_IMONLZERO, "0"},
      {"bg-BG", LOCALE_ICENTURY, "1"},
      {"ko-KR", LOCALE_ITIME, "0"},
      {"hu-HU", LOCALE_ILDATE, "2"},
      {"en-GB", LOCALE_ILDATE, "1"},
      {"oc-FR", LOCALE_IDATE, "1"},
      {"oc-FR", LOCALE_ITIME, "1"},
  };
  // The comparison is between texts, so leading zeros count: LOCALE_ILANGUAGE has to be "0409",
  // not "409".
  for (const auto& c : cases)
    EXPECT_EQ(Info(Lcid(c.locale), c.type), c.expected) << c.locale << " " << std::hex << c.type;
}

TEST(GetLocaleInfo, CalendarsFromTheRegionsPreferences) {
  // The optional calendar is a single value: 1, the Gregorian one, stands there for en-US, whose
  // default is also 1. Where the default is another calendar, as with 7 for th-TH, the optional
  // one is 1.
  const struct {
    const char* locale;
    const char* type;
    const char* optional;
  } cases[] = {
      {"en-US", "1", "1"}, {"de-DE", "1", "1"}, {"ja-JP", "1", "3"}, {"zh-TW", "1", "4"},  {"ko-KR", "1", "5"},
      {"ar-EG", "1", "6"}, {"th-TH", "7", "1"}, {"he-IL", "1", "8"}, {"ar-SA", "23", "1"}, {"fa-IR", "22", "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Info(Lcid(c.locale), LOCALE_ICALENDARTYPE), c.type) << c.locale;
    EXPECT_EQ(Info(Lcid(c.locale), LOCALE_IOPTIONALCALENDAR), c.optional) << c.locale;
  }
}

TEST(GetLocaleInfo, TextValues) {
  // Month names follow the locale's default calendar, so the first month of ar-SA and of fa-IR is
  // not January. The thirteenth month is empty for en-US, whose calendar has twelve. In a
  // grouping, the final 0 repeats the group before it: "3;0" gives 123,456,789 and "3;2;0" gives
  // 12,34,56,789.
  const struct {
    const char* locale;
    LCTYPE type;
    const char* expected;
  } cases[] = {
      {"en-US", LOCALE_SNAME, "en-US"},
      {"zh-TW", LOCALE_SNAME, "zh-TW"},
      {"de-DE", LOCALE_SLANGUAGE, "German (Germany)"},
      {"de-DE", LOCALE_SENGLANGUAGE, "German"},
      {"de-DE", LOCALE_SNATIVELANGNAME, "Deutsch"},
      {"ru-RU", LOCALE_SNATIVELANGNAME, "русский"},
      {"ja-JP", LOCALE_SNATIVELANGNAME, "日本語"},
      {"fr-FR", LOCALE_SENGCOUNTRY, "France"},
      {"en-US", LOCALE_SDECIMAL, "."},
      {"de-DE", LOCALE_SDECIMAL, ","},
      {"en-US", LOCALE_STHOUSAND, ","},
      {"de-DE", LOCALE_STHOUSAND, "."},
      {"fr-FR", LOCALE_STHOUSAND, "\u00A0"},
      {"ar-SA", LOCALE_SDECIMAL, "."},
      {"hi-IN", LOCALE_SGROUPING, "3;2;0"},
      {"en-US", LOCALE_SGROUPING, "3;0"},
      {"en-US", LOCALE_SSHORTDATE, "M/d/yyyy"},
      {"en-US", LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"},
      {"en-US", LOCALE_STIMEFORMAT, "h:mm:ss tt"},
      {"en-US", LOCALE_SSHORTTIME, "h:mm tt"},
      {"en-US", LOCALE_SYEARMONTH, "MMMM yyyy"},
      {"de-DE", LOCALE_SSHORTDATE, "dd.MM.yyyy"},
      {"es-ES", LOCALE_SLONGDATE, "dddd, d' de 'MMMM' de 'yyyy"},
      {"ru-RU", LOCALE_SLONGDATE, "d MMMM yyyy 'г.'"},
      {"ja-JP", LOCALE_SSHORTDATE, "yyyy/MM/dd"},
      {"en-US", LOCALE_S1159, "AM"},
      {"en-US", LOCALE_S2359, "PM"},
      {"ja-JP", LOCALE_S1159, "午前"},
      {"ja-JP", LOCALE_S2359, "午後"},
      {"en-US", LOCALE_SDATE, "/"},
      {"de-DE", LOCALE_STIME, ":"},
      {"de-DE", LOCALE_SDAYNAME1, "Montag"},
      {"de-DE", LOCALE_SABBREVDAYNAME7, "So"},
      {"ru-RU", LOCALE_SMONTHNAME12, "Декабрь"},
      {"en-US", LOCALE_SMONTHNAME13, ""},
      {"ar-SA", LOCALE_SMONTHNAME1, "محرم"},
      {"en-US", LOCALE_SINTLSYMBOL, "USD"},
      {"de-DE", LOCALE_SCURRENCY, "€"},
      {"en-US", LOCALE_SISO639LANGNAME2, "eng"},
      {"en-US", LOCALE_SISO3166CTRYNAME2, "USA"},
      {"en-US", LOCALE_SPARENT, "en"},
      // Signs and digits as Windows gives them: no positive sign, the hyphen-minus where
      // CLDR has U+2212, the native digits also where the locale writes Latin ones.
      {"en-US", LOCALE_SPOSITIVESIGN, ""},
      {"de-DE", LOCALE_SPOSITIVESIGN, ""},
      {"sv-SE", LOCALE_SNEGATIVESIGN, "-"},
      {"et-EE", LOCALE_SNEGATIVESIGN, "-"},
      {"lt-LT", LOCALE_SNEGATIVESIGN, "-"},
      {"fi-FI", LOCALE_SNEGATIVESIGN, "-"},
      {"fi-FI", LOCALE_SNEGINFINITY, "-∞"},
      {"th-TH", LOCALE_SNATIVEDIGITS, "๐๑๒๓๔๕๖๗๘๙"},
      {"hi-IN", LOCALE_SNATIVEDIGITS, "०१२३४५६७८९"},
      {"fa-IR", LOCALE_SNATIVEDIGITS, "۰۱۲۳۴۵۶۷۸۹"},
      {"en-US", LOCALE_SNATIVEDIGITS, "0123456789"},
      {"zh-CN", LOCALE_SNATIVEDIGITS, "0123456789"},
      {"fa-IR", LOCALE_SMONTHNAME1, "فروردین"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Info(Lcid(c.locale), c.type), c.expected) << c.locale << " " << std::hex << c.type;
  // The default identifiers read the user's default locale.
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SNAME), Info(GetUserDefaultLCID(), LOCALE_SNAME));
  // Identifier 0 is read as the user's default locale too, whereas the invariant locale is a
  // locale of its own with an empty name.
  EXPECT_EQ(Info(0, LOCALE_SNAME), Info(GetUserDefaultLCID(), LOCALE_SNAME));
  EXPECT_EQ(Info(LOCALE_INVARIANT, LOCALE_SNAME), "");
}

TEST(GetLocaleInfo, InvariantLocaleNamesItself) {
  // The invariant locale has placeholder names and codes in place of a real language and country.
  // Its own name and its parent's are empty, which is a valid answer and not a failure.
  const struct {
    LCTYPE type;
    const char* name;
  } cases[] = {
      {LOCALE_SLANGUAGE, "Invariant Language (Invariant Country)"},
      {LOCALE_SENGLISHDISPLAYNAME, "Invariant Language (Invariant Country)"},
      {LOCALE_SNATIVEDISPLAYNAME, "Invariant Language (Invariant Country)"},
      {LOCALE_SENGLISHLANGUAGENAME, "Invariant Language"},
      {LOCALE_SLOCALIZEDLANGUAGENAME, "Invariant Language"},
      {LOCALE_SNATIVELANGNAME, "Invariant Language"},
      {LOCALE_SENGLISHCOUNTRYNAME, "Invariant Country"},
      {LOCALE_SLOCALIZEDCOUNTRYNAME, "Invariant Country"},
      {LOCALE_SNATIVECOUNTRYNAME, "Invariant Country"},
      {LOCALE_SISO639LANGNAME, "iv"},
      {LOCALE_SISO3166CTRYNAME, "IV"},
      {LOCALE_SISO639LANGNAME2, "ivl"},
      {LOCALE_SISO3166CTRYNAME2, "ivc"},
      {LOCALE_SABBREVLANGNAME, "IVL"},
      {LOCALE_SABBREVCTRYNAME, "IVC"},
      {LOCALE_SNAME, ""},
      {LOCALE_SPARENT, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Info(LOCALE_INVARIANT, c.type), c.name) << std::hex << c.type;
    char narrow[64] = "";
    // The narrow form must count the terminator: "iv" gives 3, and an empty name gives 1, which
    // sets it apart from the 0 of a failed call.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_INVARIANT, c.type, narrow, sizeof narrow), int(std::strlen(c.name)) + 1);
    EXPECT_STREQ(narrow, c.name);
  }
  // A locale of its own keeps the names of its language.
  EXPECT_EQ(Info(Lcid("en-US"), LOCALE_SLANGUAGE), "English (United States)");
}

// CollectPicture has no user parameter and only appends, so the test clears this list before each
// enumeration.
thread_local std::vector<std::string> t_Pictures;

// Converts to narrow text so that the pictures compare directly with the literals in the table.
BOOL CALLBACK CollectPicture(LPWSTR picture) {
  t_Pictures.push_back(U8(picture));
  return TRUE;
}

// One expected row. The last two members are the texts of LOCALE_IDAYLZERO and LOCALE_IMONLZERO
// and follow from the default picture, not from the two-digit one: zh-CN has "yyyy/M/d" and so "0"
// twice, although its two-digit form is "yy/MM/dd".
struct ShortDate {
  const char* locale;
  const char* picture;    // the default, with a four-digit year
  const char* twoDigits;  // a two-digit form the enumeration lists after it
  const char* dayZero;
  const char* monthZero;
};

// Ties four sources together for each locale: the default picture, the century and zero types
// derived from it, and the enumerated list. A change to a default picture has to keep them in
// step; "d.MM.yyyy" for tr-TR, for example, demands day zero 0 and month zero 1.
TEST(GetLocaleInfo, DefaultShortDateHasAFourDigitYear) {
  const ShortDate rows[] = {
      {"en-US", "M/d/yyyy", "M/d/yy", "0", "0"},     {"en-GB", "dd/MM/yyyy", "dd/MM/yy", "1", "1"},
      {"de-DE", "dd.MM.yyyy", "dd.MM.yy", "1", "1"}, {"fr-FR", "dd/MM/yyyy", "dd/MM/yy", "1", "1"},
      {"it-IT", "dd/MM/yyyy", "dd/MM/yy", "1", "1"}, {"pt-BR", "dd/MM/yyyy", "dd/MM/yy", "1", "1"},
      {"ru-RU", "dd.MM.yyyy", "dd.MM.yy", "1", "1"}, {"ja-JP", "yyyy/MM/dd", "yy/MM/dd", "1", "1"},
      {"zh-CN", "yyyy/M/d", "yy/MM/dd", "0", "0"},   {"zh-TW", "yyyy/M/d", "yy/MM/dd", "0", "0"},
      {"sv-SE", "yyyy-MM-dd", "yy-MM-dd", "1", "1"}, {"tr-TR", "d.MM.yyyy", "dd.MM.yy", "0", "1"},
      {"es-ES", "dd/MM/yyyy", "d/M/yy", "1", "1"},   {"ko-KR", "yyyy-MM-dd", "yy. M. d.", "1", "1"},
      {"nl-NL", "d-M-yyyy", "dd-MM-yy", "0", "0"},
  };
  for (const ShortDate& row : rows) {
    SCOPED_TRACE(row.locale);
    const LCID locale = Lcid(row.locale);
    EXPECT_EQ(Info(locale, LOCALE_SSHORTDATE), row.picture);
    // The same for each row, since the default pictures here all write the year as yyyy.
    EXPECT_EQ(Info(locale, LOCALE_ICENTURY), "1");
    EXPECT_EQ(Info(locale, LOCALE_IDAYLZERO), row.dayZero);
    EXPECT_EQ(Info(locale, LOCALE_IMONLZERO), row.monthZero);
    t_Pictures.clear();
    ASSERT_TRUE(EnumDateFormatsW(CollectPicture, locale, DATE_SHORTDATE));
    // Without this stop, reading the first picture below would go past the end of an empty list.
    ASSERT_FALSE(t_Pictures.empty());
    EXPECT_EQ(t_Pictures[0], row.picture);
    // The two-digit form must be in the list, but not in first place, where it would be the
    // default.
    auto two = std::find(t_Pictures.begin(), t_Pictures.end(), row.twoDigits);
    EXPECT_NE(two, t_Pictures.end());
    EXPECT_NE(two, t_Pictures.begin());
  }
}

// Month names with LOCALE_RETURN_GENITIVE_NAMES: ICU's format forms where the language has
// a genitive (after a day number), the nominative where it has none.
TEST(GetLocaleInfo, GenitiveMonthNames) {
  // Where the language has a genitive, both forms are given and must differ, in Russian even in
  // the capital letter. German and English rows repeat one form, which shows that the flag is
  // accepted there and changes nothing. The empty thirteenth month stays empty with the flag.
  const struct {
    const char* locale;
    LCTYPE type;
    const char* genitive;
    const char* nominative;
  } cases[] = {
      {"ru-RU", LOCALE_SMONTHNAME3, "марта", "Март"},
      {"ru-RU", LOCALE_SABBREVMONTHNAME3, "мар.", "мар"},
      {"pl-PL", LOCALE_SMONTHNAME1, "stycznia", "styczeń"},
      {"el-GR", LOCALE_SMONTHNAME12, "Δεκεμβρίου", "Δεκέμβριος"},
      {"de-DE", LOCALE_SMONTHNAME3, "März", "März"},
      {"de-DE", LOCALE_SABBREVMONTHNAME3, "Mrz", "Mrz"},
      {"en-US", LOCALE_SMONTHNAME12, "December", "December"},
      {"en-US", LOCALE_SMONTHNAME13, "", ""},
      {"oc-FR", LOCALE_SMONTHNAME1, "genièr", "genièr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.type));
    EXPECT_EQ(Info(Lcid(c.locale), c.type | LOCALE_RETURN_GENITIVE_NAMES), c.genitive);
    EXPECT_EQ(Info(Lcid(c.locale), c.type), c.nominative);
  }
  char narrow[32];
  // The flag has to work in the narrow form as well, not just in the wide one that the table may
  // go through.
  ASSERT_GT(GetLocaleInfoA(Lcid("ru-RU"), LOCALE_SMONTHNAME5 | LOCALE_RETURN_GENITIVE_NAMES, narrow, 32), 0);
  EXPECT_STREQ(narrow, "мая");
  // Only month names have a genitive, and it is text.
  for (LCTYPE type : {LOCALE_SDAYNAME1 | LOCALE_RETURN_GENITIVE_NAMES,
                      LOCALE_SMONTHNAME1 | LOCALE_RETURN_GENITIVE_NAMES | LOCALE_RETURN_NUMBER}) {
    // Both passes expect the same code, so without the reset the error left by the first would
    // also satisfy the second.
    SetLastError(0);
    WCHAR out[32];
    EXPECT_EQ(GetLocaleInfoW(Lcid("ru-RU"), type, out, 32), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  }
}

// The shortest day names, Monday first, as Windows records them.
TEST(GetLocaleInfo, ShortestDayNames) {
  // The numbering runs from 1 for Monday to 7 for Sunday, so 3 is Wednesday, "Mi", and 6 is
  // Saturday.
  EXPECT_EQ(Info(Lcid("en-US"), LOCALE_SSHORTESTDAYNAME1), "Mo");
  EXPECT_EQ(Info(Lcid("en-US"), LOCALE_SSHORTESTDAYNAME7), "Su");
  EXPECT_EQ(Info(Lcid("de-DE"), LOCALE_SSHORTESTDAYNAME3), "Mi");
  EXPECT_EQ(Info(Lcid("ja-JP"), LOCALE_SSHORTESTDAYNAME6), "土");
  EXPECT_EQ(Info(Lcid("zh-CN"), LOCALE_SSHORTESTDAYNAME7), "日");
  WCHAR out[16];
  // A size of 0 asks for the space needed: two letters and the terminator make 3. The next call
  // gives exactly that much and must succeed.
  EXPECT_EQ(GetLocaleInfoW(Lcid("de-DE"), LOCALE_SSHORTESTDAYNAME7, nullptr, 0), 3);
  EXPECT_EQ(GetLocaleInfoW(Lcid("de-DE"), LOCALE_SSHORTESTDAYNAME7, out, 3), 3);
  EXPECT_EQ(std::u16string(out), u"So");
}

TEST(GetLocaleInfoEx, ByName) {
  WCHAR out[64];
  ASSERT_GT(GetLocaleInfoEx(u"de-DE", LOCALE_SSHORTDATE, out, 64), 0);
  EXPECT_EQ(std::u16string(out), u"dd.MM.yyyy");
  ASSERT_GT(GetLocaleInfoEx(u"oc-FR", LOCALE_SDAYNAME1, out, 64), 0);
  EXPECT_EQ(std::u16string(out), u"diluns");
  // A null name means the user's default locale, so the name that comes back must equal the one
  // read by identifier.
  ASSERT_GT(GetLocaleInfoEx(nullptr, LOCALE_SNAME, out, 64), 0);
  EXPECT_EQ(U8(out), Info(GetUserDefaultLCID(), LOCALE_SNAME));
  SetLastError(0);
  // An unknown name must fail and not fall back to the default locale.
  EXPECT_EQ(GetLocaleInfoEx(u"xx-NOPE", LOCALE_SSHORTDATE, out, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  // "dd.MM.yyyy" needs 10 characters and a terminator, 11 in all; with room for 3 the call fails
  // and does not cut the text short.
  EXPECT_EQ(GetLocaleInfoEx(u"de-DE", LOCALE_SSHORTDATE, out, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// With LOCALE_RETURN_NUMBER the buffer receives a binary DWORD, so the address of value is passed
// as if it were text. The size is in characters: the DWORD's 4 bytes are 2 units in the wide form
// and 4 in the narrow one, and the return value counts the same way.
TEST(GetLocaleInfo, ReturnNumber) {
  DWORD value = 0;
  EXPECT_EQ(
      GetLocaleInfoW(Lcid("th-TH"), LOCALE_ICALENDARTYPE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&value), 2),
      2);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_ILANGUAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPSTR>(&value), 4), 4);
  // The language as a number is 0x0407, the value whose text form is the hexadecimal "0407";
  // reading that text as decimal would give 407.
  EXPECT_EQ(value, 0x0407u);
  SetLastError(0);
  // A name has no numeric form, so the flag is refused as invalid and the value is not returned as
  // text instead.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SNAME | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&value), 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(GetLocaleInfo, SizesAndErrors) {
  WCHAR out[8];
  // A size query: the five characters of "en-US" and the terminator make 6.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SNAME, nullptr, 0), 6);
  // An exact fit succeeds, and LOCALE_NOUSEROVERRIDE may be combined with the type without
  // changing the size.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SNAME | LOCALE_NOUSEROVERRIDE, out, 6), 6);
  EXPECT_EQ(std::u16string(out), u"en-US");
  SetLastError(0);
  // One less than needed: there is room for the text but not for its terminator, and that already
  // fails.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SNAME, out, 5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  // A type that does not exist is a flags error, not a parameter error.
  EXPECT_EQ(GetLocaleInfoW(0x0409, 0x0FFF, out, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  SetLastError(0);
  // A null buffer is valid only with size 0, as in the size query above; with a size of 8 the call
  // must refuse it.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SNAME, nullptr, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  // A negative size is refused as a parameter, even with a valid buffer, and is not taken for a
  // size query.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SNAME, out, -2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Narrow sizes count bytes: "日本語" is nine bytes in UTF-8.
  EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_SNATIVELANGNAME, nullptr, 0), 10);
  char narrow[10];
  // Nine bytes hold the three characters at three bytes each but not the terminator, so 9 fails
  // and 10 succeeds.
  EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_SNATIVELANGNAME, narrow, 9), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_SNATIVELANGNAME, narrow, 10), 10);
  EXPECT_STREQ(narrow, "日本語");
}

}  // namespace

namespace {

// Points at the vector of the test that is listing locales, because the callback has no user
// parameter. It must be set before ListLocale runs, which uses it without a check.
std::vector<LCID>* g_Listed = nullptr;
BOOL CALLBACK ListLocale(LPWSTR text) {
  // Reads exactly eight characters, so the text must be at least that long. They are hexadecimal
  // digits, which survive the narrowing to char: "00000409" becomes 0x0409.
  g_Listed->push_back(static_cast<LCID>(std::strtoul(std::string(text, text + 8).c_str(), nullptr, 16)));
  return TRUE;
}

// Hides the Info that the tests above use, so the code from here on compares UTF-16 strings. A
// failure gives a marker text that no real value is expected to equal.
std::u16string Info(LCID locale, LCTYPE type) {
  WCHAR text[256];
  const INT n = GetLocaleInfoW(locale, type, text, 256);
  // The returned count includes the terminator, so one less is the length; an empty value has
  // count 1 and gives an empty string, not the marker.
  return n > 0 ? std::u16string(text, static_cast<size_t>(n - 1)) : u"<failed>";
}

// A locale asked only for its names is not built whole; what it answers must be what the
// whole locale answers once it is built.
TEST(GetLocaleInfo, NamesBeforeAndAfterTheLocaleIsBuilt) {
  std::vector<LCID> locales;
  g_Listed = &locales;
  ASSERT_TRUE(EnumSystemLocalesW(ListLocale, LCID_SUPPORTED));
  // The vector is local to this test, so the pointer is dropped as soon as the listing ends.
  g_Listed = nullptr;
  ASSERT_GT(locales.size(), 100u);
  // The types to read twice: mostly names, with a few numbers such as the code page and the first
  // day of the week. The short date is left out on purpose of the comparison, as it is the request
  // made between the two readings.
  const LCTYPE kTypes[] = {LOCALE_SNAME,
                           LOCALE_SENGLISHDISPLAYNAME,
                           LOCALE_SNATIVEDISPLAYNAME,
                           LOCALE_SENGLANGUAGE,
                           LOCALE_SNATIVELANGNAME,
                           LOCALE_SENGCOUNTRY,
                           LOCALE_SISO639LANGNAME,
                           LOCALE_SPARENT,
                           LOCALE_IDEFAULTANSICODEPAGE,
                           LOCALE_IFIRSTDAYOFWEEK,
                           LOCALE_ILANGUAGE};
  for (LCID locale : locales) {
    std::vector<std::u16string> before;
    for (LCTYPE type : kTypes) before.push_back(Info(locale, type));
    // Has to stay between the two readings: the short date is no name, so asking for it makes the
    // locale be built whole. Moved above the first loop, it would leave both readings to the built
    // locale and the comparison would prove nothing.
    ASSERT_NE(Info(locale, LOCALE_SSHORTDATE), u"<failed>") << locale;
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(Info(locale, kTypes[i]), before[i]) << locale << " " << i;
  }
}

}  // namespace
