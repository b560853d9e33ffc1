// Local time: the C library's localtime, mktime and standard-time offset, as the system's own
// code asks for them. Here they are answered from the zone data without the C library's
// process-wide lock and without a file-system call per conversion; the Windows build keeps the
// C run-time's own functions, whose zone data come from Windows.
#pragma once

#include <stdint.h>
#include <time.h>

#ifdef _WIN32

// Broken-down local time of *time in result; null when the C run-time rejects the time.
static inline struct tm* PlatformLocalTime(const int64_t* time, struct tm* result) {
  const __time64_t value = *time;
  return _localtime64_s(result, &value) == 0 ? result : NULL;
}

// mktime: normalises *record and returns its time value, -1 when it has none.
static inline int64_t PlatformMakeTime(struct tm* record) { return (int64_t)_mktime64(record); }

// The standard-time offset in seconds west of UTC, after the run-time's zone initialisation.
static inline LONG PlatformZoneOffset(void) {
  _tzset();
  return (LONG)_timezone;
}

static inline struct tm* PlatformLocalTimeAndOffset(const int64_t* time, struct tm* result, LONG* standardWest) {
  *standardWest = PlatformZoneOffset();
  return PlatformLocalTime(time, result);
}

// The current moment, in seconds since 1970 UTC: the C run-time's clock, which no host fixes.
static inline int64_t PlatformCurrentTime(void) { return (int64_t)_time64(NULL); }

#else

#include "Types.h"

PLATFORM_BEGIN_DECLS

// Broken-down local time of *time in result, as localtime_r gives it (tm_gmtoff and tm_zone
// included); null when the year does not fit the record, or when time or result is null.
PLATFORM_API struct tm* WINAPI PlatformLocalTime(const int64_t* time, struct tm* result);

// mktime: the time value of the local time in *record, which it then normalises, with the
// C library's reading of tm_isdst (-1 unknown, 0 standard, above 0 daylight saving), of
// out-of-range fields and of times in a gap or an overlap; -1 when there is none.
PLATFORM_API int64_t WINAPI PlatformMakeTime(struct tm* record);

// The C library's `timezone` after tzset: the standard-time offset in seconds west of UTC.
PLATFORM_API LONG WINAPI PlatformZoneOffset(void);

// Both of the above from one reading of the zone in effect.
PLATFORM_API struct tm* WINAPI PlatformLocalTimeAndOffset(const int64_t* time, struct tm* result, LONG* standardWest);

// The current moment, in seconds since 1970 UTC: time()'s answer, unless a host has fixed it.
PLATFORM_API int64_t WINAPI PlatformCurrentTime(void);
// Fixes the current moment of every caller in the process at *moment (a host rendering a
// chosen moment, or one moment for all it shows); null lets the system's clock answer again.
PLATFORM_API void WINAPI PlatformFixCurrentTime(const int64_t* moment);

PLATFORM_END_DECLS

#endif
