#include "Zone.h"

#include <errno.h>
#include <string.h>

#include <mutex>
#include <set>

#include <unicode/dtrule.h>
#include <unicode/tzrule.h>

namespace zones {
namespace {

constexpr int64_t kSecondsPer400Years = 146097 * kSecondsPerDay;
// Each type's identity rides in the milliseconds of its offset; 999 types at most.
constexpr size_t kMaxTypes = 999;

// tm_zone pointers may be read long after their zone is gone, as the C library's are: each
// abbreviation is kept once for the life of the process.
const char* Intern(const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string>* names = new std::set<std::string>;
  std::lock_guard<std::mutex> lock(mutex);
  return names->insert(text).first->c_str();
}

// The civil year of a UTC time.
int64_t YearOf(int64_t time) {
  int64_t year;
  int month, day;
  CivilFromDays(FloorDiv(time, kSecondsPerDay), &year, &month, &day);
  return year;
}

// ---- POSIX TZ rule texts, read as the C library reads them -------------------------------

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ParseName(const char*& p, std::string* name) {
  const char* start = p;
  while (IsAlpha(*p)) ++p;
  if (p - start >= 3) {
    name->assign(start, p);
    return true;
  }
  p = start;
  if (*p != '<') return false;
  start = ++p;
  while (IsAlpha(*p) || IsDigit(*p) || *p == '+' || *p == '-') ++p;
  if (*p != '>' || p - start < 3) return false;
  name->assign(start, p);
  ++p;
  return true;
}

// Up to four digits: a longer field is beyond what this reader reproduces.
bool ParseNumber(const char*& p, unsigned* value) {
  if (!IsDigit(*p)) return false;
  unsigned v = 0;
  int digits = 0;
  while (IsDigit(*p)) {
    if (++digits > 4) return false;
    v = v * 10 + unsigned(*p++ - '0');
  }
  *value = v;
  return true;
}

// hh[:mm[:ss]]; a colon without digits after it is left unread, as the C library leaves it.
bool ParseClock(const char*& p, unsigned* hh, unsigned* mm, unsigned* ss) {
  *mm = *ss = 0;
  if (!ParseNumber(p, hh)) return false;
  if (p[0] == ':' && IsDigit(p[1])) {
    ++p;
    if (!ParseNumber(p, mm)) return false;
    if (p[0] == ':' && IsDigit(p[1])) {
      ++p;
      if (!ParseNumber(p, ss)) return false;
    }
  }
  return true;
}

// A zone offset: hours are capped at 24, minutes and seconds at 59; no sign or '+' is west.
bool ParseOffset(const char*& p, int32_t* east) {
  int32_t sign = -1;
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? 1 : -1;
  unsigned hh, mm, ss;
  if (!ParseClock(p, &hh, &mm, &ss)) return false;
  *east = sign * int32_t(std::min(ss, 59u) + std::min(mm, 59u) * 60 + std::min(hh, 24u) * 3600);
  return true;
}

bool ParseChange(const char*& p, Change* change) {
  if (*p == 'J') {
    ++p;
    unsigned day;
    if (!ParseNumber(p, &day) || day < 1 || day > 365) return false;
    change->julian = true;
    change->day = int(day);
  } else if (*p == 'M') {
    ++p;
    unsigned m, w, d;
    if (!ParseNumber(p, &m) || *p++ != '.' || !ParseNumber(p, &w) || *p++ != '.' || !ParseNumber(p, &d)) return false;
    if (m < 1 || m > 12 || w < 1 || w > 5 || d > 6) return false;
    change->month = int(m);
    change->week = int(w);
    change->weekday = int(d);
  } else {
    // A zero-based day number counts 29 February, which no annual rule of ICU can say.
    return false;
  }
  if (*p == '/') {
    ++p;
    const bool negative = *p == '-';
    if (negative) ++p;
    unsigned hh, mm, ss;
    if (!ParseClock(p, &hh, &mm, &ss)) return false;
    const int64_t seconds = int64_t(hh) * 3600 + mm * 60 + ss;
    if (seconds > 167 * 3600) return false;
    change->seconds = int32_t(negative ? -seconds : seconds);
  }
  return true;
}

// The C library works out a year's two changes from the UTC year of the moment asked about;
// a change close to the turn of the year would then differ from a continuous rule.
bool FarFromNewYear(const Change& change) {
  if (change.julian) return change.day > 14 && change.day < 351;
  return change.month > 1 && change.month < 12;
}

// Only the texts this reader reproduces exactly: names, offsets and, with daylight saving,
// both changes, nothing after them. Anything else is left to the C library.
bool ParseRule(const char* text, Rule* rule) {
  const char* p = text;
  if (!ParseName(p, &rule->standardName)) return false;
  if (!(*p == '+' || *p == '-' || IsDigit(*p)) || !ParseOffset(p, &rule->standardOffset)) return false;
  if (*p == '\0') return true;
  if (!ParseName(p, &rule->daylightName)) return false;
  rule->daylight = true;
  rule->daylightOffset = rule->standardOffset + 3600;
  if (*p != ',' && !ParseOffset(p, &rule->daylightOffset)) return false;
  // Without changes the C library borrows them from a rule file of its own.
  if (*p++ != ',' || !ParseChange(p, &rule->start)) return false;
  if (*p++ != ',' || !ParseChange(p, &rule->end) || *p != '\0') return false;
  return rule->daylightOffset != rule->standardOffset && FarFromNewYear(rule->start) && FarFromNewYear(rule->end);
}

icu::DateTimeRule* DateRule(const Change& change) {
  const int32_t millis = change.seconds * 1000;
  if (change.julian) {
    const int* before = kDaysBeforeMonth[0];
    int month = 0;
    while (change.day > before[month + 1]) ++month;
    return new icu::DateTimeRule(month, change.day - before[month], millis, icu::DateTimeRule::WALL_TIME);
  }
  return new icu::DateTimeRule(change.month - 1, change.week == 5 ? -1 : change.week, change.weekday + 1, millis,
                               icu::DateTimeRule::WALL_TIME);
}

// ---- Compiled zone files ------------------------------------------------------------------

uint32_t Be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int64_t Be64(const unsigned char* p) { return int64_t(uint64_t(Be32(p)) << 32 | Be32(p + 4)); }

struct Counts {
  uint32_t isut, isstd, leap, time, type, chars;
};

bool ReadCounts(const std::vector<unsigned char>& bytes, size_t at, Counts* counts) {
  if (bytes.size() < at + 44 || memcmp(&bytes[at], "TZif", 4) != 0) return false;
  const unsigned char* p = &bytes[at + 20];
  *counts = {Be32(p), Be32(p + 4), Be32(p + 8), Be32(p + 12), Be32(p + 16), Be32(p + 20)};
  // Sizes beyond any real zone would only overflow the arithmetic below.
  return counts->time < 100000 && counts->type < 1000 && counts->chars < 100000 && counts->leap < 100000 &&
         counts->isstd < 1000 && counts->isut < 1000;
}

size_t BlockSize(const Counts& c, size_t timeWidth) {
  return c.time * (timeWidth + 1) + c.type * 6 + c.chars + c.leap * (timeWidth + 4) + c.isstd + c.isut;
}

// The footer of a version 2 file at `at`: a newline, the rule text, and one last byte, as
// the C library takes it. False when the file has no such footer.
bool ReadFooter(const std::vector<unsigned char>& bytes, size_t at, std::string* footer) {
  if (bytes.size() < at + 2 || bytes[at] != '\n') return false;
  footer->assign(reinterpret_cast<const char*>(&bytes[at + 1]), bytes.size() - at - 2);
  footer->resize(strlen(footer->c_str()));
  return true;
}

}  // namespace

FileStamp FileStamp::Of(const std::string& path) {
  FileStamp stamp;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  stamp.changed = st.st_ctim;
  return stamp;
}

bool FileStamp::operator==(const FileStamp& o) const {
  if (exists != o.exists) return false;
  if (!exists) return true;
  return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
         modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
         changed.tv_nsec == o.changed.tv_nsec;
}

std::unique_ptr<Zone> Zone::Utc(const char* abbreviation) {
  std::unique_ptr<Zone> zone(new Zone);
  zone->infos_.push_back({0, 0, Intern(abbreviation)});
  zone->lastHolds_ = true;
  zone->ruleOnly_ = true;
  return zone;
}

std::unique_ptr<Zone> Zone::FromRule(const char* text) {
  Rule rule;
  if (!ParseRule(text, &rule)) return nullptr;
  std::unique_ptr<Zone> zone(new Zone);
  zone->standardWest_ = -rule.standardOffset;
  if (!zone->Build(text, 1970)) return nullptr;
  return zone;
}

std::unique_ptr<Zone> Zone::FromFile(const std::vector<unsigned char>& bytes, bool* unsupported) {
  *unsupported = false;
  Counts counts;
  if (!ReadCounts(bytes, 0, &counts)) return nullptr;
  size_t at = 44;
  size_t width = 4;
  if (bytes[4] != '\0') {
    // Version 2 and later repeat the data with 64-bit times, then give the footer rule.
    at += BlockSize(counts, 4);
    if (!ReadCounts(bytes, at, &counts)) return nullptr;
    at += 44;
    width = 8;
  }
  if (bytes.size() < at + BlockSize(counts, width) || counts.type == 0) return nullptr;
  if (counts.leap != 0) {
    *unsupported = true;
    return nullptr;
  }
  if (counts.type > kMaxTypes) {
    *unsupported = true;
    return nullptr;
  }
  std::unique_ptr<Zone> zone(new Zone);
  const unsigned char* p = &bytes[at];
  for (uint32_t i = 0; i < counts.time; ++i, p += width)
    zone->transitions_.push_back(width == 8 ? Be64(p) : int64_t(int32_t(Be32(p))));
  for (uint32_t i = 0; i < counts.time; ++i, ++p) {
    if (*p >= counts.type) return nullptr;
    zone->transitionTypes_.push_back(*p);
  }
  const unsigned char* types = p;
  const char* chars = reinterpret_cast<const char*>(types + counts.type * 6);
  for (uint32_t i = 0; i < counts.type; ++i) {
    const unsigned char* t = types + i * 6;
    if (t[4] > 1 || t[5] >= counts.chars) return nullptr;
    const std::string name(chars + t[5], strnlen(chars + t[5], counts.chars - t[5]));
    zone->infos_.push_back({int32_t(Be32(t)), t[4], Intern(name)});
  }
  for (size_t i = 1; i < zone->transitions_.size(); ++i) {
    if (zone->transitions_[i] <= zone->transitions_[i - 1]) {
      *unsupported = true;
      return nullptr;
    }
  }
  at += BlockSize(counts, width);

  std::string footer;
  if (width == 8 && !ReadFooter(bytes, at, &footer)) {
    *unsupported = true;
    return nullptr;
  }
  zone->SetInitialAndStandard();

  // Without transitions the C library reads only the types, whatever the footer says.
  if (zone->transitions_.empty()) footer.clear();
  const int32_t year = zone->transitions_.empty() ? 1970 : int32_t(YearOf(zone->transitions_.back()));
  if (!zone->Build(footer, year)) {
    *unsupported = true;
    return nullptr;
  }
  return zone;
}

void Zone::SetInitialAndStandard() {
  // Before the first transition: the first standard-time type, else the first type.
  while (initial_ < infos_.size() && infos_[initial_].isdst) ++initial_;
  if (initial_ == infos_.size()) initial_ = 0;

  // `timezone`: the latest transition into a standard-time type; the only type without any.
  int32_t standard = infos_[0].offset;
  for (size_t i = transitions_.size(); i-- > 0;) {
    const ZoneInfo& info = infos_[transitionTypes_[i]];
    if (!info.isdst) {
      standard = info.offset;
      break;
    }
    if (i == 0) standard = 0;
  }
  standardWest_ = -standard;
}

// Makes ICU's zone from the transitions and the footer rule (the whole rule for a zone that
// is only a rule text). False when the rule is beyond what is reproduced here.
bool Zone::Build(const std::string& footer, int32_t footerYear) {
  Rule& rule = rule_;
  const bool ruleOnly = transitions_.empty() && infos_.empty();
  ruleOnly_ = ruleOnly;
  if (!footer.empty()) {
    if (!ParseRule(footer.c_str(), &rule)) return false;
  }
  if (ruleOnly) {
    infos_.push_back({rule.standardOffset, 0, Intern(rule.standardName)});
    initial_ = 0;
  }
  if (footer.empty() || !rule.daylight) {
    // The last type holds for ever; a footer must agree with it, as zic writes them.
    if (!footer.empty() && !ruleOnly) {
      const ZoneInfo& last = infos_[transitions_.empty() ? initial_ : transitionTypes_.back()];
      if (last.offset != rule.standardOffset || last.isdst || rule.standardName != last.abbreviation) return false;
    }
    lastHolds_ = true;
    if (transitions_.empty()) return true;
  }

  // Offsets in milliseconds with the type's number (1-based) in the sub-second part.
  auto split = [](const ZoneInfo& info, size_t index, int32_t* raw, int32_t* dst) {
    const int32_t total = info.offset * 1000 + int32_t(index + 1);
    *dst = info.isdst ? 3600 * 1000 : 0;
    *raw = total - *dst;
  };
  size_t& standardIndex = standardIndex_;
  size_t& daylightIndex = daylightIndex_;
  if (rule.daylight) {
    standardIndex = infos_.size();
    infos_.push_back({rule.standardOffset, 0, Intern(rule.standardName)});
    daylightIndex = infos_.size();
    infos_.push_back({rule.daylightOffset, 1, Intern(rule.daylightName)});
    if (infos_.size() > kMaxTypes) return false;
  }

  int32_t raw, dst;
  split(infos_[initial_], initial_, &raw, &dst);
  auto engine = std::make_unique<icu::RuleBasedTimeZone>(
      icu::UnicodeString(u"local"), new icu::InitialTimeZoneRule(icu::UnicodeString(u"initial"), raw, dst));
  UErrorCode status = U_ZERO_ERROR;
  std::vector<std::vector<UDate>> starts(infos_.size());
  for (size_t i = 0; i < transitions_.size(); ++i)
    starts[transitionTypes_[i]].push_back(double(transitions_[i]) * 1000.0);
  for (size_t k = 0; k < starts.size(); ++k) {
    if (starts[k].empty()) continue;
    split(infos_[k], k, &raw, &dst);
    engine->addTransitionRule(new icu::TimeArrayTimeZoneRule(icu::UnicodeString(u"t"), raw, dst, starts[k].data(),
                                                             int32_t(starts[k].size()), icu::DateTimeRule::UTC_TIME),
                              status);
  }
  if (rule.daylight) {
    split(infos_[standardIndex], standardIndex, &raw, &dst);
    engine->addTransitionRule(new icu::AnnualTimeZoneRule(icu::UnicodeString(u"s"), raw, dst, DateRule(rule.end),
                                                          footerYear, icu::AnnualTimeZoneRule::MAX_YEAR),
                              status);
    split(infos_[daylightIndex], daylightIndex, &raw, &dst);
    engine->addTransitionRule(new icu::AnnualTimeZoneRule(icu::UnicodeString(u"d"), raw, dst, DateRule(rule.start),
                                                          footerYear, icu::AnnualTimeZoneRule::MAX_YEAR),
                              status);
    periodic_ = true;
    // Two years on, both changes of the rule have happened at least once.
    ruleFrom_ = DaysFromCivil(int64_t(footerYear) + 2, 1, 1) * kSecondsPerDay;
  }
  engine->complete(status);
  if (U_FAILURE(status)) return false;
  engine_ = std::move(engine);
  return true;
}

// Whether the C library's rule puts `time` (in UTC year `year`) in daylight saving. The
// library works each year's changes out from 1970-01-01 on in int arithmetic: a year before
// 1970 gets the changes of 1970's count of days, and a year some six million years on gets
// the count modulo 2^32. Both are reproduced as the library computes them.
bool Zone::LibraryDaylight(int64_t time, int64_t year64) const {
  const int year = int(year64);
  const bool leap = IsLeapYear(year);
  auto change = [&](const Change& c, int32_t offset) {
    int64_t t = 0;
    if (year > 1970) {
      uint32_t days = uint32_t(year - 1970) * 365u;
      days += uint32_t((year - 1) / 4 - 1970 / 4);
      days -= uint32_t((year - 1) / 100 - 1970 / 100);
      days += uint32_t((year - 1) / 400 - 1970 / 400);
      t = int64_t(int32_t(days)) * kSecondsPerDay;
    }
    if (c.julian) {
      t += int64_t(c.day - 1) * kSecondsPerDay;
      if (c.day >= 60 && leap) t += kSecondsPerDay;
    } else {
      const int* before = kDaysBeforeMonth[leap];
      t += int64_t(before[c.month - 1]) * kSecondsPerDay;
      // The weekday of the month's first day (Zeller's congruence).
      const int m1 = (c.month + 9) % 12 + 1;
      const int yy0 = c.month <= 2 ? year - 1 : year;
      const int yy1 = yy0 / 100, yy2 = yy0 % 100;
      int dow = ((26 * m1 - 2) / 10 + 1 + yy2 + yy2 / 4 + yy1 / 4 - 2 * yy1) % 7;
      if (dow < 0) dow += 7;
      int d = c.weekday - dow;
      if (d < 0) d += 7;
      for (int i = 1; i < c.week; ++i) {
        if (d + 7 >= before[c.month] - before[c.month - 1]) break;
        d += 7;
      }
      t += int64_t(d) * kSecondsPerDay;
    }
    return t - offset + c.seconds;
  };
  const int64_t start = change(rule_.start, rule_.standardOffset);
  const int64_t end = change(rule_.end, rule_.daylightOffset);
  return start > end ? (time < end || time >= start) : (time >= start && time < end);
}

bool Zone::At(int64_t time, ZoneInfo* info) const {
  if (ruleOnly_) {
    // Without a zone file the library first needs the moment's UTC year.
    const int64_t year = YearOf(time);
    if (year - 1900 < INT32_MIN || year - 1900 > INT32_MAX) return false;
  }
  if (!engine_) {
    *info = infos_[initial_];
    return true;
  }
  if (!transitions_.empty()) {
    if (time < transitions_.front()) {
      *info = infos_[initial_];
      return true;
    }
    if (lastHolds_ && time >= transitions_.back()) {
      *info = infos_[transitionTypes_.back()];
      return true;
    }
  }
  if (periodic_ && (transitions_.empty() || time >= transitions_.back())) {
    const int64_t year = YearOf(time);
    if (year - 1900 < INT32_MIN || year - 1900 > INT32_MAX) {
      // No UTC year: a rule alone gives nothing; a zone file keeps its last type.
      if (ruleOnly_) return false;
      *info = infos_[transitionTypes_.back()];
      return true;
    }
    if ((ruleOnly_ && time < 0) || year >= 5000000) {
      *info = infos_[LibraryDaylight(time, year) ? daylightIndex_ : standardIndex_];
      return true;
    }
    if (time >= ruleFrom_ + kSecondsPer400Years || time < ruleFrom_) {
      // The rule repeats every 400 Gregorian years, weekdays included.
      __int128 shifted = (__int128(time) - ruleFrom_) % kSecondsPer400Years;
      if (shifted < 0) shifted += kSecondsPer400Years;
      time = int64_t(shifted) + ruleFrom_;
    }
  }
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  engine_->getOffset(double(time) * 1000.0, false, raw, dst, status);
  const int32_t total = raw + dst;
  const int32_t index = ((total % 1000) + 1000) % 1000;
  if (U_FAILURE(status) || index < 1 || size_t(index) > infos_.size()) {
    *info = infos_[initial_];
    return true;
  }
  *info = infos_[size_t(index - 1)];
  return true;
}

}  // namespace zones
