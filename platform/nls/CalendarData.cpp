// The calendars of a locale: which Windows calendars it offers, their names from ICU, and
// how each splits a Gregorian date into its own fields.
#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <map>

#include "CivilCalendar.h"
#include "Icu.h"
#include "LocaleBuild.h"
#include "PerThread.h"

namespace nls {
namespace {

struct CalendarKind {
  CALID id;
  const char* icuType;   // the ICU calendar that computes dates (and gives the names)
  const char* nameType;  // the ICU calendar keyword whose display name names it
  CalendarRule rule;
  const char* language = nullptr;  // the variants whose names are always in one language
};

// BuildCalendars looks up the ids that IdOfIcuType returns and dereferences the result of KindOf
// unchecked, so each of those ids needs a row here. Korea computes on the Gregorian calendar but
// takes its display name from "dangi".
constexpr CalendarKind kCalendars[] = {
    {CAL_GREGORIAN, "gregorian", "gregorian", CalendarRule::Gregorian},
    {CAL_GREGORIAN_US, "gregorian", "gregorian", CalendarRule::Gregorian, "en_US"},
    {CAL_JAPAN, "japanese", "japanese", CalendarRule::Icu},
    {CAL_TAIWAN, "roc", "roc", CalendarRule::Taiwan},
    {CAL_KOREA, "gregorian", "dangi", CalendarRule::Korean},
    {CAL_HIJRI, "islamic-civil", "islamic", CalendarRule::Icu},
    {CAL_THAI, "buddhist", "buddhist", CalendarRule::Thai},
    {CAL_HEBREW, "hebrew", "hebrew", CalendarRule::Icu},
    {CAL_GREGORIAN_ME_FRENCH, "gregorian", "gregorian", CalendarRule::Gregorian, "fr_FR"},
    {CAL_GREGORIAN_ARABIC, "gregorian", "gregorian", CalendarRule::Gregorian, "ar"},
    {CAL_GREGORIAN_XLIT_ENGLISH, "gregorian", "gregorian", CalendarRule::Gregorian, "en_US"},
    {CAL_GREGORIAN_XLIT_FRENCH, "gregorian", "gregorian", CalendarRule::Gregorian, "fr_FR"},
    {CAL_PERSIAN, "persian", "persian", CalendarRule::Icu},
    {CAL_UMALQURA, "islamic-umalqura", "islamic-umalqura", CalendarRule::Icu},
};

const CalendarKind* KindOf(CALID id) {
  for (const auto& kind : kCalendars)
    if (kind.id == id) return &kind;
  return nullptr;
}

// The Windows calendar that stands for an ICU calendar keyword; 0 for calendars the
// platform does not offer (Chinese, Indian, ...).
CALID IdOfIcuType(const std::string& type) {
  if (type == "gregorian") return CAL_GREGORIAN;
  if (type == "japanese") return CAL_JAPAN;
  if (type == "roc") return CAL_TAIWAN;
  if (type == "dangi") return CAL_KOREA;
  // Several keywords share one id, so a locale's list can yield it more than once; BuildCalendars
  // drops the repeats.
  if (type == "islamic" || type == "islamic-civil" || type == "islamic-tbla" || type == "islamic-rgsa")
    return CAL_HIJRI;
  if (type == "buddhist") return CAL_THAI;
  if (type == "hebrew") return CAL_HEBREW;
  if (type == "islamic-umalqura") return CAL_UMALQURA;
  if (type == "persian") return CAL_PERSIAN;
  return 0;
}

bool IsGregorianId(CALID id) { return id == CAL_GREGORIAN || id == CAL_GREGORIAN_US || (id >= 9 && id <= 12); }

std::u16string DisplayKeyword(const std::string& displayLocale, const char* type) {
  std::string keyed = "und@calendar=";
  keyed += type;
  UChar buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uloc_getDisplayKeywordValue(keyed.c_str(), "calendar", displayLocale.c_str(), buffer, 128, &status);
  if (U_FAILURE(status) || length <= 0) return {};
  // An overlong name fails with a buffer overflow, but one of exactly 128 units only draws a
  // warning for the missing terminator; the clamp then keeps 127.
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(std::min(length, 127)));
}

std::unique_ptr<Calendar> BuildCalendar(const LocaleData& data, const CalendarKind& kind, bool isDefault) {
  auto calendar = std::make_unique<Calendar>();
  calendar->id = kind.id;
  calendar->rule = kind.rule;
  calendar->icuType = kind.icuType;
  UErrorCode status = U_ZERO_ERROR;
  const std::string namesLocale = kind.language ? kind.language : data.icuName;
  icu::DateFormatSymbols symbols(icu::Locale(namesLocale.c_str()), kind.icuType, status);
  if (U_FAILURE(status)) return nullptr;
  using DFS = icu::DateFormatSymbols;
  const DFS::DtContextType contexts[2] = {DFS::FORMAT, DFS::STANDALONE};
  const DFS::DtWidthType widths[2] = {DFS::WIDE, DFS::ABBREVIATED};
  for (int c = 0; c < 2; ++c) {
    for (int w = 0; w < 2; ++w) {
      int32_t count = 0;
      const icu::UnicodeString* months = symbols.getMonths(count, contexts[c], widths[w]);
      // Up to 14 names, because ICU's Hebrew list has a fourteenth, the Adar II of leap years,
      // which SplitDate selects as index 13.
      calendar->monthCount = std::min<int32_t>(count, 14);
      for (int32_t m = 0; m < calendar->monthCount; ++m) calendar->months[c][w][m] = support::FromIcu(months[m]);
    }
  }
  const DFS::DtWidthType dayWidths[3] = {DFS::WIDE, DFS::ABBREVIATED, DFS::SHORT};
  for (int w = 0; w < 3; ++w) {
    int32_t count = 0;
    const icu::UnicodeString* days = symbols.getWeekdays(count, DFS::FORMAT, dayWidths[w]);
    // ICU numbers weekdays from 1 for Sunday and leaves index 0 unused, so Sunday lands in slot 0
    // here. The first two widths fill days, the third shortestDays.
    for (int32_t d = 1; d < count && d <= 7; ++d)
      (w < 2 ? calendar->days[w][d - 1] : calendar->shortestDays[d - 1]) = support::FromIcu(days[d]);
  }
  // This rule computes on the Gregorian calendar, whose two eras do not fit it, so its single era
  // is supplied here.
  if (kind.rule == CalendarRule::Korean) {
    calendar->eras.push_back(u"\uB2E8\uAE30");  // the Tangun era
  } else {
    int32_t count = 0;
    const icu::UnicodeString* eras = symbols.getEras(count);
    for (int32_t e = 0; e < count; ++e) calendar->eras.push_back(support::FromIcu(eras[e]));
  }
  calendar->name = DisplayKeyword(namesLocale, kind.nameType);
  calendar->hebrewNumerals = kind.id == CAL_HEBREW && data.language == "he";
  BuildCalendarPictures(data, calendar.get(), isDefault);
  return calendar;
}

}  // namespace

bool BuildCalendars(LocaleData* data) {
  const char* name = data->icuName.c_str();
  // The locale's calendars, the default first, as Windows calendars.
  std::vector<CALID> ids;
  UErrorCode status = U_ZERO_ERROR;
  // Asks for commonly used calendars only, in the locale's order of preference; the first one that
  // can be built becomes the default.
  std::unique_ptr<icu::StringEnumeration> preferred(
      icu::Calendar::getKeywordValuesForLocale("calendar", icu::Locale(name), true, status));
  if (preferred && U_SUCCESS(status)) {
    while (const char* type = preferred->next(nullptr, status)) {
      if (U_FAILURE(status)) break;
      CALID calendarId = IdOfIcuType(type);
      if (calendarId && std::find(ids.begin(), ids.end(), calendarId) == ids.end()) ids.push_back(calendarId);
    }
  }
  if (ids.empty()) ids.push_back(CAL_GREGORIAN);
  for (CALID calendarId : ids) {
    // empty() is read before the push, so isDefault stays true until one calendar is built: if the
    // first fails, the next takes its place.
    auto calendar = BuildCalendar(*data, *KindOf(calendarId), data->calendars.empty());
    if (calendar) data->calendars.push_back(std::move(calendar));
  }
  if (data->calendars.empty()) return false;
  // The raw pointers refer to objects that the vector's unique_ptrs own, so they hold even if the
  // vector reallocates, but not past the removal of a calendar.
  data->defaultCalendar = data->calendars[0].get();
  data->altCalendar = data->defaultCalendar;
  // The alternative is the first non-Gregorian calendar, else the default: Gregorian then Japanese
  // gives Japanese, while Thai then Gregorian gives Thai, the same as the default.
  for (const auto& calendar : data->calendars) {
    if (!IsGregorianId(calendar->id)) {
      data->altCalendar = calendar.get();
      break;
    }
  }
  data->optionalCalendar = data->calendars.size() > 1 ? data->calendars[1]->id : data->calendars[0]->id;
  return true;
}

// Builds a calendar by id whether or not the locale offers it, and the caller owns it. Null means
// an unknown id or no ICU symbols.
std::unique_ptr<Calendar> MakeCalendar(const LocaleData& data, CALID id) {
  const CalendarKind* kind = KindOf(id);
  if (!kind) return nullptr;
  return BuildCalendar(data, *kind, false);
}

CalendarDate SplitDate(const Calendar& calendar, int year, int month, int day) {
  CalendarDate date;
  const int64_t days = support::DaysFromCivil(year, month, day);
  date.dayOfWeek = support::DayOfWeek(days);
  // The Gregorian fields go in first and stand as the answer if an ICU step below fails. month
  // counts from 1, while monthName is an index from 0 into the names.
  date.year = year;
  date.month = month;
  date.monthName = month - 1;
  date.day = day;
  switch (calendar.rule) {
    case CalendarRule::Gregorian: date.era = calendar.eras.size() > 1 ? 1 : 0; break;
    case CalendarRule::Thai: date.year = year + 543; break;
    // Years count from 1912 as year 1 and run backwards before it: 2024 is year 113 of era 1, 1911
    // is year 1 of era 0.
    case CalendarRule::Taiwan:
      date.era = year >= 1912 ? 1 : 0;
      date.year = year >= 1912 ? year - 1911 : 1912 - year;
      break;
    case CalendarRule::Korean: date.year = year + 2333; break;
    case CalendarRule::Icu: {
      // ICU calendars keep state while computing, so each thread has its own.
      constinit thread_local support::PerThread<std::map<std::string, std::unique_ptr<icu::Calendar>>> t_Calendars;
      auto& slot = t_Calendars.Get()[calendar.icuType];
      if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        std::string keyed = "und@calendar=" + calendar.icuType;
        // ICU builds its GMT zone once behind atomics that ThreadSanitizer cannot see; taking it
        // under a static's guard orders that first build before every thread's copy.
        static const icu::TimeZone* const gmt = icu::TimeZone::getGMT();
        slot.reset(icu::Calendar::createInstance(gmt->clone(), icu::Locale(keyed.c_str()), status));
        if (U_FAILURE(status)) slot.reset();
      }
      if (!slot) break;
      UErrorCode status = U_ZERO_ERROR;
      // Noon GMT in milliseconds, well away from either midnight: day 1 gives (86400 + 43200) *
      // 1000 = 129600000.
      slot->setTime((static_cast<double>(days) * 86400.0 + 43200.0) * 1000.0, status);
      int era = slot->get(UCAL_ERA, status);
      int y = slot->get(UCAL_YEAR, status);
      int m = slot->get(UCAL_MONTH, status);
      int d = slot->get(UCAL_DATE, status);
      // ICU calls do nothing once status holds a failure, so one check covers all five, and no
      // field is overwritten before it.
      if (U_FAILURE(status)) break;
      date.era = era;
      date.year = y;
      date.day = d;
      date.monthName = m;
      date.month = m + 1;
      if (calendar.id == CAL_HEBREW) {
        // ICU numbers the Hebrew months as in a leap year; a common year skips Adar I.
        bool leap = ((7 * y + 1) % 19) < 7;
        // In the common year 5783 (remainder 12) index 6, Adar, becomes month 6. In the leap year
        // 5784 (remainder 0) it stays month 7 and takes the fourteenth name, if the list has one.
        if (!leap && m > 5) date.month = m;
        if (leap && m == 6 && calendar.monthCount > 13) date.monthName = 13;
      }
      break;
    }
  }
  return date;
}

}  // namespace nls
