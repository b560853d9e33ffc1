// UTF-8 read and written by the platform's own loops, for well-formed text: anything else is
// left to ICU's converter, so that its substitutes stay as they are.
#pragma once

#include <cstddef>

namespace codepage {

// False when the text is not well-formed UTF-8 (out then holds an unspecified part within
// length units).
bool Utf8ToWide(const char* text, size_t length, char16_t* out, size_t* written);
// The bytes of WideToUtf8's text; false where WideToUtf8 would be false (a lone surrogate).
bool Utf8Length(const char16_t* text, size_t length, size_t* bytes);
// Writes at most three bytes a unit, never beyond the text's own length.
bool WideToUtf8(const char16_t* text, size_t length, char* out, size_t* written);

}  // namespace codepage
