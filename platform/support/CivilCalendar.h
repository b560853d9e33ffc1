// Arithmetic of the proleptic Gregorian calendar, which every calendar of the platform
// starts from.
#pragma once

namespace support {

bool IsLeapYear(int year);
// Days of a month (1 to 12) of a year.
int DaysInMonth(int year, int month);
// Days since 1970-01-01 (negative before it) of a valid date.
int DaysFromCivil(int year, int month, int day);
// 0 = Sunday.
int DayOfWeek(int daysFromCivil);

}  // namespace support
