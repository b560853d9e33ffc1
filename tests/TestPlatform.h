// What the suites need of their environment beyond the system's services, for suites built
// both here and for Windows.
//
// This platform can be told to report an older Windows version and to make its heap fail;
// Windows cannot, so a test that needs either starts with SKIP_WITHOUT_PLATFORM_SWITCHES()
// and is skipped there (the switch functions then do nothing and are never reached). A test
// whose expected text is CLDR's locale data (through ICU) rather than a rule of the system
// starts with SKIP_WITH_OTHER_LOCALE_DATA(): Windows (and Wine) carry locale data of their own,
// and give each locale its own ANSI code page where this platform's UTF-8 default gives 65001.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "Platform.h"

#ifdef _WIN32
// A case whose expectation is this platform's behaviour where Windows (or Wine) differs; the
// reason names the difference.
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << (reason)
#define SKIP_WITHOUT_PLATFORM_SWITCHES() \
  GTEST_SKIP() << "Windows cannot be made to report another version or to fail its heap on request"
#define SKIP_WITH_OTHER_LOCALE_DATA() \
  GTEST_SKIP() << "the expected text is CLDR's locale data in UTF-8; Windows has its own, in each locale's code page"
inline void PlatformSetVersion(DWORD, DWORD, DWORD) {}
inline void PlatformResetVersion() {}
inline void PlatformSetHeapFailure(LONG) {}
inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
#else
#define SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#define SKIP_WITHOUT_PLATFORM_SWITCHES() static_cast<void>(0)
#define SKIP_WITH_OTHER_LOCALE_DATA() static_cast<void>(0)
#endif

namespace test_platform {

#ifdef _WIN32
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

// Zones with daylight saving: Windows' C run time knows only the POSIX form of TZ.
#ifdef _WIN32
constexpr const char kNewYork[] = "EST5EDT";
constexpr const char kBerlin[] = "CET-1CEST";
#else
constexpr const char kNewYork[] = "America/New_York";
constexpr const char kBerlin[] = "Europe/Berlin";
#endif

// The C run time's time zone, as TZ gives it ("EST5", "CET-1CEST").
inline void SetTimeZone(const char* zone) {
#ifdef _WIN32
  _putenv_s("TZ", zone);
  _tzset();
#else
  setenv("TZ", zone, 1);
  tzset();
#endif
}

inline bool LocalTime(time_t value, struct tm* out) {
#ifdef _WIN32
  return localtime_s(out, &value) == 0;
#else
  return localtime_r(&value, out) != nullptr;
#endif
}

}  // namespace test_platform
