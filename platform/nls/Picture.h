// The picture language of date and time formats, rendered with a locale's names.
#pragma once

#include <string>

#include "LocaleData.h"

namespace nls {

// Renders the date fields of a picture (d, M, y, g; other characters stand as they are)
// in a calendar. Appends to out.
void RenderDate(const Calendar& calendar, const CalendarDate& date, const char16_t* picture, size_t length,
                std::u16string* out);

// Renders the time fields of a picture (h, H, m, s, t) with the TIME_* flags applied.
void RenderTime(const LocaleData& data, const SYSTEMTIME& time, DWORD flags, const char16_t* picture, size_t length,
                std::u16string* out);

// The date fields (year 1601 to 30827, month, day of the month) are in range.
bool IsValidDate(const SYSTEMTIME& time);
// The time fields (hour, minute, second, millisecond) are in range.
bool IsValidTime(const SYSTEMTIME& time);

// The current local time.
SYSTEMTIME CurrentLocalTime();

// Hebrew numerals of a number from 1 to 999 (thousands are left out, as in years).
std::u16string HebrewNumeral(int value);

}  // namespace nls
