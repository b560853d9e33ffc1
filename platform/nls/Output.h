// How the national-language functions hand out text: a size of 0 asks for the size
// needed, terminator included; too small a buffer fails and leaves it untouched.
#pragma once

#include <limits.h>
#include <string.h>

#include <string>
#include <string_view>

#include "Platform.h"
#include "codepage/AsciiPath.h"

namespace nls {

inline bool CheckOutput(const void* buffer, INT count) {
  if (count < 0 || (count > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

inline INT ReturnWide(const char16_t* text, size_t length, LPWSTR buffer, INT count) {
  INT needed = static_cast<INT>(length) + 1;
  if (count == 0) return needed;
  if (count < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(buffer, text, length * sizeof(char16_t));
  buffer[length] = 0;
  return needed;
}
inline INT ReturnWide(const std::u16string& text, LPWSTR buffer, INT count) {
  return ReturnWide(text.data(), text.size(), buffer, count);
}
inline INT ReturnWide(std::u16string_view text, LPWSTR buffer, INT count) {
  return ReturnWide(text.data(), text.size(), buffer, count);
}

// The most bytes one UTF-16 unit takes in any code page: UTF-7 may shift in and out of
// base64 around each unit.
constexpr size_t kMaxBytesPerUnit = 5;

// Narrow text in a code page, sizes in bytes.
// keepsAscii: what codepage::KeepsAscii answered for the page, or -1 to ask it here.
inline INT ReturnNarrow(std::u16string_view text, UINT codePage, LPSTR buffer, INT count, int keepsAscii = -1) {
  if (text.empty()) {
    if (count == 0) return 1;
    buffer[0] = 0;
    return 1;
  }
  const INT units = static_cast<INT>(text.size());
  // Text below 0x80 in a page that keeps it: a byte a unit, answered as the conversion would.
  const bool fits = count > 0 && static_cast<size_t>(count) > text.size();
  if (keepsAscii < 0 ? codepage::NarrowIfAscii(codePage, text.data(), text.size(), fits ? buffer : nullptr)
                     : keepsAscii && codepage::NarrowAsciiRun(text.data(), text.size(), fits ? buffer : nullptr)) {
    if (count == 0) return units + 1;
    if (!fits) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    buffer[units] = 0;
    return units + 1;
  }
  // Room for any result: convert once, straight into the caller's buffer.
  if (count > 0 && static_cast<size_t>(count) > text.size() * kMaxBytesPerUnit) {
    const INT bytes = WideCharToMultiByte(codePage, 0, text.data(), units, buffer, count - 1, nullptr, nullptr);
    if (bytes <= 0) return 0;
    buffer[bytes] = 0;
    return bytes + 1;
  }
  const INT bytes = WideCharToMultiByte(codePage, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return 0;
  const INT needed = bytes + 1;
  if (count == 0) return needed;
  if (count < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (WideCharToMultiByte(codePage, 0, text.data(), units, buffer, bytes, nullptr, nullptr) != bytes) return 0;
  buffer[bytes] = 0;
  return needed;
}

// Zero-terminated narrow text in a code page to UTF-16. No page gives more units than
// bytes, so one conversion into room for as many units as bytes does.
inline bool NarrowToWide(LPCSTR text, UINT codePage, std::u16string* out) {
  out->clear();
  if (!*text) return true;
  const size_t bytes = strlen(text) + 1;
  if (bytes > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  out->resize(bytes);
  if (codepage::WidenIfAscii(codePage, text, bytes - 1, out->data())) {
    out->resize(bytes - 1);
    return true;
  }
  const INT units = MultiByteToWideChar(codePage, 0, text, -1, out->data(), static_cast<INT>(bytes));
  if (units <= 0) {
    out->clear();
    return false;
  }
  out->resize(static_cast<size_t>(units - 1));
  return true;
}

}  // namespace nls
