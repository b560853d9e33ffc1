// The moment the samples show: read from the command line (--at) and written for the report,
// in seconds since 1970-01-01 UTC.
#pragma once

#include <stdint.h>

#include <string>

namespace host {

// The component's time values are 32-bit: from the epoch to 2038-01-19T03:14:07Z.
constexpr int64_t kLastMoment = 0x7FFFFFFF;

// "2027-01-03T15:04:05" (local time in TZ; seconds may be left out, a space may stand for
// the T) or the same followed by "Z" or an offset ("+01:00"). A Failure naming the text and
// what is wrong with it otherwise.
int64_t ParseMoment(const std::string& text);

// "2027-01-03T15:04:05Z"
std::string UtcText(int64_t moment);
// "2027-01-03T16:04:05+01:00", in the zone in effect; empty when the zone gives no local time.
std::string LocalText(int64_t moment);

}  // namespace host
