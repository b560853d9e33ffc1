// Arithmetic of the proleptic Gregorian calendar, which every calendar of the platform
// starts from. Over the whole 64-bit range, as local time needs it; the int forms serve the
// calendars of the locale services, whose years fit a WORD.
#pragma once

#include <stdint.h>

namespace support {

// Days before each month (0 to 12) of a common year and of a leap year.
inline constexpr int kDaysBeforeMonth[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                                {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

inline constexpr bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Division that rounds toward negative infinity.
inline constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 (negative before it) of a valid date, counted in 400-year eras that
// start on 1 March, so that the leap day ends a year.
inline constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The date of a day number of DaysFromCivil.
inline void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = int(doy - (153 * mp + 2) / 5 + 1);
  *month = int(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2);
}

// Days of a month (1 to 12) of a year.
inline constexpr int DaysInMonth(int64_t year, int month) {
  return kDaysBeforeMonth[IsLeapYear(year)][month] - kDaysBeforeMonth[IsLeapYear(year)][month - 1];
}

// 0 = Sunday; 1970-01-01 was a Thursday.
inline constexpr int DayOfWeek(int64_t daysFromCivil) {
  const int64_t weekday = (daysFromCivil + 4) % 7;
  return int(weekday < 0 ? weekday + 7 : weekday);
}

}  // namespace support
