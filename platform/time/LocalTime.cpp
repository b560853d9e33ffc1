// localtime, mktime and `timezone` from the zone data, without the C library's process-wide
// lock. The zone in effect is found again on each call (TZ may have changed), from a
// per-thread cache that costs a string comparison; zone files are checked for a change at
// most once a second. What the zone reader does not reproduce exactly goes to the C library.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "Guard.h"
#include "PerThread.h"
#include "Platform.h"
#include "Zone.h"

extern char** environ;

namespace zones {
namespace {

// Zone files the C library reads when TZ is unset, and where it looks for zone names.
const char kDefaultFile[] = "/etc/localtime";
const char kDefaultDirectory[] = "/usr/share/zoneinfo";

// The broken-down local time of `time` at the zone's answer; false (EOVERFLOW) when the year
// does not fit the record.
bool Fill(int64_t time, const ZoneInfo& info, struct tm* out) {
  // Quotient and remainder apart: days * 86400 may lie beyond the range near its ends.
  int64_t days = time / kSecondsPerDay;
  int64_t seconds = time % kSecondsPerDay;
  if (seconds < 0) {
    seconds += kSecondsPerDay;
    --days;
  }
  seconds += info.offset;
  const int64_t carry = FloorDiv(seconds, kSecondsPerDay);
  days += carry;
  seconds -= carry * kSecondsPerDay;

  int64_t year;
  int month, day;
  CivilFromDays(days, &year, &month, &day);
  if (year - 1900 < INT32_MIN || year - 1900 > INT32_MAX) {
    errno = EOVERFLOW;
    return false;
  }
  out->tm_year = int(year - 1900);
  out->tm_mon = month - 1;
  out->tm_mday = day;
  out->tm_hour = int(seconds / 3600);
  out->tm_min = int(seconds / 60 % 60);
  out->tm_sec = int(seconds % 60);
  out->tm_wday = support::DayOfWeek(days);
  out->tm_yday = int(days - DaysFromCivil(year, 1, 1));
  out->tm_isdst = info.isdst;
  out->tm_gmtoff = info.offset;
  out->tm_zone = info.abbreviation;
  return true;
}

// Seconds from 1970-01-01 00:00:00 to the given wall clock, days of the year counted from 0.
int64_t LocalSeconds(int64_t year, int64_t yday, int64_t hour, int64_t minute, int64_t second) {
  return (DaysFromCivil(year + 1900, 1, 1) + yday) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

int64_t LocalSeconds(const struct tm& tm) {
  return LocalSeconds(tm.tm_year, tm.tm_yday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool DstDiffers(int a, int b) { return (!a != !b) && a >= 0 && b >= 0; }

// localtime over a clamped range, narrowing to the last time that converts.
template <class Convert>
bool ConvertClamped(Convert& convert, int64_t* t, struct tm* out) {
  if (convert(*t, out)) return true;
  if (errno != EOVERFLOW) return false;
  int64_t bad = *t, ok = 0;
  struct tm okTm;
  okTm.tm_sec = -1;
  while (true) {
    const int64_t mid = (ok >> 1) + (bad >> 1) + ((ok | bad) & 1);
    if (mid == ok || mid == bad) break;
    if (convert(mid, out)) {
      ok = mid;
      okTm = *out;
    } else if (errno != EOVERFLOW) {
      return false;
    } else {
      bad = mid;
    }
  }
  if (okTm.tm_sec < 0) return false;
  *t = ok;
  *out = okTm;
  return true;
}

// The wall clock asked for, as seconds from 1970 as if it were UTC, with the seconds clamped
// to 0..59 for the search (leap seconds are added at the end).
struct WallClock {
  int64_t local;
  int isdst;
  int sec;
  int secRequested;
};

WallClock ReadWallClock(const struct tm& record) {
  WallClock wall;
  wall.isdst = record.tm_isdst;
  wall.secRequested = record.tm_sec;
  wall.sec = record.tm_sec < 0 ? 0 : record.tm_sec > 59 ? 59 : record.tm_sec;
  const int mon = record.tm_mon;
  const int monRemainder = mon % 12;
  const int negativeRemainder = monRemainder < 0;
  const int64_t year = int64_t(record.tm_year) + mon / 12 - negativeRemainder;
  const int64_t yday =
      kDaysBeforeMonth[IsLeapYear(year + 1900)][monRemainder + 12 * negativeRemainder] - 1 + int64_t(record.tm_mday);
  wall.local = LocalSeconds(year, yday, record.tm_hour, record.tm_min, wall.sec);
  return wall;
}

enum class Probe { kFailed, kMatched, kGap };

// Follows the error from the guess `*t` until the local time matches the wall clock
// (kMatched), or the search circles in a gap that the flags settle (kGap).
template <class Convert>
Probe FollowError(Convert& convert, const WallClock& wall, int64_t* t, struct tm* tm) {
  int remainingProbes = 6;
  int64_t t1 = *t, t2 = *t;
  int dst2 = 0;
  while (true) {
    if (!ConvertClamped(convert, t, tm)) return Probe::kFailed;
    const int64_t dt = wall.local - LocalSeconds(*tm);
    if (dt == 0) return Probe::kMatched;
    if (*t == t1 && *t != t2 &&
        (tm->tm_isdst < 0 || (wall.isdst < 0 ? dst2 : (wall.isdst != 0) != (tm->tm_isdst != 0))))
      return Probe::kGap;
    if (--remainingProbes == 0) {
      errno = EOVERFLOW;
      return Probe::kFailed;
    }
    t1 = t2;
    t2 = *t;
    if (__builtin_add_overflow(*t, dt, t)) {
      errno = EOVERFLOW;
      return Probe::kFailed;
    }
    dst2 = tm->tm_isdst != 0;
  }
}

// The same wall clock at a neighbouring offset whose flag is the one asked for: looked for
// within half the longest run of one flag in the zone data, in steps shorter than the
// shortest such run.
template <class Convert>
bool MoveToFlag(Convert& convert, const WallClock& wall, int64_t* t, struct tm* tm) {
  const int dstDifference = (wall.isdst == 0) - (tm->tm_isdst == 0);
  const int stride = 601200;
  const int durationMax = 457243200;
  const int deltaBound = durationMax / 2 + stride;
  for (int delta = stride; delta < deltaBound; delta += stride) {
    for (int direction = -1; direction <= 1; direction += 2) {
      int64_t ot;
      if (__builtin_add_overflow(*t, int64_t(delta) * direction, &ot)) continue;
      struct tm otm;
      if (!ConvertClamped(convert, &ot, &otm)) return false;
      if (DstDiffers(wall.isdst, otm.tm_isdst)) continue;
      int64_t gt;
      if (__builtin_add_overflow(ot, wall.local - LocalSeconds(otm), &gt)) continue;
      if (convert(gt, tm)) {
        *t = gt;
        return true;
      }
      if (errno != EOVERFLOW) return false;
    }
  }
  // No other offset nearby: assume one hour of daylight saving.
  *t += 3600 * dstDifference;
  if (convert(*t, tm)) return true;
  errno = EOVERFLOW;
  return false;
}

// mktime's search, as the C library runs it over its own localtime: probe with the last
// call's offset, follow the error, settle a gap by the side whose flag differs from the one
// asked for, and move to a neighbouring offset when the flag asked for is not the one found.
template <class Convert>
int64_t MakeTime(struct tm* record, Convert convert, int64_t* guess) {
  const WallClock wall = ReadWallClock(*record);
  int64_t t = wall.local + *guess;
  struct tm tm;
  const Probe probe = FollowError(convert, wall, &t, &tm);
  if (probe == Probe::kFailed) return -1;
  if (probe == Probe::kMatched && DstDiffers(wall.isdst, tm.tm_isdst) && !MoveToFlag(convert, wall, &t, &tm)) return -1;

  *guess = t - wall.local;
  if (wall.secRequested != tm.tm_sec) {
    int64_t adjustment = wall.sec == 0 && tm.tm_sec == 60;
    adjustment += int64_t(wall.secRequested) - wall.sec;
    if (__builtin_add_overflow(t, adjustment, &t)) {
      errno = EOVERFLOW;
      return -1;
    }
    if (!convert(t, &tm)) return -1;
  }
  *record = tm;
  return t;
}

// ---- The C library, for what the zone reader leaves to it ---------------------------------

// Made without allocating, and never destroyed: these calls are what answers when memory
// has run out, and they may come from threads still running at exit.
static_assert(std::is_trivially_destructible_v<std::mutex>);
std::mutex& LibraryMutex() {
  static constinit std::mutex mutex;
  return mutex;
}

struct tm* LibraryLocalTime(int64_t time, struct tm* result) {
  std::lock_guard<std::mutex> lock(LibraryMutex());
  tzset();
  const time_t value = time_t(time);
  return localtime_r(&value, result);
}

int64_t LibraryMakeTime(struct tm* record) {
  std::lock_guard<std::mutex> lock(LibraryMutex());
  return mktime(record);
}

int32_t LibraryZoneOffset() {
  std::lock_guard<std::mutex> lock(LibraryMutex());
  tzset();
  return int32_t(timezone);
}

// ---- The zone in effect -------------------------------------------------------------------

// One entry per TZ value seen: the zone, or null for the C library, and the file it came from.
struct Entry {
  std::shared_ptr<const Zone> zone;
  std::string path;
  FileStamp stamp;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Entry> entries;
  // Raised whenever an entry is dropped; threads then look their zone up again.
  std::atomic<uint64_t> generation{1};
  std::atomic<int64_t> checkedAt{0};
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// The last local time and the last mktime of the thread in its zone: a caller asks about the
// current second several times in a row, and about the same wall clock again and again. Both
// are forgotten whenever the zone is looked up again.
struct LastLocalTime {
  bool valid = false;
  int64_t time = 0;
  struct tm result = {};
};
struct LastMakeTime {
  bool valid = false;
  struct tm in = {};
  int64_t guessIn = 0;
  struct tm out = {};
  int64_t result = 0;
  int64_t guessOut = 0;
};

// Where the thread last found TZ in the environment, so that a call need not walk it: the
// entry's slot while TZ is set, else the end of the array. Any setenv, putenv or unsetenv
// moves the array, changes the slot or the end, and the next call walks it again.
struct TzEntry {
  char** array = nullptr;
  size_t index = 0;             // TZ's slot, or the count of entries when TZ is unset
  const char* entry = nullptr;  // environ[index], or the last entry when TZ is unset
  bool found = false;
};

struct ThreadZone {
  TzEntry tzEntry;
  bool valid = false;
  bool set = false;
  std::string tz;
  uint64_t generation = 0;
  std::shared_ptr<const Zone> zone;
  int64_t guess = 0;
  LastLocalTime lastLocal;
  LastMakeTime lastMake;
};

constinit thread_local support::PerThread<ThreadZone> t_Zone;

bool ReadFile(const std::string& path, std::vector<unsigned char>* bytes) {
  FILE* file = fopen(path.c_str(), "rbe");
  if (!file) return false;
  unsigned char buffer[16384];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes->insert(bytes->end(), buffer, buffer + got);
    if (bytes->size() > (1u << 22)) break;
  }
  const bool ok = !ferror(file) && bytes->size() <= (1u << 22);
  fclose(file);
  return ok;
}

// The zone for a TZ value as the C library chooses it: unset is the system's zone file,
// empty is UTC, a leading colon is dropped; a name is first tried as a zone file (relative
// names under TZDIR), then read as a POSIX rule.
Entry Load(bool set, const char* tz) {
  Entry entry;
  const char* name = set ? (*tz == '\0' ? "Universal" : tz + (*tz == ':')) : kDefaultFile;
  if (*name != '\0') {
    if (*name == '/') {
      entry.path = name;
    } else {
      const char* directory = getenv("TZDIR");
      entry.path = std::string(directory && *directory ? directory : kDefaultDirectory) + "/" + name;
    }
    entry.stamp = FileStamp::Of(entry.path);
    std::vector<unsigned char> bytes;
    if (entry.stamp.exists && ReadFile(entry.path, &bytes)) {
      bool unsupported = false;
      std::unique_ptr<Zone> zone = Zone::FromFile(bytes, &unsupported);
      if (zone || unsupported) {
        entry.zone = std::move(zone);
        return entry;
      }
    }
  }
  if (!set || *name == '\0') {
    // No readable zone file where the C library looks by default: UTC.
    entry.zone = Zone::Utc("UTC");
    return entry;
  }
  entry.path.clear();
  entry.zone = Zone::FromRule(name);
  return entry;
}

// At most once a second, one thread looks at the zone files in use; a changed file drops
// its entry.
void CheckFiles(Registry& registry) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  int64_t last = registry.checkedAt.load(std::memory_order_relaxed);
  if (now.tv_sec == last || !registry.checkedAt.compare_exchange_strong(last, now.tv_sec)) return;
  std::lock_guard<std::mutex> lock(registry.mutex);
  bool dropped = false;
  for (auto it = registry.entries.begin(); it != registry.entries.end();) {
    if (!it->second.path.empty() && !(FileStamp::Of(it->second.path) == it->second.stamp)) {
      it = registry.entries.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
  if (dropped) registry.generation.fetch_add(1, std::memory_order_release);
}

// getenv("TZ"), from the slot the thread saw it in while the environment stays as it was.
const char* TzSetting(TzEntry& seen) {
  char** env = environ;
  if (env && env == seen.array) {
    if (seen.found) {
      const char* entry = env[seen.index];
      if (entry == seen.entry && entry[0] == 'T' && entry[1] == 'Z' && entry[2] == '=') return entry + 3;
    } else if (!env[seen.index] && (seen.index == 0 || env[seen.index - 1] == seen.entry)) {
      return nullptr;
    }
  }
  seen = {};
  if (!env) return nullptr;
  size_t i = 0;
  for (; env[i]; ++i) {
    if (env[i][0] == 'T' && env[i][1] == 'Z' && env[i][2] == '=') {
      seen = {env, i, env[i], true};
      return env[i] + 3;
    }
  }
  seen = {env, i, i ? env[i - 1] : nullptr, false};
  return nullptr;
}

// The zone in effect for this thread's next conversion; null means the C library.
const Zone* CurrentZone(ThreadZone& mine) {
  Registry& registry = TheRegistry();
  CheckFiles(registry);
  const char* tz = TzSetting(mine.tzEntry);
  const uint64_t generation = registry.generation.load(std::memory_order_acquire);
  if (mine.valid && mine.generation == generation && (tz ? mine.set && mine.tz == tz : !mine.set))
    return mine.zone.get();

  mine.valid = false;
  mine.lastLocal.valid = false;
  mine.lastMake.valid = false;
  const std::string key = tz ? std::string("=") + tz : std::string();
  std::shared_ptr<const Zone> zone;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.entries.find(key);
    if (it == registry.entries.end()) {
      // Many TZ values over a long run: start afresh rather than grow without bound.
      if (registry.entries.size() >= 64) registry.entries.clear();
      it = registry.entries.emplace(key, Load(tz != nullptr, tz ? tz : "")).first;
    }
    zone = it->second.zone;
  }
  mine.set = tz != nullptr;
  mine.tz = tz ? tz : "";
  mine.zone = std::move(zone);
  mine.generation = generation;
  mine.valid = true;
  return mine.zone.get();
}

}  // namespace
}  // namespace zones

using namespace zones;

namespace {

struct tm* LocalTime(ThreadZone& mine, const Zone* zone, int64_t time, struct tm* result) {
  LastLocalTime& last = mine.lastLocal;
  if (last.valid && last.time == time) {
    *result = last.result;
    return result;
  }
  struct tm out;
  ZoneInfo info;
  if (!zone->At(time, &info)) {
    errno = EOVERFLOW;
    return nullptr;
  }
  if (!Fill(time, info, &out)) return nullptr;
  last = {true, time, out};
  *result = out;
  return result;
}

// The zone for this call, and in *mine the thread's record of it; null leaves it to the C
// library (also when, for want of memory, the zone or the record cannot be made).
const Zone* ZoneOfCall(ThreadZone** mine) {
  return support::Guard(
      [&] {
        *mine = &t_Zone.Get();
        return CurrentZone(**mine);
      },
      [](bool) -> const Zone* { return nullptr; });
}

bool SameRequest(const struct tm& a, const struct tm& b) {
  return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday &&
         a.tm_mon == b.tm_mon && a.tm_year == b.tm_year && a.tm_isdst == b.tm_isdst;
}

}  // namespace

extern "C" PLATFORM_API struct tm* WINAPI PlatformLocalTime(const int64_t* time, struct tm* result) {
  if (!time || !result) {
    errno = EINVAL;
    return nullptr;
  }
  ThreadZone* mine = nullptr;
  const Zone* zone = ZoneOfCall(&mine);
  return zone ? LocalTime(*mine, zone, *time, result) : LibraryLocalTime(*time, result);
}

extern "C" PLATFORM_API struct tm* WINAPI PlatformLocalTimeAndOffset(const int64_t* time, struct tm* result,
                                                                     LONG* standardWest) {
  if (!time || !result || !standardWest) {
    errno = EINVAL;
    return nullptr;
  }
  ThreadZone* mine = nullptr;
  const Zone* zone = ZoneOfCall(&mine);
  if (!zone) {
    *standardWest = LibraryZoneOffset();
    return LibraryLocalTime(*time, result);
  }
  *standardWest = zone->StandardWest();
  return LocalTime(*mine, zone, *time, result);
}

extern "C" PLATFORM_API int64_t WINAPI PlatformMakeTime(struct tm* record) {
  if (!record) {
    errno = EINVAL;
    return -1;
  }
  ThreadZone* found = nullptr;
  const Zone* zone = ZoneOfCall(&found);
  if (!zone) return LibraryMakeTime(record);
  ThreadZone& mine = *found;
  // The search reads the request's fields and the last call's offset, and nothing else.
  LastMakeTime& last = mine.lastMake;
  if (last.valid && last.guessIn == mine.guess && SameRequest(last.in, *record)) {
    *record = last.out;
    mine.guess = last.guessOut;
    return last.result;
  }
  const struct tm in = *record;
  const int64_t guessIn = mine.guess;
  const int64_t result = MakeTime(
      record,
      [zone](int64_t t, struct tm* out) {
        ZoneInfo info;
        if (!zone->At(t, &info)) {
          errno = EOVERFLOW;
          return false;
        }
        return Fill(t, info, out);
      },
      &mine.guess);
  if (result != -1) last = {true, in, guessIn, *record, result, mine.guess};
  return result;
}

extern "C" PLATFORM_API LONG WINAPI PlatformZoneOffset(void) {
  ThreadZone* mine = nullptr;
  const Zone* zone = ZoneOfCall(&mine);
  return zone ? zone->StandardWest() : LibraryZoneOffset();
}

namespace {

// The moment a host fixed, or kRunning while the system's clock answers.
constexpr int64_t kRunning = INT64_MIN;
std::atomic<int64_t> g_fixedNow{kRunning};

}  // namespace

extern "C" PLATFORM_API int64_t WINAPI PlatformCurrentTime(void) {
  const int64_t fixed = g_fixedNow.load(std::memory_order_relaxed);
  return fixed != kRunning ? fixed : static_cast<int64_t>(time(nullptr));
}

extern "C" PLATFORM_API void WINAPI PlatformFixCurrentTime(const int64_t* moment) {
  g_fixedNow.store(moment && *moment != kRunning ? *moment : kRunning, std::memory_order_relaxed);
}
