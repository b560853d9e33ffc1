// The facts Windows' recording holds for a locale, in the order the generated tables keep
// them: the key in the recording, how many values it has, and the information type of the
// first (the others follow it one by one). Shared by the table generator in tools/.
#pragma once

#include <cstdint>

namespace nls {

struct RecordedField {
  const char* key;
  int count;
  uint32_t firstType;
};

inline constexpr RecordedField kRecordedFields[] = {
    {"SSHORTDATE", 1, 0x001F},       {"SLONGDATE", 1, 0x0020},        {"STIMEFORMAT", 1, 0x1003},
    {"SSHORTTIME", 1, 0x0079},       {"SYEARMONTH", 1, 0x1006},       {"SMONTHDAY", 1, 0x0078},
    {"S1159", 1, 0x0028},            {"S2359", 1, 0x0029},            {"SDAYNAME", 7, 0x002A},
    {"SABBREVDAYNAME", 7, 0x0031},   {"SSHORTESTDAYNAME", 7, 0x0060}, {"SMONTHNAME", 12, 0x0038},
    {"SABBREVMONTHNAME", 12, 0x0044}, {"STHOUSAND", 1, 0x000F},       {"SDECIMAL", 1, 0x000E},
    {"SGROUPING", 1, 0x0010},        {"IFIRSTDAYOFWEEK", 1, 0x100C},  {"SDATE", 1, 0x001D},
    {"STIME", 1, 0x001E},
};

inline constexpr int kRecordedSlotCount = [] {
  int n = 0;
  for (const RecordedField& field : kRecordedFields) n += field.count;
  return n;
}();

// Slots of the values the platform reads by name.
enum RecordedSlot : int {
  kSlotShortDate = 0,
  kSlotLongDate,
  kSlotTimeFormat,
  kSlotShortTime,
  kSlotYearMonth,
  kSlotMonthDay,
  kSlotAm,
  kSlotPm,
  kSlotDayName1,
  kSlotAbbrevDayName1 = kSlotDayName1 + 7,
  kSlotShortestDayName1 = kSlotAbbrevDayName1 + 7,
  kSlotMonthName1 = kSlotShortestDayName1 + 7,
  kSlotAbbrevMonthName1 = kSlotMonthName1 + 12,
  kSlotThousand = kSlotAbbrevMonthName1 + 12,
  kSlotDecimal,
  kSlotGrouping,
  kSlotFirstDayOfWeek,
  kSlotDateSeparator,
  kSlotTimeSeparator,
};
static_assert(kSlotTimeSeparator + 1 == kRecordedSlotCount);

// The slot of an information type, -1 when the recording does not hold it.
constexpr int RecordedSlotOf(uint32_t type) {
  int slot = 0;
  for (const RecordedField& field : kRecordedFields) {
    if (type >= field.firstType && type < field.firstType + static_cast<uint32_t>(field.count))
      return slot + static_cast<int>(type - field.firstType);
    slot += field.count;
  }
  return -1;
}

// A locale of the recording: its name and each slot's text, as indexes into the generated
// table of texts; kRecordedNone where the recording has no value.
inline constexpr uint16_t kRecordedNone = 0xFFFF;
struct RecordedLocale {
  uint16_t name;
  uint16_t values[kRecordedSlotCount];
};

}  // namespace nls
