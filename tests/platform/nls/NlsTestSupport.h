// Helpers shared by the national-language tests: UTF-8 in the test tables, UTF-16 at the
// platform's surface.
#pragma once

#include <string>

#include <unicode/unistr.h>

#include "Platform.h"

namespace nlstest {

// The length is passed because getBuffer() promises no terminator; the returned string owns a
// copy, so it outlives the local UnicodeString.
inline std::u16string W(const char* utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()), static_cast<size_t>(text.length()));
}

inline std::string U8(const std::u16string& text) {
  std::string out;
  icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
  return out;
}

inline LCID Lcid(const char* name) { return LocaleNameToLCID(W(name).c_str(), 0); }

// wDayOfWeek and wMilliseconds stay zero, so a caller that expects a weekday relies on the
// formatter to work it out from the date.
inline SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  return t;
}

// The rendered text as UTF-8, or "error N" with the thread's last error.
inline std::string Date(LCID locale, DWORD flags, const SYSTEMTIME& time, const char* picture) {
  WCHAR out[256];
  // p keeps the converted picture alive during the call. A null picture must arrive as null, which
  // asks for the locale's own format; an empty string would be a picture of its own.
  std::u16string p = picture ? W(picture) : std::u16string();
  int n = GetDateFormatW(locale, flags, &time, picture ? p.c_str() : nullptr, out, 256);
  // GetDateFormatW counts the terminator in n, so zero can only mean failure.
  return n ? U8(out) : "error " + std::to_string(GetLastError());
}

inline std::string TimeText(LCID locale, DWORD flags, const SYSTEMTIME& time, const char* picture) {
  WCHAR out[256];
  std::u16string p = picture ? W(picture) : std::u16string();
  int n = GetTimeFormatW(locale, flags, &time, picture ? p.c_str() : nullptr, out, 256);
  return n ? U8(out) : "error " + std::to_string(GetLastError());
}

inline std::string Info(LCID locale, LCTYPE type) {
  WCHAR out[256];
  int n = GetLocaleInfoW(locale, type, out, 256);
  return n ? U8(out) : "error " + std::to_string(GetLastError());
}

}  // namespace nlstest
