// What the host takes from the system it runs on beside its files: the user's locale, the
// clock the samples read, and the part of --help that tells of them. Written once for each
// system: Environment_posix.cpp and Environment_win.cpp, chosen by host/CMakeLists.txt.
#pragma once

#include <stdint.h>

#include <string>

#include "Platform.h"

namespace host {

// The locale shown when the command line names none. On POSIX systems the first of LC_ALL,
// LC_TIME and LANG that is set and not empty; one that names no locale the platform knows
// is named in a warning and the next is tried, and en-US ends the search (the C locale too).
LCID UserLocale();

// Holds the clock that the component's samples read at `moment` while the object lives, so
// that every sample shows the same moment. Moment() says which moment that is; where the
// clock cannot be held (Windows), Held() is false and the samples read the running clock.
class HeldMoment {
 public:
  explicit HeldMoment(int64_t moment);
  ~HeldMoment();
  HeldMoment(const HeldMoment&) = delete;
  HeldMoment& operator=(const HeldMoment&) = delete;
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

// The current moment, in seconds since 1970 UTC.
int64_t Now();

// The options and settings of this system, for --help (each line ends with a newline).
std::string SystemHelp();

}  // namespace host
