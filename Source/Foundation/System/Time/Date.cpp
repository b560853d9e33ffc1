#include "Date.h"

CT_Date::CT_Date(int32_t n_NewYear, int32_t n_NewMonth, int32_t n_NewDay) { v_Set(n_NewYear, n_NewMonth, n_NewDay); }

CT_Date::CT_Date(uint32_t n_DayNumber) { v_SetDayNumber(n_DayNumber); }

void CT_Date::v_Set(int32_t n_NewYear, int32_t n_NewMonth, int32_t n_NewDay) {
  n_Year = n_NewYear;
  n_Month = n_NewMonth;
  n_Day = n_NewDay;
}

uint32_t CT_Date::n_GetDaysInMonth(int32_t n_InMonth, int32_t n_InYear) const {
  switch (n_InMonth) {
    case 2: return (n_InYear % 4 == 0 && n_InYear % 100 != 0) || n_InYear % 400 == 0 ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
  }
}

int64_t CT_Date::n8_DayNumber() const {
  // Days of the months before month n + 1 of a common year; February adds the leap day.
  static const int16_t kan_DaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  int64_t n8_Days = n_Day;
  int64_t n = int64_t(n_Month) - 1;
  // Every month beyond 12 counts 31 days.
  if (n > 12) {
    n8_Days += 31 * (n - 12);
    n = 12;
  }
  if (n >= 1) n8_Days += kan_DaysBefore[n] + (n >= 2 && n_GetDaysInMonth(2, n_Year) == 29 ? 1 : 0);
  // C++ division truncates toward zero, as the day-number formula wants.
  const int64_t c = int64_t(n_Year) - 1;
  return 365 * c + c / 4 - c / 100 + c / 400 + n8_Days;
}

uint32_t CT_Date::n_GetDayNumber() const { return uint32_t(n8_DayNumber()); }

void CT_Date::v_SetDayNumber(uint32_t n_DayNumber) {
  const int64_t a = n_DayNumber;
  if (a >= 1) {
    // From day 1 on the search below finds the proleptic Gregorian date; it is reckoned
    // directly here, over 400-year eras of 146 097 days.
    const int64_t z = a - 1 + 306;  // days since 0000-03-01
    const int64_t n8_Era = z / 146097;
    const int64_t n8_OfEra = z - n8_Era * 146097;
    const int64_t n8_YearOfEra = (n8_OfEra - n8_OfEra / 1460 + n8_OfEra / 36524 - n8_OfEra / 146096) / 365;
    const int64_t n8_DayOfYear = n8_OfEra - (365 * n8_YearOfEra + n8_YearOfEra / 4 - n8_YearOfEra / 100);
    const int64_t n8_Shifted = (5 * n8_DayOfYear + 2) / 153;  // 0 = March
    const int32_t n_NewMonth = int32_t(n8_Shifted < 10 ? n8_Shifted + 3 : n8_Shifted - 9);
    v_Set(int32_t(n8_YearOfEra + n8_Era * 400 + (n_NewMonth <= 2 ? 1 : 0)), n_NewMonth,
          int32_t(n8_DayOfYear - (153 * n8_Shifted + 2) / 5 + 1));
    return;
  }
  // a / 366 - 1 never lies above the year that holds day a, so the search only moves up.
  int32_t y = int32_t(a / 366 - 1);
  do {
    ++y;
    v_Set(y, 1, 1);
  } while (a >= n8_DayNumber());
  --y;
  int32_t m = 0;
  do {
    ++m;
    v_Set(y, m, int32_t(n_GetDaysInMonth(m, y)));
  } while (n8_DayNumber() < a && m < 12);
  v_Set(y, m, 1);
  n_Day = int32_t(a - n8_DayNumber() + 1);
}

void sv_CompleteTm(struct tm* pso_Tm) {
  if (!pso_Tm) return;
  const int32_t n_Month = int32_t(int64_t(pso_Tm->tm_mon) + 1);
  const int64_t n8_Day = CT_Date(pso_Tm->tm_year, n_Month, pso_Tm->tm_mday).n_GetDayNumber();
  const int64_t n8_First = CT_Date(pso_Tm->tm_year, 1, 1).n_GetDayNumber();
  pso_Tm->tm_yday = int(n8_Day - n8_First);
  // Day 1, 0001-01-01, was a Monday.
  if (pso_Tm->tm_wday == -1) pso_Tm->tm_wday = int(n8_Day % 7);
}
