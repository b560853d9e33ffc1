/*
 * Reads the moment given with --at and writes moments as UTC or local text. ParseMoment has Read
 * split the text into fields, checks their ranges, and converts them by its own calendar
 * arithmetic when a zone is given or through the platform's local time when not. UtcText runs the
 * same arithmetic backwards. LocalText uses it to work out the zone's offset, which it does not
 * get from the platform directly.
 */
#include "Moment.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "Failure.h"
#include "Platform.h"

namespace host {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Years are counted from March, so the leap day falls at the end of the year; January and
  // February belong to the year before.
  year -= month <= 2;
  // Division in C++ rounds toward zero; subtracting 399 first makes negative years round down,
  // which keeps yearOfEra within 0 to 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31 for
  // April, 61 for May.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 146097 is the number of days in 400 years. For 1970-01-01 the era is 4 and dayOfEra 135080;
  // 584388 + 135080 - 719468 gives 0.
  return era * 146097 + dayOfEra - 719468;
}

// `month` must be 1 to 12, since it indexes the table.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads `count` digits at `*pos`; false when they are not there.
bool Digits(const std::string& text, size_t* pos, size_t count, int* value) {
  // `*pos` moves only when all the digits are there, but `*value` may already have changed on
  // failure.
  if (*pos + count > text.size()) return false;
  *value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[*pos + i];
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *value = *value * 10 + (c - '0');
  }
  *pos += count;
  return true;
}

// Steps over one character if it is among `choices`; otherwise, or at the end of the text, `*pos`
// stays.
bool Expect(const std::string& text, size_t* pos, const char* choices) {
  if (*pos >= text.size()) return false;
  for (const char* c = choices; *c; ++c)
    if (text[*pos] == *c) return ++*pos, true;
  return false;
}

struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool zoned = false;
  int offsetMinutes = 0;  // east of UTC
};

bool Read(const std::string& text, Fields* f) {
  size_t pos = 0;
  if (!Digits(text, &pos, 4, &f->year) || !Expect(text, &pos, "-") || !Digits(text, &pos, 2, &f->month) ||
      !Expect(text, &pos, "-") || !Digits(text, &pos, 2, &f->day) || !Expect(text, &pos, "Tt ") ||
      !Digits(text, &pos, 2, &f->hour) || !Expect(text, &pos, ":") || !Digits(text, &pos, 2, &f->minute))
    return false;
  // Seconds may be missing, but a colon commits the text to two more digits. "15:04" leaves second
  // at 0, and "15:04:" is refused.
  if (pos < text.size() && text[pos] == ':' && !(++pos, Digits(text, &pos, 2, &f->second))) return false;
  if (pos == text.size()) return true;
  f->zoned = true;
  if (Expect(text, &pos, "Zz")) return pos == text.size();
  // The sign has to be noted here, because Expect steps past it without saying which character
  // matched.
  const bool east = pos < text.size() && text[pos] == '+';
  int hours = 0, minutes = 0;
  if (!Expect(text, &pos, "+-") || !Digits(text, &pos, 2, &hours) || !Expect(text, &pos, ":") ||
      !Digits(text, &pos, 2, &minutes) || pos != text.size() || hours > 23 || minutes > 59)
    return false;
  // The sign covers hours and minutes together: "-05:30" is -(5 * 60 + 30) = -330.
  f->offsetMinutes = (east ? 1 : -1) * (hours * 60 + minutes);
  return true;
}

Failure Bad(const std::string& text, const std::string& why) {
  return Failure{"--at '" + text + "' " + why, kExitUsage};
}

}  // namespace

int64_t ParseMoment(const std::string& text) {
  Fields f;
  if (!Read(text, &f))
    throw Bad(text,
              "is not a moment such as 2027-01-03T15:04:05 (local time), 2027-01-03T15:04:05Z or "
              "2027-01-03T15:04:05+01:00");
  // The month is checked before DaysInMonth uses it, and || stops at the first failure. Second 60
  // is refused.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > DaysInMonth(f.year, f.month) || f.hour > 23 ||
      f.minute > 59 || f.second > 59)
    throw Bad(text, "names no such day or time");
  int64_t moment;
  if (f.zoned) {
    // A clock east of UTC is ahead, so its offset is subtracted: 15:04:05+01:00 is 14:04:05Z.
    moment = DaysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second -
             int64_t(f.offsetMinutes) * 60;
  } else {
    struct tm local = {};
    // struct tm counts years from 1900 and months from 0.
    local.tm_year = f.year - 1900;
    local.tm_mon = f.month - 1;
    local.tm_mday = f.day;
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.second;
    // A negative value says it is not known whether summer time applies on that date.
    local.tm_isdst = -1;
    moment = PlatformMakeTime(&local);
    // A time the clocks skip when they go forward comes back moved.
    if (moment == -1 || local.tm_hour != f.hour || local.tm_min != f.minute || local.tm_mday != f.day ||
        local.tm_mon != f.month - 1)
      throw Bad(text, "is no local time in this zone (TZ)");
  }
  if (moment < 0 || moment > kLastMoment)
    throw Bad(text, "is outside the moments the component renders (1970-01-01T00:00:00Z to 2038-01-19T03:14:07Z)");
  return moment;
}

std::string UtcText(int64_t moment) {
  // Rounds down for moments before the epoch too: -1 gives day -1 and second 86399, which is
  // 23:59:59 on 1969-12-31.
  const int64_t days = (moment >= 0 ? moment : moment - 86399) / 86400;
  const int64_t seconds = moment - days * 86400;
  // Back from day numbers to the civil date.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  // Takes out the leap days so that dividing by 365 gives the year within the era, again counted
  // from March.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  // Months 0 to 9 from March are March to December, 10 and 11 are January and February. For those
  // two the year below goes up by one, back to the calendar year.
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const long long year = yearOfEra + era * 400 + (month <= 2);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", year, month, day,
                static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

std::string LocalText(int64_t moment) {
  struct tm local = {};
  if (!PlatformLocalTime(&moment, &local)) return std::string();
  const int64_t asUtc = DaysFromCivil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday) * 86400 +
                        local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // Reading the local clock as if it were UTC and subtracting the real moment leaves the offset:
  // 16:04:05 local at 15:04:05Z gives 3600, written +01:00.
  const int64_t east = asUtc - moment;
  // The sign is printed separately, so hours and minutes come from the absolute size: -19800
  // becomes "-" and 05:30.
  const int64_t size = east < 0 ? -east : east;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, east < 0 ? '-' : '+',
                static_cast<int>(size / 3600), static_cast<int>(size / 60 % 60));
  return text;
}

}  // namespace host
