// Text helpers of the host: the platform speaks UTF-16, the terminal and JSON UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "Platform.h"

namespace host {

// The platform's wide text: WCHAR is char16_t here and wchar_t on Windows.
using WideString = std::basic_string<WCHAR>;
using WideView = std::basic_string_view<WCHAR>;

// Unpaired surrogates become U+FFFD so that the output is always valid UTF-8.
std::string ToUtf8(WideView text);
// Malformed sequences become U+FFFD.
WideString ToUtf16(std::string_view text);

// A JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);

// Terminal columns taken by UTF-8 text: East Asian wide characters count two, combining
// marks none, so that the table lines up for every locale's names.
size_t DisplayWidth(std::string_view utf8);

}  // namespace host
