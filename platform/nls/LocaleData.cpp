/*
 * Resolves Windows locale identifiers to ICU locale names and builds, on first request, one
 * LocaleData record per locale with its calendars, date and time pictures, and the strings
 * answered for LOCALE_ constants. FindLocaleData resolves the identifier, looks in the shared map
 * and otherwise runs BuildLocaleData, which fixes the identity first, then the calendars, then the
 * picture lists, and last the facts read from them. Two maps under their own shared mutexes hold
 * resolved names and finished records; entries are added but not replaced or removed, so returned
 * pointers stay valid. SplitDate works on a finished Calendar and turns a Gregorian date into that
 * calendar's era, year, month and day.
 */
#include "LocaleData.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>
#include <unicode/numsys.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>

namespace nls {
namespace {

// The length is passed because the buffer of a UnicodeString need not end in a zero.
std::u16string U16(const icu::UnicodeString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// Widens byte by byte, so the input has to be plain ASCII, as subtags, ISO codes and printed
// numbers are.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string Number(long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", value);
  return Ascii(text);
}

// Runs one of ICU's uloc_get functions on a locale name: sr_Cyrl_RS with uloc_getScript gives
// Cyrl, de_DE gives an empty string. Failure and a missing subtag look the same to the caller.
std::string Subtag(const char* name, int32_t (*get)(const char*, char*, int32_t, UErrorCode*)) {
  char buffer[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = get(name, buffer, sizeof buffer, &status);
  if (U_FAILURE(status) || length <= 0) return {};
  // A result that exactly fills the buffer is a warning in ICU, not a failure, so the length is
  // capped one short of the buffer.
  return std::string(buffer, static_cast<size_t>(std::min<int32_t>(length, sizeof buffer - 1)));
}

// Languages (and full names) for which ICU holds data.
const std::set<std::string>& AvailableNames() {
  // Initialized once, even when threads race to it, and then constant, so readers take no lock.
  static const std::set<std::string> names = [] {
    std::set<std::string> result;
    int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
      const char* name = uloc_getAvailable(i);
      result.insert(name);
      // The bare language goes in as well, so that ResolveUncached can accept a region without
      // data of its own as long as ICU knows the language.
      result.insert(Subtag(name, uloc_getLanguage));
    }
    return result;
  }();
  return names;
}

// ---------------------------------------------------------------------------------------
// Locale identifiers.

std::shared_mutex g_ResolveLock;
// Keyed by the 16-bit identifier left once sort bits are dropped and default identifiers replaced.
// Failures are kept too, so that a bad identifier is worked out once and then refused from the
// map.
std::unordered_map<LCID, std::string> g_Resolved;  // "" for identifiers without a locale

// Asks ICU for the name of an identifier and then checks the answer, because ICU falls back to a
// near match where it has no exact one. Returns the name without keywords, or an empty string when
// the identifier names no locale.
std::string ResolveUncached(LCID id) {
  char buffer[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uloc_getLocaleForLCID(id, buffer, sizeof buffer, &status);
  // Warnings are refused along with errors: any status but U_ZERO_ERROR means the name can't be
  // relied on to be whole and exact.
  if (status != U_ZERO_ERROR || length <= 0 || length >= static_cast<int32_t>(sizeof buffer)) return {};
  std::string name(buffer, static_cast<size_t>(length));
  if (name == "root") return {};
  std::string region = Subtag(name.c_str(), uloc_getCountry);
  // ICU answers an unknown sublanguage with the bare language; such an identifier names no
  // locale unless it is the language's neutral one.
  unsigned sub = (id >> 10) & 0x3F;
  // Looking the name up in reverse tells the two cases apart: a bare language is accepted for a
  // nonzero sublanguage only if ICU maps that name back to this very identifier.
  if (region.empty() && sub != 0 && uloc_getLCID(name.c_str()) != id) return {};
  // The same answer comes where the language's own entry has a region: every sublanguage
  // of the invariant language reads as en_US_POSIX, every one of 0x8C as fa_AF.
  if (sub != 0 && uloc_getLCID(name.c_str()) != id) {
    // Compares the answer with that for the primary language alone, the low ten bits. For 0x047F
    // these are 0x007F; both read as en_US_POSIX, so the sublanguage added nothing and the
    // identifier is refused.
    char language[ULOC_FULLNAME_CAPACITY];
    status = U_ZERO_ERROR;
    int32_t n = uloc_getLocaleForLCID(id & 0x3FF, language, sizeof language, &status);
    if (U_SUCCESS(status) && n > 0 && n < static_cast<int32_t>(sizeof language) && name == language) return {};
  }
  // Keywords are dropped here, which lets later code append its own "@calendar=" or "@numbers=" to
  // the name.
  std::string base = Subtag(name.c_str(), uloc_getBaseName);
  const auto& available = AvailableNames();
  if (!available.count(base) && !available.count(Subtag(base.c_str(), uloc_getLanguage))) return {};
  return base;
}

// Derives the user's locale from ICU's process default. Whatever can't be turned into a usable
// identifier ends as 0x0409, so the result is never zero.
LCID ComputeUserDefault() {
  std::string base = Subtag(uloc_getDefault(), uloc_getBaseName);
  // These names stand for a plain C or POSIX environment in which no language was chosen.
  if (base.empty() || base == "en_US_POSIX" || base == "root" || base == "c" || base == "posix") return 0x0409;
  std::string name;
  LCID id = uloc_getLCID(base.c_str());
  // A name ICU has no identifier for may still have one in its likely form.
  if (id == 0 || (id & 0xFC00) == 0) id = LikelyLocale(base.c_str());
  LCID resolved = 0;
  // Zero has to be turned away before the call: ResolveLocale answers it by asking
  // UserDefaultLocale, whose static is still being initialized while this function runs.
  if (id == 0 || id == LOCALE_INVARIANT || !ResolveLocale(id, &resolved, &name)) return 0x0409;
  return id & 0xFFFF;
}

// ---------------------------------------------------------------------------------------
// Calendars.

struct CalendarKind {
  CALID id;
  const char* icuType;   // the ICU calendar that computes dates (and gives the names)
  const char* nameType;  // the ICU calendar keyword whose display name names it
  // Selects the arithmetic in SplitDate: ICU computes the fields for Icu, while the other rules
  // adjust the Gregorian year or era directly.
  CalendarRule rule;
  const char* language = nullptr;  // the variants whose names are always in one language
};

// Searched by id, so the order of rows carries no meaning. CAL_KOREA shows why two ICU types are
// kept: its month and day names come from the Gregorian calendar, its display name from dangi.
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
    {CAL_UMALQURA, "islamic-umalqura", "islamic-umalqura", CalendarRule::Icu},
};

// Gives nullptr for an id without a row. BuildLocaleData dereferences the result unchecked, which
// holds because each nonzero id from IdOfIcuType has a row; an id added there needs one here too.
const CalendarKind* KindOf(CALID id) {
  for (const auto& kind : kCalendars)
    if (kind.id == id) return &kind;
  return nullptr;
}

// The Windows calendar that stands for an ICU calendar keyword; 0 for calendars the
// platform does not offer (Chinese, Persian, Indian, ...).
CALID IdOfIcuType(const std::string& type) {
  if (type == "gregorian") return CAL_GREGORIAN;
  if (type == "japanese") return CAL_JAPAN;
  if (type == "roc") return CAL_TAIWAN;
  if (type == "dangi") return CAL_KOREA;
  // Several ICU keywords share one Windows calendar, so a locale's preference list can yield the
  // same id twice; BuildLocaleData drops the repeats.
  if (type == "islamic" || type == "islamic-civil" || type == "islamic-tbla" || type == "islamic-rgsa")
    return CAL_HIJRI;
  if (type == "buddhist") return CAL_THAI;
  if (type == "hebrew") return CAL_HEBREW;
  if (type == "islamic-umalqura") return CAL_UMALQURA;
  return 0;
}

// The ids 9 to 12 are the French, Arabic and transliterated Gregorian variants. BuildLocaleData
// uses this test to find the first calendar that is not Gregorian.
bool IsGregorianId(CALID id) { return id == CAL_GREGORIAN || id == CAL_GREGORIAN_US || (id >= 9 && id <= 12); }

// Appends while keeping first-come order, which matters because entry 0 of a list later serves as
// the locale's default picture.
void AddUnique(std::vector<std::u16string>* list, const std::u16string& picture) {
  if (picture.empty()) return;
  if (std::find(list->begin(), list->end(), picture) == list->end()) list->push_back(picture);
}

// A pattern that PatternToPicture refuses is left out without an error, so a list may end up
// shorter than the number of calls, or empty.
void AddPattern(std::vector<std::u16string>* list, const icu::UnicodeString& pattern) {
  std::u16string picture;
  if (PatternToPicture(U16(pattern), &picture)) AddUnique(list, picture);
}

// Gives the pattern behind one of ICU's preset styles. Callers pass kNone for either the date or
// the time; when a date style is given, the time style is not looked at.
icu::UnicodeString StylePattern(const icu::Locale& locale, icu::DateFormat::EStyle date, icu::DateFormat::EStyle time) {
  std::unique_ptr<icu::DateFormat> format(date != icu::DateFormat::kNone
                                              ? icu::DateFormat::createDateInstance(date, locale)
                                              : icu::DateFormat::createTimeInstance(time, locale));
  icu::UnicodeString pattern;
  // The cast of a null or non-simple format gives null, so the pattern simply stays empty.
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get())) simple->toPattern(pattern);
  return pattern;
}

// Matches MMM as well as MMMM. It decides whether a medium date is filed with the long dates or
// with the short ones.
bool HasMonthName(const std::u16string& picture) { return picture.find(u"MMM") != std::u16string::npos; }

// The pictures of one calendar, from its CLDR patterns. The default calendar gives the
// locale's own lists; another calendar gives its era forms.
void BuildPictures(const LocaleData& data, Calendar* calendar, bool isDefault) {
  using icu::DateFormat;
  std::string name = data.icuName;
  bool korean = calendar->rule == CalendarRule::Korean;
  // The keyword makes ICU answer with this calendar's patterns instead of those of the locale's
  // default calendar, as in th_TH@calendar=buddhist.
  if (!korean) name += "@calendar=" + calendar->icuType;
  icu::Locale locale(name.c_str());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  // Turns a skeleton, which names the wanted fields, into the locale's own arrangement of them.
  // Without a generator, or on an error, the pattern is empty.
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
  // Held back until its list is known: English writes the medium date with a month name (MMM d,
  // y), which belongs to the long dates, German with digits (dd.MM.y), which belongs to the short
  // ones.
  std::u16string medium;
  PatternToPicture(U16(StylePattern(locale, DateFormat::kMedium, DateFormat::kNone)), &medium);
  // The preset style has to come first, since FillPictureInfo takes entry 0 as the default short
  // date; the skeleton forms after it are alternatives.
  AddPattern(&calendar->shortDates, StylePattern(locale, DateFormat::kShort, DateFormat::kNone));
  if (isDefault) {
    AddPattern(&calendar->shortDates, best(u"yMd"));
    AddPattern(&calendar->shortDates, best(u"yyyyMMdd"));
    AddPattern(&calendar->shortDates, best(u"yyMMdd"));
  } else {
    AddPattern(&calendar->shortDates, best(u"GyMd"));
  }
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
  // Often equal to the medium picture just added, in which case AddUnique drops it.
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

// Gives the name of a calendar type as written in displayLocale, by asking for the value of a
// keyword on an otherwise undetermined locale such as und@calendar=roc. Failure gives an empty
// string.
std::u16string DisplayKeyword(const std::string& displayLocale, const char* type) {
  std::string keyed = "und@calendar=";
  keyed += type;
  UChar buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uloc_getDisplayKeywordValue(keyed.c_str(), "calendar", displayLocale.c_str(), buffer, 128, &status);
  if (U_FAILURE(status) || length <= 0) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(std::min(length, 127)));
}

// Fills one calendar with names, eras and pictures; nullptr when ICU has no symbols for it. With
// isDefault the pictures are the locale's ordinary ones, otherwise those that show the era.
std::unique_ptr<Calendar> BuildCalendar(const LocaleData& data, const CalendarKind& kind, bool isDefault) {
  auto calendar = std::make_unique<Calendar>();
  calendar->id = kind.id;
  calendar->rule = kind.rule;
  calendar->icuType = kind.icuType;
  UErrorCode status = U_ZERO_ERROR;
  // A variant with a fixed language takes its month, day and era names from there, while its
  // pictures still come from the locale itself.
  const std::string namesLocale = kind.language ? kind.language : data.icuName;
  icu::DateFormatSymbols symbols(icu::Locale(namesLocale.c_str()), kind.icuType, status);
  if (U_FAILURE(status)) return nullptr;
  using DFS = icu::DateFormatSymbols;
  // The order of these two arrays fixes the indexes of Calendar::months: first 0 for names used
  // within a date and 1 for names standing alone, then 0 for wide and 1 for abbreviated.
  // FillPictureInfo relies on it.
  const DFS::DtContextType contexts[2] = {DFS::FORMAT, DFS::STANDALONE};
  const DFS::DtWidthType widths[2] = {DFS::WIDE, DFS::ABBREVIATED};
  for (int c = 0; c < 2; ++c) {
    for (int w = 0; w < 2; ++w) {
      int32_t count = 0;
      const icu::UnicodeString* months = symbols.getMonths(count, contexts[c], widths[w]);
      // At most fourteen names are kept. Index 13 is the leap-year form of a Hebrew month, which
      // SplitDate selects when monthCount is above 13.
      calendar->monthCount = std::min<int32_t>(count, 14);
      for (int32_t m = 0; m < calendar->monthCount; ++m) calendar->months[c][w][m] = U16(months[m]);
    }
  }
  for (int w = 0; w < 2; ++w) {
    int32_t count = 0;
    const icu::UnicodeString* days = symbols.getWeekdays(count, DFS::FORMAT, widths[w]);
    // ICU leaves index 0 of the weekday array unused and puts Sunday at 1, so the shift by one
    // stores Sunday at 0, matching dayOfWeek in SplitDate.
    for (int32_t d = 1; d < count && d <= 7; ++d) calendar->days[w][d - 1] = U16(days[d]);
  }
  // The symbols were loaded for the Gregorian type, whose eras don't fit this calendar, so its one
  // era name is supplied here.
  if (kind.rule == CalendarRule::Korean) {
    calendar->eras.push_back(u"\uB2E8\uAE30");  // the Tangun era
  } else {
    int32_t count = 0;
    const icu::UnicodeString* eras = symbols.getEras(count);
    for (int32_t e = 0; e < count; ++e) calendar->eras.push_back(U16(eras[e]));
  }
  calendar->name = DisplayKeyword(namesLocale, kind.nameType);
  // Both conditions count: the Hebrew calendar shown in another language does not get the flag.
  calendar->hebrewNumerals = kind.id == CAL_HEBREW && data.language == "he";
  // Has to follow the assignments above, because BuildPictures reads the calendar's rule and
  // icuType.
  BuildPictures(data, calendar.get(), isDefault);
  return calendar;
}

// ---------------------------------------------------------------------------------------
// Number information.

bool IsBidiMark(char16_t c) { return c == 0x200E || c == 0x200F || c == 0x061C; }
// Besides the plain space these are the no-break and narrow no-break spaces, which ICU puts
// between an amount and its symbol.
bool IsSpace(char16_t c) { return c == u' ' || c == 0x00A0 || c == 0x202F; }
// Hyphen-minus, the mathematical minus sign and the en dash all count as the sign, since locales
// differ in which they write.
bool IsMinus(char16_t c) { return c == u'-' || c == 0x2212 || c == 0x2013; }

// Has to run before Shape, which would take a direction mark for symbol text: a left-to-right mark
// before -1.1 would give S-N instead of -N.
std::u16string StripMarks(const std::u16string& text) {
  std::u16string result;
  for (char16_t c : text)
    if (!IsBidiMark(c)) result += c;
  return result;
}

// The shape of a formatted amount: N number, S currency symbol, '-' the sign, ' ' a space,
// and parentheses.
std::string Shape(const std::u16string& text, const std::u16string& symbol) {
  // With the euro sign as symbol, "-1.10 €" is read as '-', then the run 1.10 as N, a space, and
  // S, which gives "-N S". Runs of digits, of spaces and of unknown text each shrink to one
  // letter.
  std::string shape;
  size_t i = 0;
  while (i < text.size()) {
    char16_t c = text[i];
    // Tested before the digits and separators so that a symbol with a dot in it, such as "kr.", is
    // taken whole.
    if (!symbol.empty() && text.compare(i, symbol.size(), symbol) == 0) {
      shape += 'S';
      i += symbol.size();
    } else if ((c >= u'0' && c <= u'9') || c == u'.' || c == u',') {
      if (shape.empty() || shape.back() != 'N') shape += 'N';
      ++i;
    } else if (IsMinus(c)) {
      shape += '-';
      ++i;
    } else if (IsSpace(c)) {
      if (shape.empty() || shape.back() != ' ') shape += ' ';
      ++i;
    } else if (c == u'(' || c == u')') {
      shape += static_cast<char>(c);
      ++i;
    } else {
      // Any other text is part of the symbol as this locale writes it.
      if (shape.empty() || shape.back() != 'S') shape += 'S';
      ++i;
    }
  }
  return shape;
}

// Writes group sizes the Windows way, where a closing 0 repeats the last size: 3 alone gives
// "3;0", primary 3 with secondary 2 gives "3;2;0". A format without grouping gives "0", a missing
// format "3;0".
std::u16string Grouping(const icu::DecimalFormat* format) {
  if (!format) return u"3;0";
  int primary = format->getGroupingSize();
  int secondary = format->getSecondaryGroupingSize();
  if (primary <= 0) return u"0";
  std::u16string result = Number(primary);
  if (secondary > 0 && secondary != primary) result += u";" + Number(secondary);
  return result + u";0";
}

// Fills the number and currency entries. Separators and signs are read from ICU's symbols; the
// orders of sign, symbol and number have no direct source and are found by formatting a sample and
// matching its Shape.
void FillNumberInfo(LocaleData* data) {
  auto& info = data->info;
  // Digits are written in ASCII everywhere, so the separators are those of Latin digits.
  icu::Locale latin((data->icuName + "@numbers=latn").c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(latin, status);
  using DFS = icu::DecimalFormatSymbols;
  std::u16string decimal = U16(symbols.getSymbol(DFS::kDecimalSeparatorSymbol));
  info[LOCALE_SDECIMAL] = decimal;
  info[LOCALE_STHOUSAND] = U16(symbols.getSymbol(DFS::kGroupingSeparatorSymbol));
  info[LOCALE_SMONDECIMALSEP] = U16(symbols.getSymbol(DFS::kMonetarySeparatorSymbol));
  info[LOCALE_SMONTHOUSANDSEP] = U16(symbols.getSymbol(DFS::kMonetaryGroupingSeparatorSymbol));
  info[LOCALE_SNEGATIVESIGN] = StripMarks(U16(symbols.getSymbol(DFS::kMinusSignSymbol)));
  info[LOCALE_SPOSITIVESIGN] = StripMarks(U16(symbols.getSymbol(DFS::kPlusSignSymbol)));
  info[LOCALE_SPERCENT] = StripMarks(U16(symbols.getSymbol(DFS::kPercentSymbol)));
  info[LOCALE_SPERMILLE] = U16(symbols.getSymbol(DFS::kPerMillSymbol));
  info[LOCALE_SNAN] = U16(symbols.getSymbol(DFS::kNaNSymbol));
  info[LOCALE_SPOSINFINITY] = U16(symbols.getSymbol(DFS::kInfinitySymbol));
  // Uses the negative sign stored above, already free of direction marks, so it must come after
  // that entry.
  info[LOCALE_SNEGINFINITY] = info[LOCALE_SNEGATIVESIGN] + U16(symbols.getSymbol(DFS::kInfinitySymbol));
  // Where the comma is the decimal separator, a comma between list items would be ambiguous, hence
  // the semicolon.
  info[LOCALE_SLIST] = decimal == u"," ? u";" : u",";
  std::u16string symbol = U16(symbols.getSymbol(DFS::kCurrencySymbol));
  info[LOCALE_SCURRENCY] = symbol;
  info[LOCALE_SINTLSYMBOL] = U16(symbols.getSymbol(DFS::kIntlCurrencySymbol));

  // ICU functions return at once when handed a failed status, so it is cleared before each
  // independent query; otherwise one failure would spoil the rest.
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> number(icu::NumberFormat::createInstance(latin, status));
  auto* decimalFormat = dynamic_cast<icu::DecimalFormat*>(number.get());
  info[LOCALE_SGROUPING] = Grouping(decimalFormat);
  info[LOCALE_IDIGITS] = u"2";  // CLDR keeps no such preference; two is the common choice
  info[LOCALE_ILZERO] = Number(number && number->getMinimumIntegerDigits() > 0 ? 1 : 0);
  // Stays 1, the minus directly before the number, when there is no format or the shape matches
  // none of the five.
  int negNumber = 1;
  if (number) {
    icu::UnicodeString text;
    // The sample has a single integer digit, so no grouping separator can appear and break up the
    // N.
    number->format(-1.1, text);
    std::string shape = Shape(StripMarks(U16(text)), u"");
    if (shape == "(N)") negNumber = 0;
    else if (shape == "-N") negNumber = 1;
    else if (shape == "- N") negNumber = 2;
    else if (shape == "N-") negNumber = 3;
    else if (shape == "N -") negNumber = 4;
  }
  info[LOCALE_INEGNUMBER] = Number(negNumber);

  status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> currency(icu::NumberFormat::createCurrencyInstance(latin, status));
  info[LOCALE_SMONGROUPING] = Grouping(dynamic_cast<icu::DecimalFormat*>(currency.get()));
  // These values describe $1.1 and -$1.1 and stand if no currency format can be created.
  int posCurrency = 0, negCurrency = 1, posPrecedes = 1, posSpace = 0, negPrecedes = 1, negSpace = 0, negSign = 1;
  if (currency) {
    icu::UnicodeString positive, negative;
    currency->format(1.1, positive);
    currency->format(-1.1, negative);
    std::string pos = Shape(StripMarks(U16(positive)), symbol);
    std::string neg = Shape(StripMarks(U16(negative)), symbol);
    posPrecedes = pos.find('S') < pos.find('N');
    posSpace = pos.find(' ') != std::string::npos;
    // The codes are 0 for SN, 1 for NS, 2 for S N and 3 for N S. An amount such as "1.10 €" has
    // its symbol behind and a space, so it gives 3.
    posCurrency = posPrecedes ? (posSpace ? 2 : 0) : (posSpace ? 3 : 1);
    // The position in this table is itself the LOCALE_INEGCURR value, for example 8 for "-N S", so
    // entries must not be reordered.
    static const char* const kNegative[16] = {"(SN)", "-SN",  "S-N",  "SN-",  "(NS)",  "-NS",  "N-S",   "NS-",
                                              "-N S", "-S N", "N S-", "S N-", "S -N", "N- S", "(S N)", "(N S)"};
    // A starting value for shapes outside the table: the positive layout with a minus in front, so
    // "N S" leads to 8 and "S N" to 9.
    negCurrency = posPrecedes ? (posSpace ? 9 : 1) : (posSpace ? 8 : 5);
    for (int i = 0; i < 16; ++i)
      if (neg == kNegative[i]) negCurrency = i;
    negPrecedes = neg.find('S') < neg.find('N');
    negSpace = neg.find(' ') != std::string::npos;
    size_t sign = neg.find('-');
    size_t sym = neg.find('S');
    // The order of tests matters. A leading minus is 1 even when the symbol follows at once, as in
    // -SN; 3 is left for a minus inside the text just before the symbol (N-S), and 4 for one just
    // after it (S-N).
    if (neg.find('(') != std::string::npos) negSign = 0;
    else if (sign == 0) negSign = 1;
    else if (sign == neg.size() - 1) negSign = 2;
    else if (sign + 1 == sym) negSign = 3;
    else if (sym != std::string::npos && sign == sym + 1) negSign = 4;
  }
  info[LOCALE_ICURRENCY] = Number(posCurrency);
  info[LOCALE_INEGCURR] = Number(negCurrency);
  info[LOCALE_IPOSSYMPRECEDES] = Number(posPrecedes);
  info[LOCALE_IPOSSEPBYSPACE] = Number(posSpace);
  info[LOCALE_INEGSYMPRECEDES] = Number(negPrecedes);
  info[LOCALE_INEGSEPBYSPACE] = Number(negSpace);
  info[LOCALE_INEGSIGNPOSN] = Number(negSign);
  // Parentheses apply to negative amounts alone, so 0 is not carried over and 3 is reported in its
  // place; other positions are shared.
  info[LOCALE_IPOSSIGNPOSN] = Number(negSign == 0 ? 3 : negSign);

  // Room for a three-letter ISO code and its closing zero. The zeroed start lets code[0] show
  // later whether a currency was found.
  UChar code[4] = {0};
  status = U_ZERO_ERROR;
  ucurr_forLocale(data->icuName.c_str(), code, 4, &status);
  // The digits come from the currency, not the locale: yen gives 0, dollars 2. Two is used when
  // the locale has no currency or ICU reports an error.
  int digits = U_SUCCESS(status) && code[0] ? ucurr_getDefaultFractionDigits(code, &status) : 2;
  if (U_FAILURE(status) || digits < 0) digits = 2;
  info[LOCALE_ICURRDIGITS] = Number(digits);
  info[LOCALE_IINTLCURRDIGITS] = Number(digits);
  if (code[0]) {
    UBool isChoice = false;
    int32_t length = 0;
    status = U_ZERO_ERROR;
    const UChar* english = ucurr_getName(code, "en", UCURR_LONG_NAME, &isChoice, &length, &status);
    if (U_SUCCESS(status) && english) info[LOCALE_SENGCURRNAME] = std::u16string(english, english + length);
    status = U_ZERO_ERROR;
    const UChar* native = ucurr_getName(code, data->icuName.c_str(), UCURR_LONG_NAME, &isChoice, &length, &status);
    if (U_SUCCESS(status) && native) info[LOCALE_SNATIVECURRNAME] = std::u16string(native, native + length);
  }

  status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberingSystem> numbering(
      icu::NumberingSystem::createInstance(icu::Locale(data->icuName.c_str()), status));
  std::u16string nativeDigits = u"0123456789";
  bool latinDigits = true;
  // Only positional base-ten systems can be given as a row of ten digits; algorithmic ones, such
  // as Roman numerals, keep the ASCII digits.
  if (numbering && !numbering->isAlgorithmic() && numbering->getRadix() == 10) {
    std::u16string description = U16(numbering->getDescription());
    // Ten UTF-16 units are required, so digits that need surrogate pairs, twenty units in all, are
    // not taken.
    if (description.size() == 10) nativeDigits = description;
    latinDigits = std::string(numbering->getName()) == "latn";
  }
  info[LOCALE_SNATIVEDIGITS] = nativeDigits;
  info[LOCALE_IDIGITSUBSTITUTION] = latinDigits ? u"1" : u"2";

  status = U_ZERO_ERROR;
  UMeasurementSystem measure = ulocdata_getMeasurementSystem(data->icuName.c_str(), &status);
  // Only the US system gives 1; the UK's mixed system and a failed query both count as metric, 0.
  info[LOCALE_IMEASURE] = U_SUCCESS(status) && measure == UMS_US ? u"1" : u"0";
  int32_t height = 0, width = 0;
  status = U_ZERO_ERROR;
  ulocdata_getPaperSize(data->icuName.c_str(), &height, &width, &status);
  // ICU gives the size in millimetres. A height of 279 is US Letter, code 1; anything else,
  // failure included, is reported as A4, code 9.
  info[LOCALE_IPAPERSIZE] = U_SUCCESS(status) && height == 279 ? u"1" : u"9";
}

// ---------------------------------------------------------------------------------------
// Facts read from the default pictures.

bool IsDateLetter(char16_t c) { return c == u'd' || c == u'M' || c == u'y' || c == u'g'; }
// Kept apart from the date letters, so that a letter of the other kind in a picture is treated as
// literal text.
bool IsTimeLetter(char16_t c) { return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't'; }

// Visits the fields of a picture: letter, run length and the literal text before it.
template <class Visit>
void ForEachField(const std::u16string& picture, bool date, Visit visit) {
  // Collects text until the next field. For "d. MMM yyyy" the visits are d with run 1 and no text,
  // M with run 3 after ". ", and y with run 4 after a space. Text behind the last field is not
  // reported.
  std::u16string literal;
  size_t i = 0;
  while (i < picture.size()) {
    char16_t c = picture[i];
    if (c == u'\'') {
      ++i;
      while (i < picture.size()) {
        if (picture[i] == u'\'') {
          // Within quotes a doubled quote stands for one apostrophe and does not end the quoted
          // text.
          if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
            literal += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal += picture[i++];
      }
    } else if (date ? IsDateLetter(c) : IsTimeLetter(c)) {
      size_t run = 1;
      while (i + run < picture.size() && picture[i + run] == c) ++run;
      visit(c, run, literal);
      // Cleared after each visit so that the next field sees only the text between the two.
      literal.clear();
      i += run;
    } else {
      literal += c;
      ++i;
    }
  }
}

// Notes the first appearance of d, M and y and gives the Windows order code: "M/d/yyyy" gives 0,
// "dd.MM.yyyy" gives 1, "yyyy-MM-dd" gives 2. An empty picture gives 0.
int DateOrder(const std::u16string& picture) {
  std::u16string order;
  ForEachField(picture, true, [&](char16_t c, size_t, const std::u16string&) {
    if ((c == u'd' || c == u'M' || c == u'y') && order.find(c) == std::u16string::npos) order += c;
  });
  if (order.size() >= 2 && order[0] == u'y') return 2;
  if (!order.empty() && order[0] == u'd') return 1;
  if (order.size() >= 2 && order[0] == u'M' && order[1] == u'd') return 0;
  return order.find(u'd') < order.find(u'M') ? 1 : 0;
}

// Reads entry 0 of each list, the default calendar and the day markers, so these must be in place
// before the call.
void FillPictureInfo(LocaleData* data) {
  auto& info = data->info;
  auto first = [](const std::vector<std::u16string>& list) { return list.empty() ? std::u16string() : list[0]; };
  std::u16string shortDate = first(data->shortDates), longDate = first(data->longDates);
  std::u16string time = first(data->times);
  info[LOCALE_SSHORTDATE] = shortDate;
  info[LOCALE_SLONGDATE] = longDate;
  info[LOCALE_SYEARMONTH] = first(data->yearMonths);
  info[LOCALE_SMONTHDAY] = first(data->monthDays);
  info[LOCALE_STIMEFORMAT] = time;
  info[LOCALE_SSHORTTIME] = first(data->shortTimes);
  info[LOCALE_IDATE] = Number(DateOrder(shortDate));
  info[LOCALE_ILDATE] = Number(DateOrder(longDate));

  std::u16string dateSeparator, timeSeparator;
  bool century = false, dayZero = false, monthZero = false;
  int fieldCount = 0;
  ForEachField(shortDate, true, [&](char16_t c, size_t run, const std::u16string& before) {
    // The text before the second field is the separator: in "dd.MM.yyyy" the visit of M brings the
    // dot.
    if (fieldCount++ == 1) dateSeparator = before;
    if (c == u'y' && run >= 3) century = true;
    if (c == u'd' && run == 2) dayZero = true;
    if (c == u'M' && run == 2) monthZero = true;
  });
  bool hour24 = false, hourZero = false, markerFirst = false, seenHour = false;
  fieldCount = 0;
  ForEachField(time, false, [&](char16_t c, size_t run, const std::u16string& before) {
    // Takes the text between hour and minute, the colon in "HH:mm:ss"; later separators are not
    // considered.
    if (c == u'm' && timeSeparator.empty()) timeSeparator = before;
    if (c == u'h' || c == u'H') {
      seenHour = true;
      hour24 = c == u'H';
      hourZero = run >= 2;
    }
    // True for pictures such as "tt h:mm", where the marker is visited before any hour field.
    if (c == u't' && !seenHour) markerFirst = true;
  });
  info[LOCALE_SDATE] = dateSeparator;
  info[LOCALE_STIME] = timeSeparator;
  info[LOCALE_ICENTURY] = century ? u"1" : u"0";
  info[LOCALE_IDAYLZERO] = dayZero ? u"1" : u"0";
  info[LOCALE_IMONLZERO] = monthZero ? u"1" : u"0";
  info[LOCALE_ITIME] = hour24 ? u"1" : u"0";
  info[LOCALE_ITLZERO] = hourZero ? u"1" : u"0";
  info[LOCALE_ITIMEMARKPOSN] = markerFirst ? u"1" : u"0";
  info[LOCALE_S1159] = data->am;
  info[LOCALE_S2359] = data->pm;

  const Calendar& calendar = *data->defaultCalendar;
  for (int i = 0; i < 7; ++i) {
    // Calendar::days begins with Sunday, so i = 0 reads index 1, Monday, and i = 6 wraps round to
    // index 0.
    int day = (i + 1) % 7;  // Windows counts the days from Monday
    info[LOCALE_SDAYNAME1 + i] = calendar.days[0][day];
    info[LOCALE_SABBREVDAYNAME1 + i] = calendar.days[1][day];
  }
  for (int m = 0; m < 12; ++m) {
    // Uses the stand-alone forms, because the name is handed out without a day beside it; some
    // languages inflect the month within a date. The sum relies on the constants for months 1 to
    // 12 being consecutive.
    info[LOCALE_SMONTHNAME1 + m] = calendar.months[1][0][m];
    info[LOCALE_SABBREVMONTHNAME1 + m] = calendar.months[1][1][m];
  }
  // The thirteenth month has a constant outside that run. Calendars with twelve names answer with
  // an empty string.
  info[LOCALE_SMONTHNAME13] = calendar.monthCount > 12 ? calendar.months[1][0][12] : u"";
  info[LOCALE_SABBREVMONTHNAME13] = calendar.monthCount > 12 ? calendar.months[1][1][12] : u"";
  info[LOCALE_ICALENDARTYPE] = Number(calendar.id);
  info[LOCALE_IOPTIONALCALENDAR] = Number(data->optionalCalendar);
}

// Shared by the full, language and country names: `get` chooses which, `locale` is what is named
// and `display` the language it is named in. A name ICU can't give becomes empty.
std::u16string DisplayName(int32_t (*get)(const char*, const char*, UChar*, int32_t, UErrorCode*), const char* locale,
                           const char* display) {
  UChar buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = get(locale, display, buffer, 256, &status);
  if (U_FAILURE(status) || length <= 0) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(std::min(length, 255)));
}

// Fills the names and codes. It needs the identifier, names, subtags and region set beforehand,
// but neither calendars nor pictures.
void FillNames(LocaleData* data) {
  auto& info = data->info;
  const char* name = data->icuName.c_str();
  info[LOCALE_SNAME] = data->windowsName;
  info[LOCALE_SLANGUAGE] = DisplayName(uloc_getDisplayName, name, "en");
  info[LOCALE_SENGLISHDISPLAYNAME] = info[LOCALE_SLANGUAGE];
  info[LOCALE_SNATIVEDISPLAYNAME] = DisplayName(uloc_getDisplayName, name, name);
  info[LOCALE_SENGLANGUAGE] = DisplayName(uloc_getDisplayLanguage, name, "en");
  info[LOCALE_SLOCALIZEDLANGUAGENAME] = info[LOCALE_SENGLANGUAGE];
  info[LOCALE_SNATIVELANGNAME] = DisplayName(uloc_getDisplayLanguage, name, name);
  info[LOCALE_SENGCOUNTRY] = DisplayName(uloc_getDisplayCountry, name, "en");
  info[LOCALE_SCOUNTRY] = info[LOCALE_SENGCOUNTRY];
  info[LOCALE_SNATIVECTRYNAME] = DisplayName(uloc_getDisplayCountry, name, name);
  info[LOCALE_SISO639LANGNAME] = Ascii(data->language);
  info[LOCALE_SISO3166CTRYNAME] = Ascii(data->region);
  info[LOCALE_SISO639LANGNAME2] = Ascii(uloc_getISO3Language(name));
  info[LOCALE_SISO3166CTRYNAME2] = Ascii(uloc_getISO3Country(name));
  info[LOCALE_SABBREVCTRYNAME] = info[LOCALE_SISO3166CTRYNAME2];
  std::string parent = data->language;
  if (!data->script.empty() && !data->region.empty()) {
    std::u16string full = data->windowsName;
    // The script goes into the parent only if the Windows name spells it out. For sr-Cyrl-RS the
    // parent is sr-Cyrl; de-DE has the script Latn filled in as likely, but its name lacks it, so
    // the parent is de.
    if (full.find(Ascii(data->script)) != std::u16string::npos) parent += "_" + data->script;
  }
  info[LOCALE_SPARENT] = data->region.empty() ? u"" : WindowsLocaleName(parent);
  char hex[8];
  // Four hexadecimal digits without a prefix, so 0x0409 becomes "0409"; sort bits are masked off.
  std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(data->lcid & 0xFFFF));
  info[LOCALE_ILANGUAGE] = Ascii(hex);
  info[LOCALE_IDEFAULTLANGUAGE] = Ascii(hex);
  int calling = CountryCallingCode(data->region);
  info[LOCALE_ICOUNTRY] = Number(calling);
  info[LOCALE_IDEFAULTCOUNTRY] = Number(calling);

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::Locale(name), status));
  if (calendar) {
    int first = calendar->getFirstDayOfWeek(status);
    // ICU counts days from Sunday = 1, Windows from Monday = 0: Monday, 2, gives (2 + 5) % 7 = 0,
    // and Sunday, 1, gives 6.
    info[LOCALE_IFIRSTDAYOFWEEK] = Number((first + 5) % 7);
    int minimal = calendar->getMinimalDaysInFirstWeek();
    // Windows knows three rules: 1 for the first full week (all seven days), 2 for the first week
    // with four days, and 0 for the week holding January 1, used for other values.
    info[LOCALE_IFIRSTWEEKOFYEAR] = Number(minimal == 7 ? 1 : minimal == 4 ? 2 : 0);
  }
}

// Builds the whole record for an already resolved identifier and its ICU name, or gives nullptr
// when no calendar can be made or a required list is empty. The order of steps is fixed, since
// each part reads what earlier ones stored.
std::unique_ptr<LocaleData> BuildLocaleData(LCID id, const std::string& icuName) {
  auto data = std::make_unique<LocaleData>();
  data->lcid = id;
  data->icuName = icuName;
  const char* name = icuName.c_str();
  data->language = Subtag(name, uloc_getLanguage);
  data->region = Subtag(name, uloc_getCountry);
  data->script = Subtag(name, uloc_getScript);
  // Names mostly leave out the script, yet LegacyCodePages is given it to choose code pages, so
  // the likely one is filled in.
  if (data->script.empty()) {
    char likely[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags(name, likely, sizeof likely, &status);
    if (U_SUCCESS(status)) data->script = Subtag(likely, uloc_getScript);
  }
  data->windowsName = id == LOCALE_INVARIANT ? u"" : WindowsLocaleName(icuName);
  LegacyCodePages(data->language, data->script, data->region, &data->legacyAnsi, &data->legacyOem, &data->legacyMac);

  // The locale's calendars, the default first, as Windows calendars.
  std::vector<CALID> ids;
  UErrorCode status = U_ZERO_ERROR;
  // The `true` limits the answer to calendars in common use for the locale, in order of
  // preference.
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
    // The third argument is true until a calendar has been stored, so if the preferred one can't
    // be built, the next takes its place as default.
    auto calendar = BuildCalendar(*data, *KindOf(calendarId), data->calendars.empty());
    if (calendar) data->calendars.push_back(std::move(calendar));
  }
  if (data->calendars.empty()) return nullptr;
  // Points at an object owned through a unique_ptr in the vector; later moves of the vector's
  // elements would leave the calendar where it is.
  data->defaultCalendar = data->calendars[0].get();
  data->altCalendar = data->defaultCalendar;
  // The alternative is the first calendar that isn't Gregorian. That may be the default itself,
  // and with Gregorian calendars alone it stays the default.
  for (const auto& calendar : data->calendars) {
    if (!IsGregorianId(calendar->id)) {
      data->altCalendar = calendar.get();
      break;
    }
  }
  data->optionalCalendar = data->calendars.size() > 1 ? data->calendars[1]->id : data->calendars[0]->id;

  status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale(name), status);
  int32_t count = 0;
  const icu::UnicodeString* markers = symbols.getAmPmStrings(count);
  if (count >= 2) {
    data->am = U16(markers[0]);
    data->pm = U16(markers[1]);
  }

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
  if (&alt != &main) {
    for (const auto& p : alt.shortDates) AddUnique(&data->shortDates, p);
    for (const auto& p : alt.longDates) AddUnique(&data->longDates, p);
    for (const auto& p : alt.yearMonths) AddUnique(&data->yearMonths, p);
  }

  icu::Locale locale(name);
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  auto best = [&](const char16_t* skeleton) {
    UErrorCode s = U_ZERO_ERROR;
    return generator ? generator->getBestPattern(icu::UnicodeString(skeleton), s) : icu::UnicodeString();
  };
  AddPattern(&data->monthDays, best(u"MMMMd"));
  AddPattern(&data->monthDays, best(u"MMMd"));
  // The preset style leads and so becomes the default time; the skeletons then add the 12-hour (h)
  // and 24-hour (H) forms, with and without seconds.
  AddPattern(&data->times, StylePattern(locale, icu::DateFormat::kNone, icu::DateFormat::kMedium));
  for (const char16_t* skeleton : {u"hms", u"Hms", u"hm", u"Hm"}) AddPattern(&data->times, best(skeleton));
  AddPattern(&data->shortTimes, StylePattern(locale, icu::DateFormat::kNone, icu::DateFormat::kShort));
  for (const char16_t* skeleton : {u"hm", u"Hm"}) AddPattern(&data->shortTimes, best(skeleton));
  // These three lists have no substitute, so the build fails without them. The check also
  // guarantees the times[0] used below for missing short times.
  if (data->shortDates.empty() || data->longDates.empty() || data->times.empty()) return nullptr;
  if (data->yearMonths.empty()) data->yearMonths.push_back(u"MMMM yyyy");
  if (data->monthDays.empty()) data->monthDays.push_back(u"MMMM d");
  if (data->shortTimes.empty()) data->shortTimes.push_back(data->times[0]);

  FillNames(data.get());
  FillNumberInfo(data.get());
  FillPictureInfo(data.get());
  return data;
}

// Guards the map, not the records: a record is complete before it is inserted and is handed out as
// const, so it is read without the lock.
std::shared_mutex g_DataLock;
std::unordered_map<LCID, std::unique_ptr<LocaleData>> g_Data;

}  // namespace

// ---------------------------------------------------------------------------------------

bool ResolveLocale(LCID locale, LCID* resolved, std::string* icuName) {
  // Bits 20 to 31 are reserved: no locale has them.
  if (locale & 0xFFF00000) return false;
  // Drops the sort bits, so 0x10407 resolves like 0x0407 and both share one record.
  LCID id = locale & 0xFFFF;
  if (id == 0 || id == LOCALE_USER_DEFAULT || id == LOCALE_SYSTEM_DEFAULT || id == LOCALE_CUSTOM_DEFAULT ||
      id == LOCALE_CUSTOM_UNSPECIFIED || id == LOCALE_CUSTOM_UI_DEFAULT)
    id = UserDefaultLocale();
  {
    std::shared_lock<std::shared_mutex> lock(g_ResolveLock);
    auto found = g_Resolved.find(id);
    if (found != g_Resolved.end()) {
      // A stored empty name is a remembered failure. On this path, as on the other failures, the
      // outputs are left untouched.
      if (found->second.empty()) return false;
      *resolved = id;
      if (icuName) *icuName = found->second;
      return true;
    }
  }
  // Worked out without holding the lock. Two threads may do this at once for the same identifier;
  // both reach the same name, and emplace keeps the first.
  std::string name = ResolveUncached(id);
  {
    std::unique_lock<std::shared_mutex> lock(g_ResolveLock);
    g_Resolved.emplace(id, name);
  }
  if (name.empty()) return false;
  *resolved = id;
  if (icuName) *icuName = name;
  return true;
}

// Finds the specific identifier for a name that may lack a region: "de" becomes de_Latn_DE, is
// looked up as de_DE and gives 0x0407. Returns 0 when nothing specific is found.
LCID LikelyLocale(const char* icuName) {
  char likely[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  uloc_addLikelySubtags(icuName, likely, sizeof likely, &status);
  if (U_FAILURE(status)) return 0;
  // ICU's table keys most locales without their script.
  std::string plain = Subtag(likely, uloc_getLanguage) + "_" + Subtag(likely, uloc_getCountry);
  LCID id = uloc_getLCID(plain.c_str());
  // Tries the full name, script included, when the plain form has no identifier or just a neutral
  // one.
  if (id == 0 || (id & 0xFC00) == 0) id = uloc_getLCID(likely);
  // The bits 0xFC00 hold the sublanguage; without any of them the identifier is neutral and is not
  // returned.
  return (id & 0xFC00) ? id : 0;
}

LCID UserDefaultLocale() {
  // Computed on the first call and then fixed for the process, so that cached answers for default
  // identifiers keep their meaning.
  static const LCID id = ComputeUserDefault();
  return id;
}

// Gives the shared record of a locale, building it if needed. Failure sets ERROR_INVALID_PARAMETER
// and returns nullptr; the caller does not own the result.
const LocaleData* FindLocaleData(LCID locale) {
  // A thread that formats keeps asking for the same locale.
  thread_local LCID t_LastLocale = 0xFFFFFFFF;
  thread_local const LocaleData* t_LastData = nullptr;
  // Compares the identifier as it was asked, before resolving, so a repeated request, even for a
  // default identifier, takes no lock.
  if (locale == t_LastLocale && t_LastData) return t_LastData;
  LCID id = 0;
  std::string name;
  if (!ResolveLocale(locale, &id, &name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const LocaleData* data = nullptr;
  {
    std::shared_lock<std::shared_mutex> lock(g_DataLock);
    auto found = g_Data.find(id);
    if (found != g_Data.end()) data = found->second.get();
  }
  if (!data) {
    // Built outside the lock: loading a locale takes a while and must not hold up others.
    std::unique_ptr<LocaleData> built = BuildLocaleData(id, name);
    // A failed build is not remembered, so the next request for this locale tries again.
    if (!built) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    std::unique_lock<std::shared_mutex> lock(g_DataLock);
    // If another thread inserted the same locale meanwhile, emplace keeps that record and this one
    // is discarded; reading the pointer back from the map gives all threads the same one.
    auto inserted = g_Data.emplace(id, std::move(built));
    data = inserted.first->second.get();
  }
  t_LastLocale = locale;
  t_LastData = data;
  return data;
}

// Builds a calendar by id, whether or not the locale prefers it, with pictures in era form. Each
// call makes a new object that the caller owns; an unknown id or missing symbols give nullptr.
std::unique_ptr<Calendar> MakeCalendar(const LocaleData& data, CALID id) {
  const CalendarKind* kind = KindOf(id);
  if (!kind) return nullptr;
  return BuildCalendar(data, *kind, false);
}

// Rebuilds a name from its subtags with hyphens, so sr_Cyrl_RS becomes sr-Cyrl-RS.
std::u16string WindowsLocaleName(const std::string& icuName) {
  const char* name = icuName.c_str();
  std::string language = Subtag(name, uloc_getLanguage);
  std::string script = Subtag(name, uloc_getScript);
  std::string region = Subtag(name, uloc_getCountry);
  // ICU may still use the older codes iw and in for Hebrew and Indonesian; Windows names use he
  // and id.
  if (language == "iw") language = "he";
  if (language == "in") language = "id";
  // Chinese names carry the region alone (zh-TW, zh-CN); languages written in several
  // scripts keep the script (sr-Cyrl-RS, uz-Latn-UZ).
  if (language == "zh" && !region.empty()) script.clear();
  std::string result = language;
  if (!script.empty()) result += "-" + script;
  if (!region.empty()) result += "-" + region;
  // A variant is written in lower case (ca-ES-valencia).
  std::string variant = Subtag(name, uloc_getVariant);
  if (!variant.empty()) {
    // Lowers ASCII letters by hand, so the result does not depend on the C library's current
    // locale.
    for (char& c : variant) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    result += "-" + variant;
  }
  return Ascii(result);
}

// Chooses the code page for narrow text. The system's page wins if the caller asks for it or if it
// is UTF-8; next comes the locale's legacy page, unless it is zero or not valid here.
UINT NarrowCodePage(const LocaleData& data, DWORD flags) {
  UINT acp = GetACP();
  if ((flags & LOCALE_USE_CP_ACP) || acp == CP_UTF8) return acp;
  if (data.legacyAnsi && IsValidCodePage(data.legacyAnsi)) return data.legacyAnsi;
  return acp;
}

namespace {
// Counts days from 1970-01-01 in the Gregorian calendar, extended to earlier dates. Years are
// taken to start in March, which puts the leap day at the very end.
int DaysFromCivil(int y, int m, int d) {
  // January and February belong to the year before: 1970-01-01 is handled as year 1969, giving era
  // 4, year 369 of it and day 306.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 first to round down: -1
  // falls in era -1, not 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 this is 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}
}  // namespace

// Expects a valid Gregorian date and gives the same day in the given calendar. The fields start
// out Gregorian, and each rule overwrites what differs.
CalendarDate SplitDate(const Calendar& calendar, int year, int month, int day) {
  CalendarDate date;
  int days = DaysFromCivil(year, month, day);
  // Day 0 gives 11 % 7 = 4, Thursday with Sunday as 0. Adding 11 keeps the sum positive for days
  // before 1970, where the remainder can be as low as -6.
  date.dayOfWeek = ((days % 7) + 11) % 7;  // 1970-01-01 was a Thursday
  date.year = year;
  date.month = month;
  // A zero-based index into Calendar::months, unlike month, which is the number shown; in the
  // Hebrew calendar the two can drift apart.
  date.monthName = month - 1;
  date.day = day;
  switch (calendar.rule) {
    case CalendarRule::Gregorian:
      date.era = calendar.eras.size() > 1 ? 1 : 0;
      break;
    case CalendarRule::Thai:
      // 2024 becomes 2567.
      date.year = year + 543;
      break;
    case CalendarRule::Taiwan:
      date.era = year >= 1912 ? 1 : 0;
      // The count has no year zero: 1912 is year 1 of era 1, and 1911 is year 1 of era 0, counting
      // backwards.
      date.year = year >= 1912 ? year - 1911 : 1912 - year;
      break;
    case CalendarRule::Korean:
      date.year = year + 2333;
      break;
    case CalendarRule::Icu: {
      // ICU calendars keep state while computing, so each thread has its own.
      thread_local std::map<std::string, std::unique_ptr<icu::Calendar>> t_Calendars;
      // Keyed by calendar type alone, since the date arithmetic is asked of an undetermined locale
      // and names are not needed here.
      auto& slot = t_Calendars[calendar.icuType];
      if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        std::string keyed = "und@calendar=" + calendar.icuType;
        // createInstance takes ownership of the zone, while getGMT returns a shared object, so a
        // clone is handed over.
        slot.reset(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale(keyed.c_str()), status));
        if (U_FAILURE(status)) slot.reset();
      }
      // Without an ICU calendar the Gregorian fields set above stand as the answer.
      if (!slot) break;
      UErrorCode status = U_ZERO_ERROR;
      // Milliseconds at noon GMT, the middle of the day, well away from the boundaries with its
      // neighbours.
      slot->setTime((static_cast<double>(days) * 86400.0 + 43200.0) * 1000.0, status);
      int era = slot->get(UCAL_ERA, status);
      int y = slot->get(UCAL_YEAR, status);
      int m = slot->get(UCAL_MONTH, status);
      int d = slot->get(UCAL_DATE, status);
      // The fields are copied only after all four reads succeeded, so a failure can't leave a mix
      // of two calendars.
      if (U_FAILURE(status)) break;
      date.era = era;
      date.year = y;
      date.day = d;
      date.monthName = m;
      date.month = m + 1;
      if (calendar.id == CAL_HEBREW) {
        // ICU numbers the Hebrew months as in a leap year; a common year skips Adar I.
        bool leap = ((7 * y + 1) % 19) < 7;
        // In the common year 5785, Adar has ICU index 6 and is month 6, as index 5 is not used; in
        // the leap year 5784 the same index stays month 7.
        if (!leap && m > 5) date.month = m;
        // Index 6 in a leap year is the second Adar, whose own name is at 13 when the calendar has
        // that many names; the month number is unaffected.
        if (leap && m == 6 && calendar.monthCount > 13) date.monthName = 13;
      }
      break;
    }
  }
  return date;
}

}  // namespace nls
