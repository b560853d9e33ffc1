// WCHAR is char16_t in this platform's own build and wchar_t in the Windows build: UTF-16
// code units of one size either way. The platform's own text is char16_t; these pass it to
// a WCHAR interface and back without a copy.
#pragma once

#include "Platform.h"

static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR is a UTF-16 code unit");

namespace support {

inline const WCHAR* AsWchar(const char16_t* text) { return reinterpret_cast<const WCHAR*>(text); }
inline WCHAR* AsWchar(char16_t* text) { return reinterpret_cast<WCHAR*>(text); }
inline const char16_t* AsUtf16(const WCHAR* text) { return reinterpret_cast<const char16_t*>(text); }
inline char16_t* AsUtf16(WCHAR* text) { return reinterpret_cast<char16_t*>(text); }

}  // namespace support
