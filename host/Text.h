// Text helpers of the host: the platform speaks UTF-16, the terminal and JSON UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Unpaired surrogates become U+FFFD so that the output is always valid UTF-8.
std::string ToUtf8(std::u16string_view text);
// Malformed sequences become U+FFFD.
std::u16string ToUtf16(std::string_view text);

// A JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);

// Terminal columns taken by UTF-8 text: East Asian wide characters count two, combining
// marks none, so that the table lines up for every locale's names.
size_t DisplayWidth(std::string_view utf8);

}  // namespace host
