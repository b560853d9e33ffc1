// Windows' recorded facts over ICU's: a recorded locale answers with what Windows 10 says,
// and ICU keeps what the recording lacks (genitive forms, alternative pictures, calendars).
#include <algorithm>
#include <string>
#include <vector>

#include "LocaleBuild.h"
#include "PictureTokens.h"
#include "RecordedLocales.h"

namespace nls {
namespace {

bool Recorded(const LocaleData& data, int slot, std::u16string* text) {
  std::u16string_view view;
  if (!data.recorded || !RecordedText(*data.recorded, slot, &view)) return false;
  text->assign(view);
  return true;
}

// Whether a picture writes the time marker (tt outside quotes).
bool HasMarker(const std::u16string& picture) {
  bool found = false;
  support::ForEachPictureToken(picture.data(), picture.size(), support::PictureFields::Time,
                               [&](const support::PictureToken& token) { found |= token.letter == u't'; });
  return found;
}

// Whether a picture writes a 12-hour clock (h outside quotes).
bool HasTwelveHours(const std::u16string& picture) {
  bool found = false;
  support::ForEachPictureToken(picture.data(), picture.size(), support::PictureFields::Time,
                               [&](const support::PictureToken& token) { found |= token.letter == u'h'; });
  return found;
}

// The list as Windows offers it: its default first, each picture once, and where the locale's
// designators are empty no alternative with a marker or a 12-hour clock, which would read
// the same in the morning and the evening. A locale ICU holds no data of has only ICU's
// fallback pictures, another locale's: it offers its default alone.
void Shape(std::vector<std::u16string>* list, const std::u16string* first, bool noMarkers, bool time, bool own) {
  std::vector<std::u16string> shaped;
  if (first) shaped.push_back(*first);
  if (first && !own) {
    list->swap(shaped);
    return;
  }
  for (const std::u16string& picture : *list) {
    if (std::find(shaped.begin(), shaped.end(), picture) != shaped.end()) continue;
    if (noMarkers && time && (HasMarker(picture) || HasTwelveHours(picture))) continue;
    if (noMarkers && !time && HasMarker(picture)) continue;
    shaped.push_back(picture);
  }
  list->swap(shaped);
}

// The default calendar's names where it counts months as the Gregorian calendar does (the
// recording holds the names of Windows' default calendar, which then is such a calendar).
void ApplyCalendarNames(const LocaleData& data, Calendar* calendar) {
  if (calendar->rule == CalendarRule::Icu || calendar->monthCount != 12) return;
  std::u16string text;
  for (int i = 0; i < 7; ++i) {
    const int day = (i + 1) % 7;  // the recording counts from Monday
    if (Recorded(data, kSlotDayName1 + i, &text)) calendar->days[0][day] = text;
    if (Recorded(data, kSlotAbbrevDayName1 + i, &text)) calendar->days[1][day] = text;
    if (Recorded(data, kSlotShortestDayName1 + i, &text)) calendar->shortestDays[day] = text;
  }
  // ICU's format forms are the genitive ones where its wide forms differ from the
  // stand-alone ones; elsewhere they differ in punctuation at most ("Sept." beside "Sep"),
  // and Windows' genitive is its nominative.
  bool declines = false;
  for (int m = 0; m < 12; ++m) declines |= calendar->months[0][0][m] != calendar->months[1][0][m];
  for (int w = 0; w < 2; ++w) {
    for (int m = 0; m < 12; ++m) {
      if (!Recorded(data, (w == 0 ? kSlotMonthName1 : kSlotAbbrevMonthName1) + m, &text)) continue;
      const bool ownGenitive = declines && calendar->months[0][w][m] != calendar->months[1][w][m];
      calendar->months[1][w][m] = text;
      if (!ownGenitive) calendar->months[0][w][m] = text;
    }
  }
}

}  // namespace

void ApplyRecordedNames(LocaleData* data) {
  if (!data->recorded) return;
  std::u16string am, pm;
  if (Recorded(*data, kSlotAm, &am) && Recorded(*data, kSlotPm, &pm)) {
    data->am = am;
    data->pm = pm;
  }
  if (!data->calendars.empty()) ApplyCalendarNames(*data, data->calendars[0].get());
}

void ApplyRecordedPictures(LocaleData* data) {
  const bool noMarkers = data->am.empty() && data->pm.empty();
  std::u16string text;
  auto shape = [&](std::vector<std::u16string>* list, int slot, bool time) {
    const bool recorded = Recorded(*data, slot, &text);
    Shape(list, recorded ? &text : nullptr, noMarkers, time, data->icuData);
  };
  shape(&data->shortDates, kSlotShortDate, false);
  shape(&data->longDates, kSlotLongDate, false);
  shape(&data->yearMonths, kSlotYearMonth, false);
  shape(&data->monthDays, kSlotMonthDay, false);
  shape(&data->times, kSlotTimeFormat, true);
  shape(&data->shortTimes, kSlotShortTime, true);
  // The default calendar's own lists begin as the locale's do.
  if (!data->calendars.empty() && data->calendars[0].get() == data->defaultCalendar) {
    Calendar* calendar = data->calendars[0].get();
    shape(&calendar->shortDates, kSlotShortDate, false);
    shape(&calendar->longDates, kSlotLongDate, false);
    shape(&calendar->yearMonths, kSlotYearMonth, false);
    if (data->altCalendar == data->defaultCalendar) {
      data->altShortDates = calendar->shortDates;
      data->altLongDates = calendar->longDates;
      data->altYearMonths = calendar->yearMonths;
    }
  }
}

void ApplyRecordedFacts(LocaleData* data) {
  auto& info = data->info;
  // The shortest day names: Windows' where recorded, else ICU's short forms.
  for (int i = 0; i < 7; ++i) info[LOCALE_SSHORTESTDAYNAME1 + i] = data->defaultCalendar->shortestDays[(i + 1) % 7];
  if (!data->recorded) return;
  int slot = 0;
  std::u16string text;
  for (const RecordedField& field : kRecordedFields) {
    for (int k = 0; k < field.count; ++k, ++slot)
      if (Recorded(*data, slot, &text)) info[field.firstType + k] = text;
  }
}

}  // namespace nls
