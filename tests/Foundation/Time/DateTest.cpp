/*
 * Checks the calendar arithmetic of CT_Date and sv_CompleteTm, first with tables of known values,
 * then by walking through all days of years 1 to 9999 beside std::chrono. Day numbers count from 1
 * for 1 January of year 1, and dates are converted in both directions. Past year 9999 only the
 * round trip from number to date and back is checked, along with the month and day ranges. The
 * last test feeds extreme fields, for which mostly no exact result is expected.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Date.h"

namespace {
namespace chr = std::chrono;

// Day number of 1970-01-01, where the standard library's day count starts.
constexpr int32_t kn_UnixEpochDay = 719163;

TEST(DateTest, MonthLengths) {
  const CT_Date co_Date(1, 1, 1);
  // A month outside 1 to 12 gives 31 days. The leap year rule runs on through zero and negative
  // years: -4 and 0 have a 29 February, -100 does not.
  struct {
    int32_t n_Month, n_Year;
    uint32_t n_Days;
  } const aso_Cases[] = {
      {2, 1900, 28}, {2, 2000, 29},  {2, 2004, 29}, {2, 2100, 28}, {2, 2023, 28}, {1, 2023, 31},
      {4, 2023, 30}, {6, 1, 30},     {9, 9999, 30}, {11, 4, 30},   {12, 7, 31},   {13, 2000, 31},
      {0, 2000, 31}, {-3, 2000, 31}, {2, -4, 29},   {2, -100, 28}, {2, 0, 29},
  };
  for (const auto& so : aso_Cases)
    EXPECT_EQ(co_Date.n_GetDaysInMonth(so.n_Month, so.n_Year), so.n_Days) << so.n_Month << "/" << so.n_Year;
}

TEST(DateTest, DayNumbersOfKnownDates) {
  // Day 0 stands for the day before the first: 2000-3-0 gives 730179, the number of 29 February.
  // Month 13 of 1999 gives 730120, the same as 1 January 2000.
  struct {
    int32_t y, m, d;
    uint32_t n_Day;
  } const aso_Cases[] = {
      {1, 1, 1, 1},
      {1, 1, 2, 2},
      {1, 1, 0, 0},
      {1, 12, 31, 365},
      {2, 1, 1, 366},
      {1900, 1, 1, 693596},
      {1970, 1, 1, 719163},
      {1997, 1, 1, 729025},
      {1997, 1, 0, 729024},
      {2000, 2, 29, 730179},
      {2000, 3, 1, 730180},
      {2000, 3, 0, 730179},
      {9999, 12, 31, 3652059},
      // Months beyond 12 add 31 days each.
      {1999, 13, 1, 730120},
      {1999, 14, 1, 730151},
  };
  for (const auto& so : aso_Cases)
    EXPECT_EQ(CT_Date(so.y, so.m, so.d).n_GetDayNumber(), so.n_Day) << so.y << "-" << so.m << "-" << so.d;
}

TEST(DateTest, DatesOfKnownDayNumbers) {
  struct {
    uint32_t n_Day;
    int32_t y, m, d;
  } const aso_Cases[] = {
      {1, 1, 1, 1},           {365, 1, 12, 31},     {366, 2, 1, 1},       {729025, 1997, 1, 1},
      {730179, 2000, 2, 29},  {730180, 2000, 3, 1}, {693596, 1900, 1, 1}, {3652059, 9999, 12, 31},
      {730119, 1999, 12, 31}, {730120, 2000, 1, 1},
  };
  for (const auto& so : aso_Cases) {
    const CT_Date co_Date(so.n_Day);
    EXPECT_EQ(co_Date.n_GetYear(), so.y) << so.n_Day;
    EXPECT_EQ(co_Date.n_GetMonth(), so.m) << so.n_Day;
    EXPECT_EQ(co_Date.n_GetDay(), so.d) << so.n_Day;
  }
}

// Every date of four-digit years against the standard library's civil calendar: the day
// number, its inverse, the weekday and the day of the year.
TEST(DateTest, EveryDayOfYearsOneToNineThousandNineHundredNinetyNine) {
  const uint32_t n_Last = CT_Date(9999, 12, 31).n_GetDayNumber();
  int n_Failures = 0;
  CT_Date co_Date(0u);
  // The walk stops after ten failures, so that one wrong rule does not report millions of days.
  for (uint32_t n = 1; n <= n_Last && n_Failures < 10; ++n) {
    // The subtraction is done in signed 64 bits because days before 1970 give negative counts: n =
    // 1 becomes -719162, and n = 719163 becomes 0, which is 1970-01-01.
    const chr::year_month_day co_Civil{chr::sys_days{chr::days{int64_t(n) - kn_UnixEpochDay}}};
    const int32_t y = int32_t(co_Civil.year());
    const int32_t m = int32_t(unsigned(co_Civil.month()));
    const int32_t d = int32_t(unsigned(co_Civil.day()));
    co_Date.v_SetDayNumber(n);
    const bool b_Date = co_Date.n_GetYear() == y && co_Date.n_GetMonth() == m && co_Date.n_GetDay() == d;
    // The same object now takes the reverse way. The fields must be compared before this call, as
    // it overwrites what v_SetDayNumber produced.
    co_Date.v_Set(y, m, d);
    const bool b_Number = co_Date.n_GetDayNumber() == n;

    struct tm so_Tm = {};
    // The year goes in as it is, not as years since 1900 as the C library has it; the month does
    // count from 0.
    so_Tm.tm_year = y;
    so_Tm.tm_mon = m - 1;
    so_Tm.tm_mday = d;
    so_Tm.tm_wday = -1;
    sv_CompleteTm(&so_Tm);
    const chr::sys_days co_YearStart{chr::year_month_day{co_Civil.year(), chr::January, chr::day{1}}};
    const int n_Yday = int((chr::sys_days{co_Civil} - co_YearStart).count());
    const bool b_Tm = so_Tm.tm_wday == int(chr::weekday{co_Civil}.c_encoding()) && so_Tm.tm_yday == n_Yday;

    if (!(b_Date && b_Number && b_Tm)) {
      ++n_Failures;
      ADD_FAILURE() << "day " << n << " is " << y << "-" << m << "-" << d << ": date " << b_Date << ", number "
                    << b_Number << ", weekday/yday " << so_Tm.tm_wday << "/" << so_Tm.tm_yday;
    }
  }
}

// Beyond four-digit years, up to the last day number: the date gives its number back and
// has a month and day in range.
TEST(DateTest, LargeDayNumbersGiveTheirNumberBack) {
  // The counter has 64 bits because a 32-bit one could never exceed UINT32_MAX, and the loop would
  // not end.
  for (uint64_t n8 = 3652059; n8 <= UINT32_MAX; n8 += 999983) {
    for (uint32_t n : {uint32_t(n8), uint32_t(n8 + 1), uint32_t(n8 + 365)}) {
      const CT_Date co_Date(n);
      ASSERT_GE(co_Date.n_GetMonth(), 1) << n;
      ASSERT_LE(co_Date.n_GetMonth(), 12) << n;
      ASSERT_GE(co_Date.n_GetDay(), 1) << n;
      ASSERT_LE(uint32_t(co_Date.n_GetDay()), co_Date.n_GetDaysInMonth(co_Date.n_GetMonth(), co_Date.n_GetYear())) << n;
      ASSERT_EQ(CT_Date(co_Date.n_GetYear(), co_Date.n_GetMonth(), co_Date.n_GetDay()).n_GetDayNumber(), n);
    }
  }
  // The steps above end short of the largest day number, so it gets its own check.
  const CT_Date co_Last(UINT32_MAX);
  EXPECT_EQ(CT_Date(co_Last.n_GetYear(), co_Last.n_GetMonth(), co_Last.n_GetDay()).n_GetDayNumber(), UINT32_MAX);
}

TEST(DateTest, CompleteTmFillsWeekdayOnlyWhenUnset) {
  // The last case passes weekday 5 for 1 January 1997, a Wednesday (3), and 5 must stay. The day
  // of the year is filled in regardless, counting from 0: 1 March 2000 is 31 + 29 = 60.
  struct {
    int y, m, d, n_WdayIn, n_Wday, n_Yday;
  } const aso_Cases[] = {
      {1997, 0, 1, -1, 3, 0}, {2000, 11, 31, -1, 0, 365}, {1999, 11, 31, -1, 5, 364},
      {1, 0, 1, -1, 1, 0},    {2000, 2, 1, -1, 3, 60},    {1997, 0, 1, 5, 5, 0},
  };
  for (const auto& so : aso_Cases) {
    struct tm so_Tm = {};
    so_Tm.tm_year = so.y;
    so_Tm.tm_mon = so.m;
    so_Tm.tm_mday = so.d;
    so_Tm.tm_wday = so.n_WdayIn;
    // Nonzero values here reveal whether fields that the call has no business with get cleared.
    so_Tm.tm_hour = 7;
    so_Tm.tm_isdst = 1;
    sv_CompleteTm(&so_Tm);
    EXPECT_EQ(so_Tm.tm_wday, so.n_Wday) << so.y << "-" << so.m + 1 << "-" << so.d;
    EXPECT_EQ(so_Tm.tm_yday, so.n_Yday) << so.y << "-" << so.m + 1 << "-" << so.d;
    EXPECT_EQ(so_Tm.tm_year, so.y);
    EXPECT_EQ(so_Tm.tm_hour, 7);
    EXPECT_EQ(so_Tm.tm_isdst, 1);
  }
}
}  // namespace

namespace {
// Fields are not validated, but no value makes the arithmetic overflow or run away.
TEST(DateTest, ExtremeFieldsStayDefined) {
  // At 31 days a month the true count is about 66 billion and does not fit 32 bits. The unsigned
  // difference of the two numbers is still 31.
  const uint32_t n_Far = CT_Date(2000, INT32_MAX - 1, 1).n_GetDayNumber();
  EXPECT_EQ(CT_Date(2000, INT32_MAX, 1).n_GetDayNumber() - n_Far, 31u);
  // A month below 1 adds no days, so it gives the same number as January.
  EXPECT_EQ(CT_Date(2000, INT32_MIN, 5).n_GetDayNumber(), CT_Date(2000, 1, 5).n_GetDayNumber());
  (void)CT_Date(INT32_MAX, 12, INT32_MAX).n_GetDayNumber();
  (void)CT_Date(INT32_MIN, 1, INT32_MIN).n_GetDayNumber();
  CT_Date(UINT32_MAX).n_GetDayNumber();

  struct tm so_Tm = {};
  so_Tm.tm_year = INT32_MAX;
  so_Tm.tm_mon = INT32_MAX;
  so_Tm.tm_mday = INT32_MIN;
  so_Tm.tm_wday = -1;
  sv_CompleteTm(&so_Tm);
  // A null pointer must be accepted; returning at all is the check.
  sv_CompleteTm(nullptr);
}
}  // namespace
