// Integers as text and the Gregorian calendar's arithmetic, shared by the families.
#include <gtest/gtest.h>

#include <climits>

#include "CivilCalendar.h"
#include "IntegerText.h"

namespace {

// minDigits counts digits without the sign: {-5, 3} gives "-005", four characters. LLONG_MIN is in
// the table because its magnitude does not fit a long long, so negating the value first would
// overflow.
TEST(IntegerText, WritesSignDigitsAndPadding) {
  const struct {
    long long value;
    int minDigits;
    const char16_t* text;
  } cases[] = {
      {0, 1, u"0"},
      {7, 2, u"07"},
      {2026, 2, u"2026"},
      {-5, 1, u"-5"},
      {-5, 3, u"-005"},
      {LLONG_MAX, 1, u"9223372036854775807"},
      {LLONG_MIN, 1, u"-9223372036854775808"},
  };
  for (const auto& c : cases) {
    // The leading "x" shows that AppendDecimal adds to the string and does not replace it.
    std::u16string text = u"x";
    support::AppendDecimal(c.value, c.minDigits, &text);
    EXPECT_EQ(text, std::u16string(u"x") + c.text) << c.value;
  }
  EXPECT_EQ(support::DecimalText(65001), u"65001");
}

TEST(CivilCalendar, LeapYearsAndMonthLengths) {
  for (int year : {1600, 2000, 2024, 2400}) EXPECT_TRUE(support::IsLeapYear(year)) << year;
  for (int year : {1601, 1700, 1900, 2023, 2100}) EXPECT_FALSE(support::IsLeapYear(year)) << year;
  EXPECT_EQ(support::DaysInMonth(2024, 2), 29);
  EXPECT_EQ(support::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(support::DaysInMonth(2023, 12), 31);
  EXPECT_EQ(support::DaysInMonth(2023, 4), 30);
}

// Day numbers count on by one from day to day, across months, years and centuries.
TEST(CivilCalendar, DayNumbersAreConsecutive) {
  EXPECT_EQ(support::DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(support::DayOfWeek(0), 4);  // a Thursday
  // 369 years of 365 days plus 89 leap days (92 fourth years less 1700, 1800 and 1900) make
  // 134774.
  EXPECT_EQ(support::DaysFromCivil(1601, 1, 1), -134774);
  EXPECT_EQ(support::DayOfWeek(support::DaysFromCivil(1601, 1, 1)), 1);  // a Monday
  // The counter steps once per calendar day, so one wrong month length or leap year puts it out of
  // step and ASSERT stops there.
  int expected = support::DaysFromCivil(1601, 1, 1);
  for (int year = 1601; year <= 2400; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= support::DaysInMonth(year, month); ++day)
        ASSERT_EQ(support::DaysFromCivil(year, month, day), expected++) << year << '-' << month << '-' << day;
}

}  // namespace
