/*
 * Translates CLDR date and time patterns into Windows format pictures and renders such pictures as
 * text. PatternToPicture does the translation and gives up on the whole pattern when a field has
 * no counterpart. RenderDate and RenderTime walk a picture token by token, copying literals and
 * appending each field to the caller's string, which they do not clear first. Neither checks its
 * values, so a caller with unchecked input has to ask IsValidDate or IsValidTime beforehand.
 * CurrentLocalTime supplies the present moment in the same SYSTEMTIME form.
 */
#include "Picture.h"

#include <time.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "CivilCalendar.h"
#include "IntegerText.h"
#include "PictureTokens.h"

namespace nls {
namespace {

void AppendNumber(std::u16string* out, int value, int minDigits) {
  support::AppendDecimal(value < 0 ? 0 : value, minDigits, out);
}

// Three or more d's are weekday names, so "dddd MMMM" does not make the month genitive.
bool IsDayNumber(const support::PictureToken& token) { return token.letter == u'd' && token.end - token.begin <= 2; }

// Whether the first field from `begin` on is a day number.
bool DayNumberFollows(const char16_t* picture, size_t length, size_t begin) {
  // Literals are passed over and the first field decides: after the month in "MMMM 'de' d" the
  // answer is true, in "MMMM yyyy" it is false.
  for (size_t i = begin; i < length;) {
    const support::PictureToken token = support::NextPictureToken<support::PictureFields::Date>(picture, length, i);
    if (token.letter != 0) return IsDayNumber(token);
    i = token.end;
  }
  return false;
}

}  // namespace

// Adds up letter values from the largest down, leaving out the thousands: 5784 is written as 784,
// that is 400, 300, 80 and 4, with the mark before the last letter. Zero, negative values and
// whole thousands give empty text.
std::u16string HebrewNumeral(int value) {
  // The first entry of each table only fills index 0, so that a digit can be used as the index
  // directly. It is never read, because zero digits are skipped.
  static const char16_t kUnits[] = u"\0\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8";
  static const char16_t kTens[] = u"\0\u05D9\u05DB\u05DC\u05DE\u05E0\u05E1\u05E2\u05E4\u05E6";
  static const char16_t kHundreds[] = u"\0\u05E7\u05E8\u05E9\u05EA";
  std::u16string letters;
  value %= 1000;
  if (value <= 0) return letters;
  int hundreds = value / 100;
  // No letter stands for more than 400, so larger hundreds are composed: 900 becomes 400, 400 and
  // 100.
  while (hundreds >= 4) {
    letters += kHundreds[4];
    hundreds -= 4;
  }
  if (hundreds) letters += kHundreds[hundreds];
  int rest = value % 100;
  // Fifteen and sixteen are written 9+6 and 9+7, never as a divine name.
  if (rest == 15 || rest == 16) {
    letters += kUnits[9];
    letters += kUnits[rest - 9];
  } else {
    if (rest / 10) letters += kTens[rest / 10];
    if (rest % 10) letters += kUnits[rest % 10];
  }
  // A lone letter gets an apostrophe after it; longer numerals get a double quote before their
  // last letter. There is at least one letter here, since the value is above zero.
  if (letters.size() == 1)
    letters += u'\'';
  else
    letters.insert(letters.size() - 1, 1, u'"');
  return letters;
}

// On false, *picture is left as it was. Quoted and bare literal text is gathered in one string
// until the next field, so that flush decides on quoting for the whole stretch.
bool PatternToPicture(const std::u16string& pattern, std::u16string* picture) {
  std::u16string out, literal;
  // Quoted as Windows quotes: the words of a literal inside quotes, the spaces around them
  // outside ("d 'de' MMMM", "yyyy'年'M'月'd'日'"); punctuation alone stays bare.
  auto flush = [&] {
    if (literal.empty()) return;
    const size_t first = literal.find_first_not_of(u" \u00A0");
    const size_t last = literal.find_last_not_of(u" \u00A0");
    bool needsQuotes = false;
    for (char16_t c : literal)
      if (c == u'\'' || u_isalpha(c) || U16_IS_SURROGATE(c)) needsQuotes = true;
    if (!needsQuotes || first == std::u16string::npos) {
      out += literal;
      literal.clear();
      return;
    }
    // For the literal " de " the leading space is written first, then 'de' in quotes, then the
    // trailing space.
    out.append(literal, 0, first);
    out += u'\'';
    for (size_t k = first; k <= last; ++k) {
      // An apostrophe inside quotes has to be doubled, or it would end the quoted text.
      if (literal[k] == u'\'') out += u'\'';
      out += literal[k];
    }
    out += u'\'';
    out.append(literal, last + 1, std::u16string::npos);
    literal.clear();
  };
  size_t i = 0;
  const size_t n = pattern.size();
  while (i < n) {
    char16_t c = pattern[i];
    if (c == u'\'') {
      if (i + 1 < n && pattern[i + 1] == u'\'') {
        literal += u'\'';
        i += 2;
        continue;
      }
      ++i;
      // Takes everything up to the closing quote, with a doubled quote standing for one
      // apostrophe. Text that is never closed runs to the end of the pattern.
      while (i < n) {
        if (pattern[i] == u'\'') {
          if (i + 1 < n && pattern[i + 1] == u'\'') {
            literal += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal += pattern[i++];
      }
      continue;
    }
    // Only ASCII letters are fields in a CLDR pattern; everything else outside quotes is literal.
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
      // CLDR puts a narrow no-break space before the time marker; pictures use a plain one.
      literal += c == 0x202F ? u' ' : c;
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < n && pattern[i + run] == c) ++run;
    i += run;
    const char16_t* field = nullptr;
    switch (c) {
      case u'G': field = u"gg"; break;
      case u'y':
      case u'u':
      case u'Y':
      // Only a run of exactly two gives the two-digit year, so CLDR's single "y", the full year,
      // becomes "yyyy".
      case u'r': field = run == 2 ? u"yy" : u"yyyy"; break;
      case u'M':
      // The standalone form L maps to the same picture as M, because RenderDate picks the
      // grammatical form from the neighbouring fields.
      case u'L': field = run == 1 ? u"M" : run == 2 ? u"MM" : run == 4 ? u"MMMM" : u"MMM"; break;
      case u'd':
        if (run <= 2) field = run == 1 ? u"d" : u"dd";
        break;
      case u'E': field = run == 4 ? u"dddd" : u"ddd"; break;
      case u'c':
      case u'e':
        // Shorter runs mean a weekday number, which pictures cannot write, so the pattern is
        // refused.
        if (run >= 3) field = run == 4 ? u"dddd" : u"ddd";
        break;
      case u'a':
      case u'b':
      case u'B': field = u"tt"; break;
      case u'h':
      case u'K': field = run == 1 ? u"h" : u"hh"; break;
      case u'H':
      case u'k': field = run == 1 ? u"H" : u"HH"; break;
      case u'm': field = run == 1 ? u"m" : u"mm"; break;
      case u's': field = run == 1 ? u"s" : u"ss"; break;
      default: break;
    }
    if (!field) return false;
    // The pending literal stands before this field and must be written first.
    flush();
    out += field;
  }
  flush();
  // Trim the spaces that a dropped field could leave at the ends.
  size_t first = out.find_first_not_of(u' ');
  if (first == std::u16string::npos) return false;
  *picture = out.substr(first, out.find_last_not_of(u' ') - first + 1);
  return true;
}

// The weekday and month name index the calendar's tables directly and must be in range; an era out
// of range merely writes nothing.
void RenderDate(const Calendar& calendar, const CalendarDate& date, const char16_t* picture, size_t length,
                std::u16string* out) {
  // The field before the one at hand: a day number there makes a month name genitive.
  bool dayNumberBefore = false;
  for (size_t i = 0; i < length;) {
    const support::PictureToken token = support::NextPictureToken<support::PictureFields::Date>(picture, length, i);
    i = token.end;
    if (token.letter == 0) {
      support::AppendPictureLiteral(picture, token, out);
      continue;
    }
    const char16_t c = token.letter;
    const size_t run = token.end - token.begin;
    // The flag is read before this field overwrites it. Literals have already been skipped, so in
    // "d 'de' MMMM" the day still counts as the month's neighbour.
    const bool afterDayNumber = dayNumberBefore;
    dayNumberBefore = IsDayNumber(token);
    switch (c) {
      case u'd':
        if (run <= 2) {
          if (calendar.hebrewNumerals)
            *out += HebrewNumeral(date.day);
          else
            AppendNumber(out, date.day, static_cast<int>(run));
        } else {
          *out += calendar.days[run == 3 ? 1 : 0][date.dayOfWeek];
        }
        break;
      case u'M':
        if (run <= 2) {
          AppendNumber(out, date.month, static_cast<int>(run));
        } else {
          // The genitive (formatting) form where the nearest field before or after the month,
          // literal text aside, is a day number, as Windows writes it.
          const bool genitive = afterDayNumber || DayNumberFollows(picture, length, token.end);
          *out += calendar.months[genitive ? 0 : 1][run == 3 ? 1 : 0][date.monthName];
        }
        break;
      case u'y':
        // Hebrew numerals ignore the run length. Otherwise one or two letters write the year
        // within its century, 2024 as 24, and longer runs write it in full.
        if (calendar.hebrewNumerals)
          *out += HebrewNumeral(date.year);
        else if (run <= 2)
          AppendNumber(out, date.year % 100, static_cast<int>(run));
        else
          AppendNumber(out, date.year, 1);
        break;
      case u'g':
        if (date.era >= 0 && static_cast<size_t>(date.era) < calendar.eras.size()) *out += calendar.eras[date.era];
        break;
    }
  }
}

// With TIME_NOSECONDS, "h:mm:ss tt" at 9:05:30 first yields "9:05:". The seconds field cuts this
// back to "9:05", the space after it is kept, and the marker follows: "9:05 AM".
void RenderTime(const LocaleData& data, const SYSTEMTIME& time, DWORD flags, const char16_t* picture, size_t length,
                std::u16string* out) {
  const DWORD drops = flags & (TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER);
  // A dropped field takes the literal text before it, back to the previous field, and the
  // literal text after it up to a space, as Windows writes it.
  size_t fieldEnd = out->size();
  bool skipping = false;
  const int hour = time.wHour;
  for (size_t i = 0; i < length;) {
    const support::PictureToken token = support::NextPictureToken<support::PictureFields::Time>(picture, length, i);
    i = token.end;
    if (token.letter == 0) {
      const size_t at = out->size();
      support::AppendPictureLiteral(picture, token, out);
      if (skipping) {
        const size_t space = out->find(u' ', at);
        skipping = space == std::u16string::npos;
        // Removes the literal up to its first space and keeps the rest. Without a space all of it
        // goes, and skipping carries on into the next literal.
        out->erase(at, (skipping ? out->size() : space) - at);
      }
      continue;
    }
    skipping = false;
    if (drops) {
      const char16_t c = token.letter;
      if ((c == u's' && (drops & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS))) ||
          (c == u'm' && (drops & TIME_NOMINUTESORSECONDS)) || (c == u't' && (drops & TIME_NOTIMEMARKER))) {
        out->resize(fieldEnd);
        skipping = true;
        continue;
      }
    }
    const size_t run = token.end - token.begin;
    const int width = run >= 2 ? 2 : 1;
    switch (token.letter) {
      case u'h':
        // The 24-hour flag also applies to h. Otherwise hours 0 and 12 are both written 12, and 13
        // becomes 1.
        if (flags & TIME_FORCE24HOURFORMAT)
          AppendNumber(out, hour, width);
        else
          AppendNumber(out, hour % 12 == 0 ? 12 : hour % 12, width);
        break;
      case u'H': AppendNumber(out, hour, width); break;
      case u'm': AppendNumber(out, time.wMinute, width); break;
      case u's': AppendNumber(out, time.wSecond, width); break;
      case u't': {
        const std::u16string& marker = hour < 12 ? data.am : data.pm;
        if (run >= 2) {
          *out += marker;
        } else if (!marker.empty()) {
          // A single t writes the marker's first character; a leading surrogate takes its second
          // half along, so that no pair is split.
          size_t units = (marker[0] >= 0xD800 && marker[0] < 0xDC00 && marker.size() > 1) ? 2 : 1;
          out->append(marker, 0, units);
        }
        break;
      }
    }
    // Only fields that were written move this mark, so several dropped in a row all cut back to
    // the same place.
    fieldEnd = out->size();
  }
}

bool IsValidTime(const SYSTEMTIME& time) {
  return time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

// The weekday is not looked at. DaysInMonth is asked only once the year and month are known to be
// in range.
bool IsValidDate(const SYSTEMTIME& time) {
  if (time.wYear < 1601 || time.wYear > 30827 || time.wMonth < 1 || time.wMonth > 12) return false;
  return time.wDay >= 1 && time.wDay <= support::DaysInMonth(time.wYear, time.wMonth);
}

SYSTEMTIME CurrentLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  // Seconds and milliseconds come from the same clock reading, so they cannot disagree.
  const int64_t seconds = now.tv_sec;
  PlatformLocalTime(&seconds, &local);
  SYSTEMTIME result{};
  // tm counts years from 1900 and months from 0, while SYSTEMTIME has the full year and months
  // from 1. Both count weekdays from Sunday as 0.
  result.wYear = static_cast<WORD>(local.tm_year + 1900);
  result.wMonth = static_cast<WORD>(local.tm_mon + 1);
  result.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  result.wDay = static_cast<WORD>(local.tm_mday);
  result.wHour = static_cast<WORD>(local.tm_hour);
  result.wMinute = static_cast<WORD>(local.tm_min);
  result.wSecond = static_cast<WORD>(local.tm_sec);
  result.wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
  return result;
}

}  // namespace nls
