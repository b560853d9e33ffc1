// The format pictures a locale offers, translated from its CLDR patterns.
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <memory>

#include "Icu.h"
#include "LocaleBuild.h"
#include "PictureTokens.h"

namespace nls {
namespace {

// The first insertion fixes a picture's place in the list, and later equal ones change nothing.
// Empty pictures are ignored, which lets callers pass on a string that PatternToPicture left
// unfilled.
void AddUnique(std::vector<std::u16string>* list, const std::u16string& picture) {
  if (picture.empty()) return;
  if (std::find(list->begin(), list->end(), picture) == list->end()) list->push_back(picture);
}

// A pattern with a field that pictures cannot express adds nothing, and neither does the empty
// pattern that a failed lookup yields, because PatternToPicture returns false for both.
void AddPattern(std::vector<std::u16string>* list, const icu::UnicodeString& pattern) {
  std::u16string picture;
  if (PatternToPicture(support::FromIcu(pattern), &picture)) AddUnique(list, picture);
}

// The time style counts only when the date style is kNone, so callers pass kNone for the one they
// do not want. The result is empty when ICU gives no formatter or one that is not a
// SimpleDateFormat.
icu::UnicodeString StylePattern(const icu::Locale& locale, icu::DateFormat::EStyle date, icu::DateFormat::EStyle time) {
  std::unique_ptr<icu::DateFormat> format(date != icu::DateFormat::kNone
                                              ? icu::DateFormat::createDateInstance(date, locale)
                                              : icu::DateFormat::createTimeInstance(time, locale));
  icu::UnicodeString pattern;
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get())) simple->toPattern(pattern);
  return pattern;
}

// Pictures made by PatternToPicture write numeric months as M or MM, so three in a row mean a
// month name.
bool HasMonthName(const std::u16string& picture) { return picture.find(u"MMM") != std::u16string::npos; }

// The picture with a two-digit year ("yy" outside quotes) widened to four digits.
std::u16string WidenYear(const std::u16string& picture) {
  std::u16string out;
  // Walking by tokens leaves quoted text as it is. "dd/MM/yy" becomes "dd/MM/yyyy", while a
  // picture whose year already has four digits comes back unchanged.
  support::ForEachPictureToken(picture.data(), picture.size(), support::PictureFields::Date,
                               [&](const support::PictureToken& token) {
                                 if (token.letter == u'y' && token.end - token.begin == 2)
                                   out += u"yyyy";
                                 else
                                   out.append(picture, token.begin, token.end - token.begin);
                               });
  return out;
}

}  // namespace

void BuildCalendarPictures(const LocaleData& data, Calendar* calendar, bool isDefault) {
  using icu::DateFormat;
  std::string name = data.icuName;
  bool korean = calendar->rule == CalendarRule::Korean;
  // The keyword makes ICU answer with the patterns of this calendar instead of the locale's usual
  // one; the Korean calendar goes without it and is handled apart below.
  if (!korean) name += "@calendar=" + calendar->icuType;
  icu::Locale locale(name.c_str());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  // Each request has its own status, so one failed skeleton does not stop the following ones.
  // Failure gives an empty pattern, which AddPattern drops.
  auto best = [&](const char16_t* skeleton) {
    UErrorCode s = U_ZERO_ERROR;
    icu::UnicodeString pattern =
        generator ? generator->getBestPattern(icu::UnicodeString(skeleton), s) : icu::UnicodeString();
    return U_SUCCESS(s) ? pattern : icu::UnicodeString();
  };
  if (korean) {
    // ICU's Korean calendar is lunisolar; the Tangun calendar writes Gregorian dates with
    // an era year, so its pictures are the Gregorian ones with the era.
    AddPattern(&calendar->shortDates, best(u"GyMd"));
    AddPattern(&calendar->longDates, best(u"GyMMMMEEEEd"));
    AddPattern(&calendar->longDates, best(u"GyMMMMd"));
    AddPattern(&calendar->yearMonths, best(u"GyMMMM"));
    return;
  }
  std::u16string medium;
  // The results of both translations can be ignored: on failure the strings stay empty, and
  // AddUnique skips them.
  PatternToPicture(support::FromIcu(StylePattern(locale, DateFormat::kMedium, DateFormat::kNone)), &medium);
  std::u16string shortPicture;
  PatternToPicture(support::FromIcu(StylePattern(locale, DateFormat::kShort, DateFormat::kNone)), &shortPicture);
  if (isDefault) {
    // Windows' default short date writes the year in four digits where CLDR's has two; the
    // two-digit form follows it (a locale Windows records puts its own default first).
    AddUnique(&calendar->shortDates, WidenYear(shortPicture));
  }
  // For "M/d/yy" the list now starts with "M/d/yyyy", "M/d/yy". Where the short picture already
  // had a four-digit year, the widened one equals it and this adds nothing.
  AddUnique(&calendar->shortDates, shortPicture);
  if (isDefault) {
    AddPattern(&calendar->shortDates, best(u"yMd"));
    AddPattern(&calendar->shortDates, best(u"yyyyMMdd"));
    AddPattern(&calendar->shortDates, best(u"yyMMdd"));
  } else {
    // The G in the skeleton asks for the era, which becomes "gg" in the picture. Calendars other
    // than the default get it here and in their long dates.
    AddPattern(&calendar->shortDates, best(u"GyMd"));
  }
  // The medium style goes into exactly one list, by how it writes the month: "dd.MM.yyyy" counts
  // as a short date, "MMM d, yyyy" as a long one further down.
  if (!HasMonthName(medium)) AddUnique(&calendar->shortDates, medium);
  AddPattern(&calendar->longDates, StylePattern(locale, DateFormat::kFull, DateFormat::kNone));
  AddPattern(&calendar->longDates, StylePattern(locale, DateFormat::kLong, DateFormat::kNone));
  if (isDefault) {
    AddPattern(&calendar->longDates, best(u"yMMMMEEEEd"));
    AddPattern(&calendar->longDates, best(u"yMMMMd"));
  } else {
    AddPattern(&calendar->longDates, best(u"GyMMMMEEEEd"));
    AddPattern(&calendar->longDates, best(u"GyMMMMd"));
  }
  if (HasMonthName(medium)) AddUnique(&calendar->longDates, medium);
  if (isDefault) AddPattern(&calendar->longDates, best(u"yMMMd"));
  if (isDefault) {
    AddPattern(&calendar->yearMonths, best(u"yMMMM"));
    AddPattern(&calendar->yearMonths, best(u"yMMM"));
    AddPattern(&calendar->yearMonths, best(u"yM"));
  } else {
    AddPattern(&calendar->yearMonths, best(u"GyMMMM"));
    AddPattern(&calendar->yearMonths, best(u"yMMMM"));
  }
}

// Both calendar pointers must be set and their lists already filled by BuildCalendarPictures,
// since this only copies and merges them. False means that the locale has no short date, no long
// date or no time picture; the other lists have fallbacks.
bool BuildPictureLists(LocaleData* data) {
  // Lists: the default calendar's pictures, then those of the calendar that
  // DATE_USE_ALT_CALENDAR renders in, where that is another one.
  const Calendar& main = *data->defaultCalendar;
  data->shortDates = main.shortDates;
  data->longDates = main.longDates;
  data->yearMonths = main.yearMonths;
  const Calendar& alt = *data->altCalendar;
  data->altShortDates = alt.shortDates;
  data->altLongDates = alt.longDates;
  data->altYearMonths = alt.yearMonths;
  // The addresses are compared, as both pointers may name the same calendar. The alternative
  // calendar's pictures go behind the default's, so the default's first picture stays first.
  if (&alt != &main) {
    for (const auto& p : alt.shortDates) AddUnique(&data->shortDates, p);
    for (const auto& p : alt.longDates) AddUnique(&data->longDates, p);
    for (const auto& p : alt.yearMonths) AddUnique(&data->yearMonths, p);
  }

  icu::Locale locale(data->icuName.c_str());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  auto best = [&](const char16_t* skeleton) {
    UErrorCode s = U_ZERO_ERROR;
    return generator ? generator->getBestPattern(icu::UnicodeString(skeleton), s) : icu::UnicodeString();
  };
  AddPattern(&data->monthDays, best(u"MMMMd"));
  AddPattern(&data->monthDays, best(u"MMMd"));
  // The locale's own medium style leads, then the 12-hour and 24-hour forms with seconds, then
  // those without. AddUnique removes the repeats.
  AddPattern(&data->times, StylePattern(locale, icu::DateFormat::kNone, icu::DateFormat::kMedium));
  for (const char16_t* skeleton : {u"hms", u"Hms", u"hm", u"Hm"}) AddPattern(&data->times, best(skeleton));
  AddPattern(&data->shortTimes, StylePattern(locale, icu::DateFormat::kNone, icu::DateFormat::kShort));
  for (const char16_t* skeleton : {u"hm", u"Hm"}) AddPattern(&data->shortTimes, best(skeleton));
  // This test must come before the fallbacks: it guarantees that times[0] exists when the short
  // times borrow it below.
  if (data->shortDates.empty() || data->longDates.empty() || data->times.empty()) return false;
  if (data->yearMonths.empty()) data->yearMonths.push_back(u"MMMM yyyy");
  if (data->monthDays.empty()) data->monthDays.push_back(u"MMMM d");
  if (data->shortTimes.empty()) data->shortTimes.push_back(data->times[0]);
  return true;
}

}  // namespace nls
