#pragma once

#include <stdint.h>
#include <time.h>

// A date of the proleptic Gregorian calendar and its day number, a running count of days
// with 0001-01-01 as day 1. The fields are not validated: the arithmetic applies to
// whatever they hold, and a day of 0 stands for the day before the 1st. Day numbers
// below 1 are outside the class's range. Plain value; owns nothing.
class CT_Date {
 public:
  CT_Date(int32_t n_Year, int32_t n_Month, int32_t n_Day);
  explicit CT_Date(uint32_t n_DayNumber);

  void v_Set(int32_t n_Year, int32_t n_Month, int32_t n_Day);
  void v_SetDayNumber(uint32_t n_DayNumber);
  uint32_t n_GetDayNumber() const;
  uint32_t n_GetDaysInMonth(int32_t n_Month, int32_t n_Year) const;

  int32_t n_GetYear() const { return n_Year; }
  int32_t n_GetMonth() const { return n_Month; }
  int32_t n_GetDay() const { return n_Day; }

 private:
  // Wide enough that no field value overflows; the public result is its low 32 bits.
  int64_t n8_DayNumber() const;

  int32_t n_Year;
  int32_t n_Month;
  int32_t n_Day;
};

// Fills the day of the year and, when the weekday field is -1, the weekday of a record
// whose year field holds the full year (not year - 1900).
void sv_CompleteTm(struct tm* pso_Tm);
