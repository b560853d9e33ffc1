// Internal: one time zone as the C library reads it (a compiled zone file, or a POSIX TZ rule
// text), with ICU's rule-based zone answering the offset at any moment.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include <unicode/rbtz.h>

#include "CivilCalendar.h"

namespace zones {

constexpr int64_t kSecondsPerDay = 86400;

using support::CivilFromDays;
using support::DaysFromCivil;
using support::FloorDiv;
using support::IsLeapYear;
using support::kDaysBeforeMonth;

// What localtime reports for one moment besides the wall clock.
struct ZoneInfo {
  int32_t offset;            // seconds east of UTC (tm_gmtoff)
  int isdst;                 // 0 or 1
  const char* abbreviation;  // tm_zone; lives as long as the process
};

// The identity of a zone file when it was read, to notice a replaced or rewritten file.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};
  struct timespec changed = {};

  static FileStamp Of(const std::string& path);
  bool operator==(const FileStamp& other) const;
};

// One change of a POSIX rule: Jn (day n of a year without 29 February) or Mm.w.d.
struct Change {
  bool julian = false;
  int month = 0;    // 1..12
  int week = 0;     // 1..5, 5 = the last
  int weekday = 0;  // 0 = Sunday
  int day = 0;      // Jn
  int32_t seconds = 2 * 3600;
};

struct Rule {
  std::string standardName, daylightName;
  int32_t standardOffset = 0;  // east of UTC
  int32_t daylightOffset = 0;
  bool daylight = false;
  Change start, end;
};

// A zone with the C library's answers: the type before the first transition is the first
// standard-time type, the footer's rule holds from the last transition on, and `timezone`
// is the standard offset of the latest standard-time type. Immutable once built, so any
// number of threads may read it at once.
//
// ICU's zone carries each type's identity in the sub-second part of its offset (type k adds
// k milliseconds): a transition at whole second T then still tells T - 1 from T, and every
// answer names the type it came from, abbreviation included.
class Zone {
 public:
  // Null when the bytes are no zone file the C library would read, or hold what only the C
  // library handles (leap seconds); *unsupported tells the two apart.
  static std::unique_ptr<Zone> FromFile(const std::vector<unsigned char>& bytes, bool* unsupported);
  // Null unless the whole text is a POSIX rule this class reproduces exactly.
  static std::unique_ptr<Zone> FromRule(const char* text);
  // UTC under the given abbreviation.
  static std::unique_ptr<Zone> Utc(const char* abbreviation);

  // False (the C library's EOVERFLOW) where the moment has no year the library can name.
  bool At(int64_t time, ZoneInfo* info) const;
  // `timezone`: seconds west of UTC.
  int32_t StandardWest() const { return standardWest_; }

 private:
  Zone() = default;
  // The type before the first transition, and `timezone`.
  void SetInitialAndStandard();
  bool Build(const std::string& footer, int32_t footerYear);
  bool LibraryDaylight(int64_t time, int64_t year) const;

  std::vector<ZoneInfo> infos_;
  std::vector<int64_t> transitions_;
  std::vector<uint8_t> transitionTypes_;
  size_t initial_ = 0;
  int32_t standardWest_ = 0;
  // From `ruleFrom_` on, answers repeat every 400 years; later times are folded into
  // [ruleFrom_, ruleFrom_ + 400 years) before ICU is asked.
  bool periodic_ = false;
  int64_t ruleFrom_ = 0;
  bool lastHolds_ = false;  // no footer rule: the last transition's type holds for ever
  bool ruleOnly_ = false;   // a POSIX rule text, no zone file
  Rule rule_;
  size_t standardIndex_ = 0, daylightIndex_ = 0;
  std::unique_ptr<icu::RuleBasedTimeZone> engine_;
};

}  // namespace zones
