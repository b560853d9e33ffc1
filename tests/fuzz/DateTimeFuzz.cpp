// GetDateFormatW/GetTimeFormatW and their narrow forms with random locales, flags, dates
// and pictures, at every output size from 0 up: the size query agrees with the text, a
// room one short fails with ERROR_INSUFFICIENT_BUFFER, and nothing is written past a room.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Platform.h"

namespace {

using fuzz::Input;
using fuzz::Room;

// Returned by reference because AddLocale appends to it at start-up. The static is built on first
// use, so the fixed entries come before the enumerated ones. Duplicates are kept.
std::vector<LCID>& Locales() {
  static std::vector<LCID> locales{
      0, LOCALE_USER_DEFAULT, 0x0800, 0x007F, 0x0409, 0x0411, 0x0C04, 0x0401, 0x041E, 0x040D, 0x0412, 0x0429, 0x0439};
  return locales;
}

BOOL CALLBACK AddLocale(LPWSTR text) {
  LCID locale = 0;
  for (; *text; ++text) {
    const WCHAR c = *text;
    // The enumeration passes hexadecimal text. Setting bit 0x20 lowers a letter, so both cases
    // work: "040C" runs through 0, 4 and 64 to 1036, which is 0x040C.
    locale = locale * 16 + (c >= u'0' && c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
  }
  Locales().push_back(locale);
  // TRUE keeps the enumeration going; FALSE would end it at this locale.
  return TRUE;
}

// These masks still let contradictory flags through together, such as short and long date; Run
// accepts a failure as long as it is consistent.
constexpr DWORD kDateFlags = DATE_SHORTDATE | DATE_LONGDATE | DATE_USE_ALT_CALENDAR | DATE_YEARMONTH | DATE_LTRREADING |
                             DATE_RTLREADING | DATE_AUTOLAYOUT | DATE_MONTHDAY | LOCALE_NOUSEROVERRIDE |
                             LOCALE_USE_CP_ACP;
constexpr DWORD kTimeFlags = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                             LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;

// Declared without a body, so only the two character types below compile. It lets Run name one
// function for both the wide and narrow calls.
template <class T>
struct Forms;
template <>
struct Forms<WCHAR> {
  static INT Date(LCID l, DWORD f, const SYSTEMTIME* d, const WCHAR* p, WCHAR* o, INT n) {
    return GetDateFormatW(l, f, d, p, o, n);
  }
  static INT Time(LCID l, DWORD f, const SYSTEMTIME* d, const WCHAR* p, WCHAR* o, INT n) {
    return GetTimeFormatW(l, f, d, p, o, n);
  }
};
template <>
struct Forms<char> {
  static INT Date(LCID l, DWORD f, const SYSTEMTIME* d, const char* p, char* o, INT n) {
    return GetDateFormatA(l, f, d, p, o, n);
  }
  static INT Time(LCID l, DWORD f, const SYSTEMTIME* d, const char* p, char* o, INT n) {
    return GetTimeFormatA(l, f, d, p, o, n);
  }
};

template <class T>
void Run(Input& in, bool time) {
  LCID locale = in.flag() ? in.u32() : in.pick(Locales());
  DWORD flags = in.u32();
  if (!in.flag()) flags &= time ? kTimeFlags : kDateFlags;
  SYSTEMTIME date;
  // SYSTEMTIME is eight WORDs in a row starting at wYear, so the index reaches them all.
  // wDayOfWeek stays random even when the other fields are brought into range below.
  WORD* fields = &date.wYear;
  for (int i = 0; i < 8; ++i) fields[i] = in.u16();
  if (in.flag()) {
    // Mostly dates that exist, so that the formatter itself is reached.
    date.wYear = 1601 + date.wYear % 8400;
    date.wMonth = 1 + date.wMonth % 12;
    // Days stop at 28, which every month has, so month lengths and leap years need no care: 31
    // becomes 1 + 31 % 28 = 4.
    date.wDay = 1 + date.wDay % 28;
    date.wHour %= 24;
    date.wMinute %= 60;
    date.wSecond %= 60;
    date.wMilliseconds %= 1000;
  }
  const bool noPicture = in.flag();
  std::basic_string<T> picture;
  if constexpr (sizeof(T) == 1)
    picture = in.rest();
  else
    picture = reinterpret_cast<const T*>(in.rest_units().c_str());
  // Null asks for the locale's own picture. An empty picture is a different case and still passes
  // a valid pointer.
  const T* format = noPicture ? nullptr : picture.c_str();
  // Only the room changes between calls, so any difference in the answers comes from the size.
  auto call = [&](T* out, INT size) {
    return time ? Forms<T>::Time(locale, flags, &date, format, out, size)
                : Forms<T>::Date(locale, flags, &date, format, out, size);
  };

  FUZZ_NOTE("%s%s locale 0x%X, flags 0x%X, date %u-%u-%u (%u) %u:%u:%u.%u, picture %s", time ? "time" : "date",
            sizeof(T) == 1 ? "A" : "W", locale, flags, date.wYear, date.wMonth, date.wDay, date.wDayOfWeek, date.wHour,
            date.wMinute, date.wSecond, date.wMilliseconds, noPicture ? "none" : "given");
  // Cleared first, so that a non-zero error after a failed query was set by that query.
  SetLastError(0);
  const INT needed = call(nullptr, 0);
  // Read at once, before the later calls can overwrite it.
  const DWORD queryError = GetLastError();
  // A query with a room of 0 writes nothing, whatever the pointer.
  Room<T> none(0);
  FUZZ_CHECK(call(none.get(), 0) == needed);
  FUZZ_CHECK(none.intact());
  if (needed <= 0) {
    FUZZ_CHECK(needed == 0);
    FUZZ_CHECK(queryError != 0);
    Room<T> big(1024);
    // A failed query must not turn into a success once there is plenty of room.
    FUZZ_CHECK(call(big.get(), 1024) == 0);
    FUZZ_CHECK(big.intact());
    return;
  }
  Room<T> full(needed);
  FUZZ_CHECK(call(full.get(), needed) == needed);
  FUZZ_CHECK(full.intact());
  // The needed size counts the terminator: "2024" needs 5, with the zero at index 4 and a length
  // of 4.
  FUZZ_CHECK(full.get()[needed - 1] == 0);
  FUZZ_CHECK(std::char_traits<T>::length(full.get()) == size_t(needed - 1));
  const std::basic_string<T> text(full.get());
  // Every smaller room fails and stays inside itself; a larger one gives the same text.
  const INT step = needed > 300 ? needed / 100 : 1;
  // Up to 300 units each smaller size is tried. Beyond that the step keeps the number of calls
  // near a hundred: 450 units give a step of 4.
  for (INT size = 1; size < needed; size += step) {
    Room<T> room(size);
    SetLastError(0);
    FUZZ_CHECK(call(room.get(), size) == 0);
    FUZZ_CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
    FUZZ_CHECK(room.intact());
  }
  Room<T> more(needed + 7);
  FUZZ_CHECK(call(more.get(), needed + 7) == needed);
  FUZZ_CHECK(more.intact());
  FUZZ_CHECK(text == more.get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnumSystemLocalesW(AddLocale, LCID_SUPPORTED);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t mode = in.u8();
  // Bit 0 picks the narrow form and bit 1 the time, so a mode of 3 runs GetTimeFormatA.
  if (mode & 1)
    Run<char>(in, mode & 2);
  else
    Run<WCHAR>(in, mode & 2);
  return 0;
}
