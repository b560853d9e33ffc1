// Locale data of the national-language services: what one locale offers, loaded from ICU
// once and kept for the life of the process. Everything here is immutable once published,
// so any thread may read it without a lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform.h"
#include "RecordedFields.h"

namespace nls {

// How a calendar turns a Gregorian date into its own era, year, month and day.
enum class CalendarRule {
  Gregorian,  // the Gregorian calendar and its variants
  Thai,       // Gregorian months, Buddhist era year
  Taiwan,     // Gregorian months, years of the Republic
  Korean,     // Gregorian months, Tangun era year (Gregorian + 2333)
  Icu,        // months and years from an ICU calendar (Japanese, Hebrew, Hijri, Um al-Qura)
};

struct Calendar {
  CALID id = 0;
  CalendarRule rule = CalendarRule::Gregorian;
  std::string icuType;  // ICU calendar keyword ("gregorian", "hebrew", ...)
  // [0] formatting (genitive) forms, [1] stand-alone forms; [0] wide, [1] abbreviated.
  // Hebrew months follow ICU: 5 is Adar I, 6 Adar, 13 Adar II.
  std::u16string months[2][2][14];
  int monthCount = 12;
  std::u16string days[2][7];         // [0] wide, [1] abbreviated; Sunday first
  std::vector<std::u16string> eras;  // abbreviated, by ICU era index
  std::u16string name;               // the calendar's name in the locale's language
  bool hebrewNumerals = false;       // days and years written in Hebrew letters
  int twoDigitYearMax = 2049;
  std::vector<std::u16string> shortDates, longDates, yearMonths;
  std::u16string shortestDays[7];  // Sunday first
};

// The fields of a date in one calendar.
struct CalendarDate {
  int era = 0;
  int year = 0;
  int month = 1;      // 1-based position of the month in its year
  int monthName = 0;  // index into Calendar::months
  int day = 1;
  int dayOfWeek = 0;  // 0 = Sunday
};

struct LocaleData {
  LCID lcid = 0;        // sort bits cleared
  std::string icuName;  // ICU locale without keywords
  std::string language, script, region;
  std::u16string windowsName;
  // Windows' recorded facts of the locale, null where Windows' recording lacks it.
  const RecordedLocale* recorded = nullptr;
  // Whether ICU holds data of the locale's language; without, its lists are Windows' alone.
  bool icuData = true;
  std::u16string am, pm;
  // The locale's calendars in ICU's order of preference; [0] is the default calendar.
  std::vector<std::unique_ptr<Calendar>> calendars;
  const Calendar* defaultCalendar = nullptr;
  // The calendar that DATE_USE_ALT_CALENDAR renders in: the first calendar that is not
  // Gregorian, or the default calendar when the locale has none.
  const Calendar* altCalendar = nullptr;
  CALID optionalCalendar = 0;
  std::vector<std::u16string> shortDates, longDates, yearMonths, monthDays, times, shortTimes;
  std::vector<std::u16string> altShortDates, altLongDates, altYearMonths;
  // Legacy code pages, used when the system ANSI code page is not UTF-8.
  UINT legacyAnsi = 0, legacyOem = 0, legacyMac = 0;
  // Text and numeric information, numbers as decimal text.
  std::map<LCTYPE, std::u16string> info;
};

// Maps a locale identifier to its ICU locale: 0 and the default identifiers become the
// user's default locale, sort bits are cleared. False when no locale answers to it.
bool ResolveLocale(LCID locale, LCID* resolved, std::string* icuName);

// The cached data of a locale; null with ERROR_INVALID_PARAMETER set when it has none.
const LocaleData* FindLocaleData(LCID locale);
// The locale's identity, legacy code pages and names alone (DisplayNames.cpp), cached apart;
// the whole data when they are built already. Null as for FindLocaleData.
const LocaleData* FindLocaleNames(LCID locale);

// A calendar of a locale by Windows identifier, built for the occasion when the locale does
// not list it; null when the platform does not know the identifier.
std::unique_ptr<Calendar> MakeCalendar(const LocaleData& data, CALID id);

// The specific locale that answers for a neutral one (sublanguage 0) of that ICU name: the
// language's default sublanguage, or its most likely locale. Any other identifier as it is.
LCID SpecificOfNeutral(LCID id, const std::string& icuName);

// The identifier of the most likely specific locale of a name ("en" gives en-US); 0 when
// ICU knows none.
LCID LikelyLocale(const char* icuName);

// The identifier of a Windows locale name that ICU's table lacks ("quz-BO"); 0 for others.
LCID WindowsOnlyLocale(const std::string& tag);

// The user's default locale (from ICU's default locale).
LCID UserDefaultLocale();

// Windows locale name ("zh-TW", "sr-Latn-RS") of an ICU locale.
std::u16string WindowsLocaleName(const std::string& icuName);

// The legacy ANSI, OEM and Mac code pages of a language (0 for Unicode-only languages).
void LegacyCodePages(const std::string& language, const std::string& script, const std::string& region, UINT* ansi,
                     UINT* oem, UINT* mac);

// The code page narrow text of the locale travels in: 65001 in the UTF-8 mode, the
// locale's legacy page otherwise (the system page for Unicode-only locales).
UINT NarrowCodePage(const LocaleData& data, DWORD flags);

// The international dialling code of a region, 0 when not known.
int CountryCallingCode(const std::string& region);

// Splits a date into the fields of a calendar. The date must be valid.
CalendarDate SplitDate(const Calendar& calendar, int year, int month, int day);

// Translates an ICU date pattern into a picture; false when the pattern uses a field the
// picture language cannot write.
bool PatternToPicture(const std::u16string& pattern, std::u16string* picture);

}  // namespace nls
