// The platform's localtime, mktime and zone offset against the C library's own, over zones of
// every shape and the moments around each of their transitions.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <functional>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Platform.h"

namespace {

// nullptr: TZ unset (the system's zone file).
const char* const kZones[] = {
    nullptr,
    "",
    "UTC",
    "America/New_York",     // daylight saving, northern hemisphere
    "Australia/Sydney",     // daylight saving, southern hemisphere
    "Asia/Kolkata",         // half-hour offset
    "Asia/Kathmandu",       // 45-minute offset
    "Australia/Lord_Howe",  // half an hour of daylight saving
    "Europe/Dublin",        // winter time flagged as daylight saving
    "America/Sao_Paulo",    // daylight saving abolished
    "Africa/Casablanca",    // daylight saving suspended each Ramadan
    "Antarctica/Troll",     // two hours of daylight saving
    "Pacific/Chatham",      // 12:45 and 13:45
    ":Europe/Paris",        // leading colon
    "/usr/share/zoneinfo/Asia/Tehran",
    "EST5EDT",                 // a zone file with a rule's name
    "EST5EDT,M3.2.0,M11.1.0",  // POSIX rules
    "EST5",
    "CET-1CEST,M3.5.0,M10.5.0/3",
    "AEST-10AEDT,M10.1.0,M4.1.0/3",
    "<+0545>-5:45",
    "IST-2IDT,M3.4.4/26,M10.5.0",
    "XXX3YYY,J60,J300/-1",
    "garbage",  // no rule: the C library's own answers
    "ABC5DEF",
    "EST5EDT,60,300",
};

// Keeps an unset TZ apart from an empty one in failure messages.
std::string Name(const char* zone) { return zone ? std::string("TZ=") + zone : std::string("TZ unset"); }

// Null removes the variable, which is not the same as an empty value. tzset is needed because
// localtime_r need not look at TZ again by itself, and because the tests read the library's global
// timezone.
void UseZone(const char* zone) {
  if (zone)
    setenv("TZ", zone, 1);
  else
    unsetenv("TZ");
  tzset();
}

// Serves as the comparison itself as well as the message: two results are equal when these texts
// are. The zone's abbreviation is thereby compared by its characters, not by its pointer. tm_year
// is widened before 1900 is added, since a year near INT_MAX would overflow an int.
std::string Describe(const struct tm& tm) {
  char text[200];
  snprintf(text, sizeof text, "%lld-%02d-%02d %02d:%02d:%02d wday %d yday %d dst %d off %ld %s",
           static_cast<long long>(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
           tm.tm_wday, tm.tm_yday, tm.tm_isdst, tm.tm_gmtoff, tm.tm_zone ? tm.tm_zone : "(null)");
  return text;
}

// The platform's localtime as the C library's: both null, or every field the same.
::testing::AssertionResult SameLocalTime(int64_t t) {
  const time_t value = time_t(t);
  struct tm expected = {}, actual = {};
  const bool libraryOk = localtime_r(&value, &expected) != nullptr;
  const bool platformOk = PlatformLocalTime(&t, &actual) != nullptr;
  // Failure is a valid answer as long as both sides fail.
  if (libraryOk != platformOk)
    return ::testing::AssertionFailure() << t << ": library " << libraryOk << ", platform " << platformOk;
  if (libraryOk && Describe(expected) != Describe(actual))
    return ::testing::AssertionFailure() << t << ": library " << Describe(expected) << ", platform "
                                         << Describe(actual);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameMakeTime(const struct tm& in) {
  // Each side gets its own copy, because mktime normalizes its argument in place; the rewritten
  // fields are compared along with the returned value.
  struct tm expected = in, actual = in;
  errno = 0;
  const int64_t libraryValue = mktime(&expected);
  // Saved at once, before another call can change errno.
  const int libraryErrno = errno;
  errno = 0;
  const int64_t platformValue = PlatformMakeTime(&actual);
  const int platformErrno = errno;
  // The value -1 is ambiguous: it means failure, but also the second before the epoch. Only then
  // is errno compared too; it was cleared before each call so that an old error cannot decide.
  if (libraryValue != platformValue || Describe(expected) != Describe(actual) ||
      (libraryValue == -1 && libraryErrno != platformErrno))
    return ::testing::AssertionFailure() << "from " << Describe(in) << " dst " << in.tm_isdst << ": library "
                                         << libraryValue << " " << Describe(expected) << ", platform " << platformValue
                                         << " " << Describe(actual);
  return ::testing::AssertionSuccess();
}

// Transitions of the C library's zone within [from, to): the first second of each new offset,
// flag or abbreviation.
std::vector<int64_t> Transitions(int64_t from, int64_t to) {
  // All three parts are needed: a zone may change its flag or abbreviation while the offset stays
  // the same.
  auto key = [](int64_t t) {
    const time_t value = time_t(t);
    struct tm tm = {};
    localtime_r(&value, &tm);
    return std::to_string(tm.tm_gmtoff) + "/" + std::to_string(tm.tm_isdst) + "/" + tm.tm_zone;
  };
  std::vector<int64_t> found;
  std::string previous = key(from);
  // Samples each half hour and looks closer only where the key has changed, which keeps the scan
  // of a whole year affordable.
  for (int64_t t = from + 1800; t < to; t += 1800) {
    const std::string current = key(t);
    if (current == previous) continue;
    // Bisection keeps the old key at low and the new one at high. An interval of 1800 seconds
    // shrinks to 1 in at most 11 halvings, and high is then the first second of the new state.
    int64_t low = t - 1800, high = t;  // key(low) == previous, key(high) != previous
    while (high - low > 1) {
      const int64_t mid = low + (high - low) / 2;
      (key(mid) == previous ? low : high) = mid;
    }
    found.push_back(high);
    previous = current;
  }
  return found;
}

// timegm reads the fields as UTC, so the result does not depend on the zone under test. tm_mday
// must be 1, as day 0 would mean 31 December of the year before.
int64_t YearStart(int year) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mday = 1;
  return int64_t(timegm(&tm));
}

// TZ belongs to the whole process, so the fixture puts it back after each test; otherwise later
// tests would run in the last zone used here.
class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    saved_ = tz ? std::string(tz) : std::string();
    // Kept apart from saved_, because an empty TZ and an unset one both leave that string empty.
    hadTz_ = tz != nullptr;
  }
  void TearDown() override { UseZone(hadTz_ ? saved_.c_str() : nullptr); }

 private:
  std::string saved_;
  bool hadTz_ = false;
};

TEST_F(LocalTimeTest, AgreesWithTheLibraryAroundEveryTransition) {
  const int kYears[] = {1970, 1971, 1987, 1996, 1997, 2007, 2011, 2019, 2022,
                        2023, 2024, 2025, 2026, 2037, 2038, 2040, 2100};
  for (const char* zone : kZones) {
    SCOPED_TRACE(Name(zone));
    UseZone(zone);
    // timezone counts seconds west of UTC, so New York gives 18000 and zones east of Greenwich
    // give negative numbers.
    EXPECT_EQ(PlatformZoneOffset(), int32_t(timezone));
    int transitions = 0;
    for (int year : kYears) {
      const int64_t from = YearStart(year), to = YearStart(year + 1);
      for (int64_t t : Transitions(from, to)) {
        ++transitions;
        // t is the first second of the new state, so -1 and 0 lie on either side of the change.
        // The other distances fall at and near half an hour, one hour, two hours and a day from
        // it.
        for (int64_t d : {-86400, -3601, -3600, -1801, -1, 0, 1, 1799, 2700, 3599, 3600, 3601, 7199, 7200, 86400}) {
          ASSERT_TRUE(SameLocalTime(t + d));
        }
      }
      ASSERT_TRUE(SameLocalTime(from));
      // A moment in early July, 182 days and 03:25:45 into the year. With the start of the year it
      // also tests zones that have no transitions at all.
      ASSERT_TRUE(SameLocalTime(from + 182 * 86400 + 12345));
    }
    // Guards against an empty test: if no zone files were found, Transitions could return nothing
    // and the loops above would pass unnoticed. Two changes in each of 17 years make 34, so 30
    // leaves some room.
    if (zone && strcmp(zone, "America/New_York") == 0) {
      EXPECT_GE(transitions, 30);
    }
    // The offset must still agree after the conversions, not just right after the change of zone.
    EXPECT_EQ(PlatformZoneOffset(), int32_t(timezone));
  }
}

TEST_F(LocalTimeTest, AgreesWithTheLibraryOverTheWholeRange) {
  std::mt19937_64 random(15);
  // Includes moments whose year does not fit tm_year: INT64_MAX seconds are about 292 billion
  // years, so both sides have to return null there.
  const int64_t kEdges[] = {0,
                            -1,
                            INT32_MAX,
                            int64_t(INT32_MAX) + 1,
                            INT32_MIN,
                            int64_t(INT32_MIN) - 1,
                            INT64_MAX,
                            INT64_MIN,
                            INT64_MAX / 2,
                            INT64_MIN / 2,
                            67767976233532799LL,
                            67767976233532800LL,
                            67767976233316800LL,
                            -67768040609740800LL,
                            -67768040609740801LL,
                            -67768040609827200LL,
                            1LL << 59,
                            -(1LL << 59),
                            -(1LL << 59) - 1,
                            253402300799LL,
                            -62135596800LL};
  for (const char* zone : kZones) {
    SCOPED_TRACE(Name(zone));
    UseZone(zone);
    for (int64_t t : kEdges) ASSERT_TRUE(SameLocalTime(t));
    for (int i = 0; i < 3000; ++i) {
      // Up to 2^32 seconds either side of 1970, roughly 136 years, where the zone's recorded
      // changes lie. The next line reaches 2^44 seconds, over 500,000 years, where years have more
      // than four digits.
      ASSERT_TRUE(SameLocalTime(int64_t(random() % (1ull << 33)) - (1LL << 32)));
      ASSERT_TRUE(SameLocalTime(int64_t(random() % (1ull << 45)) - (1LL << 44)));
    }
  }
}

// Wall clocks in and around every gap and overlap, with each reading of tm_isdst and with
// fields out of range.
TEST_F(LocalTimeTest, MakeTimeAgreesAroundEveryTransition) {
  const int kYears[] = {1970, 1996, 2011, 2023, 2024, 2025, 2037, 2038, 2100};
  for (const char* zone : kZones) {
    SCOPED_TRACE(Name(zone));
    UseZone(zone);
    // Both searches start from the offset of the call before: begin them alike.
    struct tm start = {};
    start.tm_year = 100;
    start.tm_mday = 15;
    start.tm_hour = 12;
    start.tm_isdst = -1;
    ASSERT_TRUE(SameMakeTime(start));
    for (int year : kYears) {
      for (int64_t t : Transitions(YearStart(year), YearStart(year + 1))) {
        // Seventeen wall clocks a quarter of an hour apart, from two hours before the change to
        // two hours after.
        for (int64_t d = -7200; d <= 7200; d += 900) {
          const time_t value = time_t(t + d);
          struct tm base = {};
          localtime_r(&value, &base);
          // localtime never produces a time inside a gap, so the shift has to make one: where
          // clocks jump from 02:00 to 03:00, 01:30 plus 3600 seconds reads 02:30, which does not
          // exist. The seconds also go out of range and must be carried.
          for (int shift : {0, 3600, -3600, 1800}) {
            for (int isdst : {-1, 0, 1}) {
              struct tm in = base;
              in.tm_sec += shift;
              in.tm_isdst = isdst;
              // Impossible values on purpose. mktime ignores both fields on input and computes
              // them anew, so a 9 or 999 left behind would show in the comparison.
              in.tm_wday = 9;
              in.tm_yday = 999;
              ASSERT_TRUE(SameMakeTime(in));
            }
          }
        }
        const time_t value = time_t(t);
        struct tm base = {};
        localtime_r(&value, &base);
        // One field is pushed out of range in each copy. Day 0 means the last day of the month
        // before, and month plus 13 carries into a later year.
        struct tm odd[] = {base, base, base, base, base, base};
        odd[0].tm_min += 120;
        odd[1].tm_sec = -30;
        odd[2].tm_mday = 0;
        odd[3].tm_mon += 13;
        odd[4].tm_hour += 25;
        odd[5].tm_sec = 61;
        for (struct tm& in : odd) {
          for (int isdst : {-1, 0, 1}) {
            // SameMakeTime works on copies, so the fields in the array stay as they were for the
            // next value of tm_isdst.
            in.tm_isdst = isdst;
            ASSERT_TRUE(SameMakeTime(in));
          }
        }
      }
    }
  }
}

TEST_F(LocalTimeTest, MakeTimeFailsWhereTheLibraryFails) {
  struct Case {
    // The year counts from 1900 and the month from 0, as in struct tm. Minutes are not listed and
    // stay 0, so {137, 0, 19, 3, 14} is 03:00:14 on 19 January 2037.
    int year, mon, mday, hour, sec;
  } const kCases[] = {
      {INT_MAX, 0, 1, 0, 0},  {INT_MIN, 0, 1, 0, 0},  {INT_MAX, 11, 31, 23, 59}, {INT_MAX, 12, 1, 0, 0},
      {INT_MIN, -1, 1, 0, 0}, {70, 0, INT_MAX, 0, 0}, {70, 0, INT_MIN, 0, 0},    {70, INT_MAX, 1, 0, 0},
      {70, INT_MIN, 1, 0, 0}, {70, 0, 1, INT_MAX, 0}, {70, 0, 1, 0, INT_MAX},    {70, 0, 1, 0, INT_MIN},
      {-1900, 0, 1, 0, 0},    {8099, 11, 31, 23, 59}, {137, 0, 19, 3, 14},       {138, 0, 19, 3, 8},
  };
  for (const char* zone : {"America/New_York", "UTC", "EST5EDT,M3.2.0,M11.1.0", "Asia/Kathmandu"}) {
    SCOPED_TRACE(Name(zone));
    UseZone(zone);
    // Not each case has to fail. Month 12 of year INT_MAX carries into a year that tm_year cannot
    // hold, while {8099, 11, 31, 23, 59} is an ordinary date in 9999; whatever the library answers
    // is the expectation.
    for (const Case& c : kCases) {
      for (int isdst : {-1, 0, 1}) {
        struct tm in = {};
        in.tm_year = c.year;
        in.tm_mon = c.mon;
        in.tm_mday = c.mday;
        in.tm_hour = c.hour;
        in.tm_sec = c.sec;
        in.tm_isdst = isdst;
        ASSERT_TRUE(SameMakeTime(in));
      }
    }
  }
}

TEST_F(LocalTimeTest, ChangeOfTzIsSeenByTheNextCall) {
  const int64_t summer = 1720000000;  // 2024-07-03 09:46:40 UTC
  struct tm tm = {};
  // No tzset follows here or at the next setenv: the platform's call has to notice the new value
  // by itself.
  setenv("TZ", "America/New_York", 1);
  ASSERT_NE(PlatformLocalTime(&summer, &tm), nullptr);
  EXPECT_EQ(tm.tm_hour, 5);
  // Five hours, although the moment is in summer and the clock above runs only four hours behind:
  // the zone offset is that of standard time.
  EXPECT_EQ(PlatformZoneOffset(), 18000);
  setenv("TZ", "Asia/Kathmandu", 1);
  ASSERT_NE(PlatformLocalTime(&summer, &tm), nullptr);
  // 09:46:40 plus 5:45 is 15:31:40; the same 20700 seconds appear below with a minus sign, being
  // east of UTC.
  EXPECT_EQ(tm.tm_hour, 15);
  EXPECT_EQ(tm.tm_min, 31);
  EXPECT_EQ(PlatformZoneOffset(), -20700);
  unsetenv("TZ");
  // Needed for the library's side, whose timezone is read below.
  tzset();
  EXPECT_TRUE(SameLocalTime(summer));
  EXPECT_EQ(PlatformZoneOffset(), int32_t(timezone));
}

// Every way of editing the environment is seen, also edits that leave TZ's value alone but
// move it, and a value changed in place in a string given to putenv.
TEST_F(LocalTimeTest, EveryEditOfTheEnvironmentIsSeen) {
  // Copies of the strings, not pointers, since the steps below empty the environment.
  std::vector<std::string> saved;
  for (char** entry = environ; *entry; ++entry) saved.push_back(*entry);
  // putenv places this very array in the environment, without copying it. It therefore has to be
  // writable for the later step and static so that it outlives the call.
  static char kathmandu[] = "TZ=Asia/Kathmandu";
  // Shorter than the array it is copied over: 14 bytes with the terminator against 18.
  static const char tokyo[] = "TZ=Asia/Tokyo";
  // The steps build on one another and must stay in this order: the change in place needs the
  // putenv before it, and the last step needs the environment that clearenv emptied.
  const struct {
    const char* name;
    std::function<void()> edit;
  } steps[] = {
      {"setenv", [] { setenv("TZ", "America/New_York", 1); }},
      {"another variable added", [] { setenv("LOCAL_TIME_TEST", "1", 1); }},
      {"the first variable removed",
       [] {
         const std::string first(environ[0], strchr(environ[0], '=') - environ[0]);
         // TZ itself is spared, as this step is meant to change the entries around it and not its
         // value.
         if (first != "TZ") unsetenv(first.c_str());
       }},
      {"putenv", [] { putenv(kathmandu); }},
      {"the putenv string changed in place", [] { memcpy(kathmandu, tokyo, sizeof tokyo); }},
      {"unsetenv", [] { unsetenv("TZ"); }},
      {"set again at the end", [] { setenv("TZ", "Europe/Berlin", 1); }},
      {"clearenv", [] { clearenv(); }},
      {"set in an empty environment", [] { setenv("TZ", "Australia/Adelaide", 1); }},
  };
  const int64_t summer = 1720000000;
  for (const auto& step : steps) {
    step.edit();
    // Brings the library up to date with the edit, so that its answers and timezone can serve as
    // the expectation.
    tzset();
    EXPECT_TRUE(SameLocalTime(summer)) << step.name;
    EXPECT_EQ(PlatformZoneOffset(), int32_t(timezone)) << step.name;
  }
  // Clearing first also drops what the steps added, such as LOCAL_TIME_TEST. setenv then stores
  // copies, so the environment no longer refers to the static array.
  clearenv();
  for (const std::string& entry : saved) {
    // Splits at the first '=', since a value may contain more of them.
    const size_t equals = entry.find('=');
    if (equals != std::string::npos) setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
  }
}

// A zone file replaced under a running process is read again within about a second.
TEST_F(LocalTimeTest, ChangedZoneFileIsReadAgain) {
  // A writable array, because mkdtemp puts the chosen name in place of the X characters.
  char directory[] = "/tmp/localtime-test-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string file = std::string(directory) + "/zone";
  auto copy = [&](const char* from) {
    // The new content is written beside the file and renamed over it. rename swaps the name in one
    // step, so a reader finds either the old zone or the new one, never half a file.
    const std::string temporary = file + ".new";
    FILE* in = fopen(from, "rb");
    FILE* out = fopen(temporary.c_str(), "wb");
    ASSERT_TRUE(in && out);
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, got, out);
    fclose(in);
    fclose(out);
    ASSERT_EQ(rename(temporary.c_str(), file.c_str()), 0);
  };
  copy("/usr/share/zoneinfo/America/New_York");
  setenv("TZ", (":" + file).c_str(), 1);
  const int64_t summer = 1720000000;
  struct tm tm = {};
  // This first conversion makes the platform read the New York file, so that there is something to
  // replace. In July the zone is four hours behind, -14400 seconds.
  ASSERT_NE(PlatformLocalTime(&summer, &tm), nullptr);
  EXPECT_EQ(tm.tm_gmtoff, -14400);
  copy("/usr/share/zoneinfo/Asia/Kolkata");
  int64_t seen = -1;
  // Polls for about two seconds, 40 times 50 ms, and stops as soon as Kolkata's offset of 5:30
  // hours, 19800 seconds, appears.
  for (int i = 0; i < 40 && seen != 19800; ++i) {
    usleep(50000);
    ASSERT_NE(PlatformLocalTime(&summer, &tm), nullptr);
    seen = tm.tm_gmtoff;
  }
  EXPECT_EQ(seen, 19800);
  // Same offset, opposite sign: tm_gmtoff counts east of UTC, the zone offset west.
  EXPECT_EQ(PlatformZoneOffset(), -19800);
  // The file goes first, as rmdir removes only an empty directory.
  unlink(file.c_str());
  rmdir(directory);
}

TEST_F(LocalTimeTest, NullArgumentsAreRefused) {
  struct tm tm = {};
  const int64_t t = 0;
  EXPECT_EQ(PlatformLocalTime(nullptr, &tm), nullptr);
  EXPECT_EQ(PlatformLocalTime(&t, nullptr), nullptr);
  EXPECT_EQ(PlatformMakeTime(nullptr), -1);
}

// Threads converting at once, each in the zone the process has, get the library's answers.
TEST_F(LocalTimeTest, ThreadsConvertAtOnce) {
  // Set before any thread starts, because changing the environment while other threads read it is
  // a data race.
  UseZone("Europe/Dublin");
  std::vector<int64_t> times;
  std::vector<std::string> expected;
  // A step of about 11 days gives 103 moments between 2020 and 2023, in both summer and winter
  // time.
  for (int64_t t = 1600000000; t < 1700000000; t += 977777) {
    const time_t value = time_t(t);
    struct tm tm = {};
    localtime_r(&value, &tm);
    times.push_back(t);
    expected.push_back(Describe(tm));
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        for (size_t k = 0; k < times.size(); ++k) {
          struct tm tm = {};
          // Threads only count what goes wrong, and the one assertion follows after they have
          // ended.
          if (!PlatformLocalTime(&times[k], &tm) || Describe(tm) != expected[k]) ++failures;
          // The copy keeps tm_isdst, which tells the two passes through a repeated hour apart;
          // without it the way back could land an hour off.
          struct tm back = tm;
          if (PlatformMakeTime(&back) != times[k]) ++failures;
          // Dublin's standard time is the summer one, an hour east of UTC, hence -3600 and not 0.
          if (PlatformZoneOffset() != -3600) ++failures;
        }
      }
    });
  }
  // The threads use times, expected and failures by reference, so they must end before the count
  // is read and those go out of scope.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// The clock a host may hold: while held every thread reads the moment it was held at, and
// released it reads the system's clock again.
TEST(PlatformClock, HeldMomentIsEveryThreadsUntilReleased) {
  const int64_t before = static_cast<int64_t>(time(nullptr));
  // The platform's clock must lie between two readings of the system's, one before and one after
  // it.
  EXPECT_GE(PlatformCurrentTime(), before);
  EXPECT_LE(PlatformCurrentTime(), static_cast<int64_t>(time(nullptr)));
  for (const int64_t moment : {int64_t(0), int64_t(1798988645), int64_t(INT32_MAX)}) {
    // The moment is passed by pointer, which leaves 0 usable as a moment to hold and null free to
    // mean release.
    PlatformFixCurrentTime(&moment);
    // A value that is none of the moments, so a thread that stored nothing would be noticed.
    int64_t seen = -1;
    std::thread other([&] { seen = PlatformCurrentTime(); });
    other.join();
    EXPECT_EQ(seen, moment);
    EXPECT_EQ(PlatformCurrentTime(), moment);
  }
  PlatformFixCurrentTime(nullptr);
  EXPECT_GE(PlatformCurrentTime(), before);
}

}  // namespace
