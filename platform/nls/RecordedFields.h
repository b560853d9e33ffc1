// The facts Windows' recording holds for a locale, in the order the generated tables keep
// them: the key in the recording, how many values it has, and the information type of the
// first (the others follow it one by one). Shared by the table generator in tools/.
#pragma once

#include <array>
#include <cstdint>

namespace nls {

struct RecordedField {
  const char* key;
  int count;
  uint32_t firstType;
};

inline constexpr RecordedField kRecordedFields[] = {
    {"SSHORTDATE", 1, 0x001F},
    {"SLONGDATE", 1, 0x0020},
    {"STIMEFORMAT", 1, 0x1003},
    {"SSHORTTIME", 1, 0x0079},
    {"SYEARMONTH", 1, 0x1006},
    {"SMONTHDAY", 1, 0x0078},
    {"S1159", 1, 0x0028},
    {"S2359", 1, 0x0029},
    {"SDAYNAME", 7, 0x002A},
    {"SABBREVDAYNAME", 7, 0x0031},
    {"SSHORTESTDAYNAME", 7, 0x0060},
    {"SMONTHNAME", 12, 0x0038},
    {"SABBREVMONTHNAME", 12, 0x0044},
    {"STHOUSAND", 1, 0x000F},
    {"SDECIMAL", 1, 0x000E},
    {"SGROUPING", 1, 0x0010},
    {"IFIRSTDAYOFWEEK", 1, 0x100C},
    {"SDATE", 1, 0x001D},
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

// The slot of an information type, -1 when the recording does not hold it. The types lie
// below 0x80 and from 0x1000 to 0x100F: a table of each range answers in one step.
namespace detail {
template <uint32_t kBase, uint32_t kSize>
constexpr std::array<int8_t, kSize> SlotTable() {
  std::array<int8_t, kSize> table{};
  for (auto& slot : table) slot = -1;
  int slot = 0;
  for (const RecordedField& field : kRecordedFields) {
    for (int k = 0; k < field.count; ++k, ++slot) {
      const uint32_t type = field.firstType + static_cast<uint32_t>(k);
      if (type >= kBase && type < kBase + kSize) table[type - kBase] = static_cast<int8_t>(slot);
    }
  }
  return table;
}
inline constexpr auto kLowSlots = SlotTable<0, 0x80>();
inline constexpr auto kHighSlots = SlotTable<0x1000, 0x10>();
}  // namespace detail

constexpr int RecordedSlotOf(uint32_t type) {
  if (type < 0x80) return detail::kLowSlots[type];
  if (type - 0x1000 < 0x10) return detail::kHighSlots[type - 0x1000];
  return -1;
}
static_assert(RecordedSlotOf(0x1003) == kSlotTimeFormat && RecordedSlotOf(0x0060) == kSlotShortestDayName1 &&
              RecordedSlotOf(0x001E) == kSlotTimeSeparator && RecordedSlotOf(0x0002) == -1);

// A locale of the recording: its name and each slot's text, as indexes into the generated
// table of texts; kRecordedNone where the recording has no value.
inline constexpr uint16_t kRecordedNone = 0xFFFF;
struct RecordedLocale {
  uint16_t name;
  uint16_t values[kRecordedSlotCount];
};

}  // namespace nls
