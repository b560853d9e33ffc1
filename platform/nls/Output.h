// How the national-language functions hand out text: a size of 0 asks for the size
// needed, terminator included; too small a buffer fails and leaves it untouched.
#pragma once

#include <string>

#include "Platform.h"

namespace nls {

inline bool CheckOutput(const void* buffer, INT count) {
  if (count < 0 || (count > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

inline INT ReturnWide(const std::u16string& text, LPWSTR buffer, INT count) {
  INT needed = static_cast<INT>(text.size()) + 1;
  if (count == 0) return needed;
  if (count < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return needed;
}

// Narrow text in a code page, sizes in bytes.
inline INT ReturnNarrow(const std::u16string& text, UINT codePage, LPSTR buffer, INT count) {
  INT bytes = 0;
  if (!text.empty()) {
    bytes = WideCharToMultiByte(codePage, 0, text.data(), static_cast<INT>(text.size()), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return 0;
  }
  INT needed = bytes + 1;
  if (count == 0) return needed;
  if (count < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (bytes &&
      WideCharToMultiByte(codePage, 0, text.data(), static_cast<INT>(text.size()), buffer, bytes, nullptr, nullptr) !=
          bytes)
    return 0;
  buffer[bytes] = 0;
  return needed;
}

// Zero-terminated narrow text in a code page to UTF-16.
inline bool NarrowToWide(LPCSTR text, UINT codePage, std::u16string* out) {
  out->clear();
  if (!*text) return true;
  INT units = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (units <= 0) return false;
  out->resize(static_cast<size_t>(units));
  if (MultiByteToWideChar(codePage, 0, text, -1, out->data(), units) != units) return false;
  out->resize(static_cast<size_t>(units - 1));
  return true;
}

}  // namespace nls
