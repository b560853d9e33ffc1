// The platform's one UTF-16 <-> UTF-8 codec, for file names, scripts and stored text. It
// never writes ill-formed output: what does not convert becomes U+FFFD, and the result says
// whether anything did, so that a caller who must refuse such text can.
#pragma once

#include <string>
#include <string_view>

namespace support {

// Appends the UTF-8 form of text; each lone surrogate becomes U+FFFD. False when one did.
bool AppendUtf8(std::u16string_view text, std::string* out);
std::string ToUtf8(std::u16string_view text);

// Replaces out with the UTF-16 form of text. Each maximal ill-formed subsequence (a byte
// that starts no sequence, a sequence cut short, an overlong form, a surrogate, a value
// beyond U+10FFFF) becomes one U+FFFD. False when any did.
bool FromUtf8(std::string_view text, std::u16string* out);
std::u16string ToUtf16(std::string_view text);

}  // namespace support
