// Enumerations of a locale's date and time pictures and of its calendars' information.
#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "Guard.h"
#include "IntegerText.h"
#include "LocaleData.h"
#include "Output.h"

namespace {

// An item in the form's text: UTF-16 as it is, narrow in the locale's code page (or the
// system's with LOCALE_USE_CP_ACP); false for an item the code page cannot carry.
bool ItemText(const std::u16string& item, const nls::LocaleData&, DWORD, std::u16string* text) {
  *text = item;  // the callback may write into its text
  return true;
}

bool ItemText(const std::u16string& item, const nls::LocaleData& data, DWORD flags, std::string* text) {
  UINT codePage = nls::NarrowCodePage(data, flags);
  text->clear();
  if (item.empty()) return true;
  INT bytes =
      WideCharToMultiByte(codePage, 0, item.data(), static_cast<INT>(item.size()), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  text->resize(static_cast<size_t>(bytes));
  WideCharToMultiByte(codePage, 0, item.data(), static_cast<INT>(item.size()), text->data(), bytes, nullptr, nullptr);
  return true;
}

// Hands each item to the callback in the form's text until it asks to stop.
template <class Char>
struct Delivery {
  BOOL (*callback)(Char*);
  const nls::LocaleData& data;
  DWORD flags;
  bool operator()(const std::u16string& item) const {
    std::basic_string<Char> text;
    if (!ItemText(item, data, flags, &text)) return true;  // left out
    return callback(text.data()) != FALSE;
  }
};

// The date pictures a set of flags asks for, with the calendar of each.
bool DateList(const nls::LocaleData& data, DWORD flags, const std::vector<std::u16string>** list,
              const nls::Calendar** calendar) {
  DWORD style = flags & ~(DATE_USE_ALT_CALENDAR | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP);
  if (style != DATE_SHORTDATE && style != DATE_LONGDATE && style != DATE_YEARMONTH) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  // With the flag, only the pictures of the alternative calendar, where there is one.
  const bool alt = (flags & DATE_USE_ALT_CALENDAR) && data.altCalendar != data.defaultCalendar;
  if (style == DATE_SHORTDATE)
    *list = alt ? &data.altShortDates : &data.shortDates;
  else if (style == DATE_LONGDATE)
    *list = alt ? &data.altLongDates : &data.longDates;
  else
    *list = alt ? &data.altYearMonths : &data.yearMonths;
  *calendar = alt ? data.altCalendar : data.defaultCalendar;
  return true;
}

// The calendar a picture of the locale's own list belongs to: the default calendar's, or
// the alternative calendar's that follow them.
CALID PictureCalendar(const nls::LocaleData& data, const nls::Calendar& listed, const std::u16string& picture) {
  if (&listed != data.defaultCalendar) return listed.id;
  const auto& own = listed.shortDates;
  const auto& longs = listed.longDates;
  const auto& months = listed.yearMonths;
  for (const auto* list : {&own, &longs, &months})
    if (std::find(list->begin(), list->end(), picture) != list->end()) return listed.id;
  return data.altCalendar->id;
}

// Sink: bool(const std::u16string& picture, CALID calendar), false to stop.
template <class Char, class Sink>
BOOL EnumDates(bool hasCallback, LCID locale, DWORD flags, Sink sink) {
  if (!hasCallback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const nls::LocaleData* data = nls::FindLocaleData(locale);
  if (!data) return FALSE;
  const std::vector<std::u16string>* list = nullptr;
  const nls::Calendar* calendar = nullptr;
  if (!DateList(*data, flags, &list, &calendar)) return FALSE;
  for (const auto& picture : *list)
    if (!sink(*data, picture, PictureCalendar(*data, *calendar, picture))) break;
  return TRUE;
}

template <class Char>
BOOL EnumDates(BOOL (*callback)(Char*), LCID locale, DWORD flags) {
  return EnumDates<Char>(callback != nullptr, locale, flags,
                         [&](const nls::LocaleData& data, const std::u16string& picture, CALID) {
                           return Delivery<Char>{callback, data, flags}(picture);
                         });
}

template <class Char>
BOOL EnumDatesEx(BOOL (*callback)(Char*, CALID), LCID locale, DWORD flags) {
  return EnumDates<Char>(callback != nullptr, locale, flags,
                         [&](const nls::LocaleData& data, const std::u16string& picture, CALID calendar) {
                           std::basic_string<Char> text;
                           if (!ItemText(picture, data, flags, &text)) return true;
                           return callback(text.data(), calendar) != FALSE;
                         });
}

// Sink: bool(const std::u16string& picture), false to stop.
template <class Char, class Sink>
BOOL EnumTimes(bool hasCallback, LCID locale, DWORD flags, Sink sink) {
  // The short time pictures are offered by the wide form alone, as on Windows; the flags are
  // judged before the callback there.
  if (std::is_same_v<Char, char> && (flags & TIME_NOSECONDS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  if (!hasCallback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const nls::LocaleData* data = nls::FindLocaleData(locale);
  if (!data) return FALSE;
  DWORD style = flags & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP);
  if (style != 0 && style != TIME_NOSECONDS) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  for (const auto& picture : style == TIME_NOSECONDS ? data->shortTimes : data->times)
    if (!sink(*data, picture)) break;
  return TRUE;
}

template <class Char>
BOOL EnumTimes(BOOL (*callback)(Char*), LCID locale, DWORD flags) {
  return EnumTimes<Char>(callback != nullptr, locale, flags,
                         [&](const nls::LocaleData& data, const std::u16string& picture) {
                           return Delivery<Char>{callback, data, flags}(picture);
                         });
}

BOOL EnumTimesEx(TIMEFMT_ENUMPROCEX callback, LPCWSTR localeName, DWORD flags, LPARAM parameter) {
  LCID locale = LOCALE_USER_DEFAULT;
  if (localeName && !(locale = LocaleNameToLCID(localeName, LOCALE_ALLOW_NEUTRAL_NAMES))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return EnumTimes<WCHAR>(callback != nullptr, locale, flags,
                          [&](const nls::LocaleData&, const std::u16string& picture) {
                            std::u16string text = picture;
                            return callback(text.data(), parameter) != FALSE;
                          });
}

// The items of one information type of a calendar; false for a type not offered.
bool CalendarItems(const nls::LocaleData& data, const nls::Calendar& calendar, CALTYPE type,
                   std::vector<std::u16string>* items) {
  switch (type) {
    case CAL_ICALINTVALUE: items->push_back(support::DecimalText(calendar.id)); return true;
    case CAL_SCALNAME: items->push_back(calendar.name); return true;
    case CAL_SERASTRING:
      // The most recent eras first; a calendar with a long history lists its modern ones.
      for (size_t i = calendar.eras.size(), n = 0; i > 0 && n < 5; --i, ++n) items->push_back(calendar.eras[i - 1]);
      return true;
    case CAL_SSHORTDATE: *items = calendar.shortDates; return true;
    case CAL_SLONGDATE: *items = calendar.longDates; return true;
    case CAL_SYEARMONTH: *items = calendar.yearMonths; return true;
    default: break;
  }
  if (type >= CAL_SDAYNAME1 && type <= CAL_SDAYNAME7) {
    items->push_back(calendar.days[0][(type - CAL_SDAYNAME1 + 1) % 7]);
    return true;
  }
  if (type >= CAL_SABBREVDAYNAME1 && type <= CAL_SABBREVDAYNAME7) {
    items->push_back(calendar.days[1][(type - CAL_SABBREVDAYNAME1 + 1) % 7]);
    return true;
  }
  if (type >= CAL_SMONTHNAME1 && type <= CAL_SMONTHNAME13) {
    int m = static_cast<int>(type - CAL_SMONTHNAME1);
    items->push_back(m < calendar.monthCount && m < 13 ? calendar.months[1][0][m] : u"");
    return true;
  }
  if (type >= CAL_SABBREVMONTHNAME1 && type <= CAL_SABBREVMONTHNAME13) {
    int m = static_cast<int>(type - CAL_SABBREVMONTHNAME1);
    items->push_back(m < calendar.monthCount && m < 13 ? calendar.months[1][1][m] : u"");
    return true;
  }
  return false;
}

template <class Char>
BOOL EnumCalendars(BOOL (*callback)(Char*), LCID locale, CALID calendarId, CALTYPE type) {
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const nls::LocaleData* data = nls::FindLocaleData(locale);
  if (!data) return FALSE;
  CALTYPE base = type & ~(CAL_NOUSEROVERRIDE | CAL_USE_CP_ACP | CAL_RETURN_NUMBER);
  // Asked for numbers, the identifiers are still delivered as text: a callback takes text.
  if ((type & CAL_RETURN_NUMBER) && base != CAL_ICALINTVALUE) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  // The calendars asked for: the locale's own, or one by identifier (built for the call
  // when the locale does not list it).
  std::vector<const nls::Calendar*> calendars;
  std::unique_ptr<nls::Calendar> extra;
  if (calendarId == ENUM_ALL_CALENDARS) {
    for (const auto& calendar : data->calendars) calendars.push_back(calendar.get());
  } else {
    for (const auto& calendar : data->calendars)
      if (calendar->id == calendarId) calendars.push_back(calendar.get());
    if (calendars.empty()) {
      extra = nls::MakeCalendar(*data, calendarId);
      if (!extra) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      calendars.push_back(extra.get());
    }
  }
  Delivery<Char> deliver{callback, *data, type};
  for (const nls::Calendar* calendar : calendars) {
    std::vector<std::u16string> items;
    if (!CalendarItems(*data, *calendar, base, &items)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return FALSE;
    }
    for (const auto& item : items)
      if (!deliver(item)) return TRUE;
  }
  return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI EnumDateFormatsA(DATEFMT_ENUMPROCA callback, LCID locale, DWORD flags) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return EnumDates<char>(callback, locale, flags); });
}

BOOL WINAPI EnumDateFormatsW(DATEFMT_ENUMPROCW callback, LCID locale, DWORD flags) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return EnumDates<WCHAR>(callback, locale, flags); });
}

BOOL WINAPI EnumTimeFormatsA(TIMEFMT_ENUMPROCA callback, LCID locale, DWORD flags) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return EnumTimes<char>(callback, locale, flags); });
}

BOOL WINAPI EnumTimeFormatsW(TIMEFMT_ENUMPROCW callback, LCID locale, DWORD flags) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return EnumTimes<WCHAR>(callback, locale, flags); });
}

BOOL WINAPI EnumDateFormatsExA(DATEFMT_ENUMPROCEXA callback, LCID locale, DWORD flags) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return EnumDatesEx<char>(callback, locale, flags); });
}

BOOL WINAPI EnumDateFormatsExW(DATEFMT_ENUMPROCEXW callback, LCID locale, DWORD flags) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return EnumDatesEx<WCHAR>(callback, locale, flags); });
}

BOOL WINAPI EnumTimeFormatsEx(TIMEFMT_ENUMPROCEX callback, LPCWSTR localeName, DWORD flags, LPARAM parameter) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return EnumTimesEx(callback, localeName, flags, parameter); });
}

BOOL WINAPI EnumCalendarInfoA(CALINFO_ENUMPROCA callback, LCID locale, CALID calendar, CALTYPE type) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return EnumCalendars<char>(callback, locale, calendar, type); });
}

BOOL WINAPI EnumCalendarInfoW(CALINFO_ENUMPROCW callback, LCID locale, CALID calendar, CALTYPE type) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return EnumCalendars<WCHAR>(callback, locale, calendar, type); });
}

}  // extern "C"
