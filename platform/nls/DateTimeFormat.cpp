// GetDateFormat and GetTimeFormat: the picture language rendered with a locale's names.
#include "Guard.h"
#include "LocaleData.h"
#include "Output.h"
#include "PerThread.h"
#include "Picture.h"

namespace {

constexpr DWORD kDateStyles = DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH | DATE_MONTHDAY;
constexpr DWORD kDateFlags = kDateStyles | DATE_USE_ALT_CALENDAR | DATE_LTRREADING | DATE_RTLREADING | DATE_AUTOLAYOUT |
                             LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
constexpr DWORD kTimeFlags = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                             LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;

// A date rendering checks the date fields, a time rendering the time fields; the other
// half of the record is not read.
bool TakeTime(const SYSTEMTIME* given, bool (*valid)(const SYSTEMTIME&), SYSTEMTIME* time) {
  // A null time means now, and the current time is not passed through the validity check.
  if (!given) {
    *time = nls::CurrentLocalTime();
    return true;
  }
  if (!valid(*given)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *time = *given;
  return true;
}

// The fallback must not be empty, as its first element is returned unchecked, by reference into
// the caller's list.
const std::u16string& First(const std::vector<std::u16string>& list, const std::vector<std::u16string>& fallback) {
  return list.empty() ? fallback[0] : list[0];
}

// Renders into out; false with the thread's last error set.
bool FormatDate(const nls::LocaleData& data, DWORD flags, const SYSTEMTIME* given, const char16_t* picture,
                size_t length, std::u16string* out) {
  // styles & (styles - 1) clears the lowest set bit, so anything left means two styles at once:
  // short (1) with long (2) is 3, and 3 & 2 leaves 2.
  DWORD styles = flags & kDateStyles;
  // The user's overrides concern the locale's pictures: with a picture of the caller's the flag is refused.
  if ((flags & ~kDateFlags) || (styles & (styles - 1)) || (picture && (styles || (flags & LOCALE_NOUSEROVERRIDE))) ||
      ((flags & DATE_LTRREADING) && (flags & DATE_RTLREADING))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  SYSTEMTIME time;
  if (!TakeTime(given, nls::IsValidDate, &time)) return false;
  // True only where the alternative calendar differs from the default one; otherwise the ordinary
  // pictures are used even with the flag set.
  const bool alt = (flags & DATE_USE_ALT_CALENDAR) && data.altCalendar != data.defaultCalendar;
  const nls::Calendar& calendar = (flags & DATE_USE_ALT_CALENDAR) ? *data.altCalendar : *data.defaultCalendar;
  if (!picture) {
    const std::u16string* chosen;
    // Each style takes the first picture of its list. Month-day has no alternative list, and the
    // last branch serves both DATE_SHORTDATE and no style at all.
    if (styles == DATE_LONGDATE)
      chosen = alt ? &First(data.altLongDates, data.longDates) : &data.longDates[0];
    else if (styles == DATE_YEARMONTH)
      chosen = alt ? &First(data.altYearMonths, data.yearMonths) : &data.yearMonths[0];
    else if (styles == DATE_MONTHDAY)
      chosen = &data.monthDays[0];
    else
      chosen = alt ? &First(data.altShortDates, data.shortDates) : &data.shortDates[0];
    picture = chosen->data();
    length = chosen->size();
  }
  out->clear();
  // The left-to-right or right-to-left mark must precede the text it governs; the flag check above
  // leaves at most one of them.
  if (flags & DATE_LTRREADING) out->push_back(0x200E);
  if (flags & DATE_RTLREADING) out->push_back(0x200F);
  nls::CalendarDate date = nls::SplitDate(calendar, time.wYear, time.wMonth, time.wDay);
  nls::RenderDate(calendar, date, picture, length, out);
  return true;
}

bool FormatTime(const nls::LocaleData& data, DWORD flags, const SYSTEMTIME* given, const char16_t* picture,
                size_t length, std::u16string* out) {
  // Unlike the date styles, the TIME_ flags may accompany a caller's picture; they go on to
  // RenderTime with it.
  if ((flags & ~kTimeFlags) || (picture && (flags & LOCALE_NOUSEROVERRIDE))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  SYSTEMTIME time;
  if (!TakeTime(given, nls::IsValidTime, &time)) return false;
  if (!picture) {
    picture = data.times[0].data();
    length = data.times[0].size();
  }
  out->clear();
  nls::RenderTime(data, time, flags, picture, length, out);
  return true;
}

size_t Length(const WCHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// The thread's text and widened picture, kept from call to call so that their blocks are reused.
struct Buffers {
  // Two separate strings, because the formatter clears and fills text while it still has the
  // picture to read.
  std::u16string picture, text;
};
constinit thread_local support::PerThread<Buffers> t_Buffers;

using Formatter = bool (*)(const nls::LocaleData&, DWORD, const SYSTEMTIME*, const char16_t*, size_t, std::u16string*);

// Checks run in order: output buffer, locale, then flags and time inside the formatter, and a
// failure at each gives 0. A null picture passes through as null and makes the formatter choose
// the locale's own.
INT FormatWide(Formatter format, LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out,
               INT count) {
  if (!nls::CheckOutput(out, count)) return 0;
  const nls::LocaleData* data = nls::FindLocaleData(locale);
  if (!data) return 0;
  // The reference is into the thread's buffer, so the text must be copied out before the same
  // thread formats again.
  std::u16string& text = t_Buffers.Get().text;
  if (!format(*data, flags, time, picture, picture ? Length(picture) : 0, &text)) return 0;
  return nls::ReturnWide(text, out, count);
}

INT FormatNarrow(Formatter format, LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR picture, LPSTR out,
                 INT count) {
  if (!nls::CheckOutput(out, count)) return 0;
  const nls::LocaleData* data = nls::FindLocaleData(locale);
  if (!data) return 0;
  UINT codePage = nls::NarrowCodePage(*data, flags);
  Buffers& buffers = t_Buffers.Get();
  // A short picture below 0x80 is widened on the stack; any other as the narrow forms do.
  // Whether the page keeps ASCII is asked once, for the picture and the result.
  const bool keepsAscii = codepage::KeepsAscii(codePage);
  char16_t shortPicture[128];
  // Null stays null to ask for the locale's picture, whereas an empty string becomes a non-null
  // pointer with length 0 and so is rendered as an empty picture.
  const char16_t* widePicture = nullptr;
  size_t wideLength = 0;
  if (picture) {
    const size_t bytes = strlen(picture);
    // Up to 127 bytes fit this path. No terminator is needed, since the formatter takes the
    // length. If WidenAsciiRun returns false, the whole picture goes to the conversion below.
    if (keepsAscii && bytes < sizeof shortPicture / sizeof shortPicture[0] &&
        codepage::WidenAsciiRun(picture, bytes, shortPicture)) {
      widePicture = shortPicture;
      wideLength = bytes;
    } else if (nls::NarrowToWide(picture, codePage, &buffers.picture)) {
      widePicture = buffers.picture.data();
      wideLength = buffers.picture.size();
    } else {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  if (!format(*data, flags, time, widePicture, wideLength, &buffers.text)) return 0;
  return nls::ReturnNarrow(buffers.text, codePage, out, count, keepsAscii ? 1 : 0);
}

}  // namespace

extern "C" {

// The four exports pair a formatter with a character width and hold no logic of their own.
INT WINAPI GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR dateStr,
                          INT dateCount) {
  return support::GuardLastError<INT>(
      0, [&] { return FormatWide(FormatDate, locale, flags, date, format, dateStr, dateCount); });
}

INT WINAPI GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR dateStr,
                          INT dateCount) {
  return support::GuardLastError<INT>(
      0, [&] { return FormatNarrow(FormatDate, locale, flags, date, format, dateStr, dateCount); });
}

INT WINAPI GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR timeStr,
                          INT timeCount) {
  return support::GuardLastError<INT>(
      0, [&] { return FormatWide(FormatTime, locale, flags, time, format, timeStr, timeCount); });
}

INT WINAPI GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR timeStr,
                          INT timeCount) {
  return support::GuardLastError<INT>(
      0, [&] { return FormatNarrow(FormatTime, locale, flags, time, format, timeStr, timeCount); });
}

}  // extern "C"
