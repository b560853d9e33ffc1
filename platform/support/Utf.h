// The rules of well-formed UTF-8 and UTF-16, and the platform's one codec between them: the
// fast loops for well-formed text, and for file names, scripts and stored text the same
// loops with each ill-formed part replaced by U+FFFD. Foundation's codecs are lax by design
// and have their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// The range the second byte of a sequence must fall in, which rules out overlong forms,
// surrogates and values beyond U+10FFFF before they are decoded; the others are 80..BF.
struct Utf8Lead {
  int length;  // 0: the byte starts no sequence
  unsigned char low, high;
};

namespace detail {
constexpr Utf8Lead LeadOfByte(unsigned b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}
struct Utf8Leads {
  Utf8Lead byLead[256];
};
constexpr Utf8Leads MakeUtf8Leads() {
  Utf8Leads leads = {};
  for (unsigned b = 0; b < 256; ++b) leads.byLead[b] = LeadOfByte(b);
  return leads;
}
inline constexpr Utf8Leads kUtf8Leads = MakeUtf8Leads();
}  // namespace detail

constexpr Utf8Lead Utf8LeadOf(unsigned char b) { return detail::kUtf8Leads.byLead[b]; }

// Writes a scalar value (not a surrogate, at most U+10FFFF) as UTF-8; answers the bytes.
inline size_t PutUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Well-formed text only. False when the text is not (out then holds an unspecified part).
// UTF-8 to UTF-16: room for length units.
bool WellFormedUtf8ToUtf16(const char* text, size_t length, char16_t* out, size_t* written);
// UTF-16 to UTF-8: room for three bytes a unit; well-formed text changes no byte past its own.
bool WellFormedUtf16ToUtf8(const char16_t* text, size_t length, char* out, size_t* written);
// The bytes of WellFormedUtf16ToUtf8's text; false where it is false (a lone surrogate).
bool WellFormedUtf8Length(const char16_t* text, size_t length, size_t* bytes);

// Appends the UTF-8 form of text; each lone surrogate becomes U+FFFD. False when one did.
bool AppendUtf8(std::u16string_view text, std::string* out);
std::string ToUtf8(std::u16string_view text);

// Replaces out with the UTF-16 form of text. Each maximal ill-formed subsequence (a byte
// that starts no sequence, a sequence cut short, an overlong form, a surrogate, a value
// beyond U+10FFFF) becomes one U+FFFD. False when any did.
bool FromUtf8(std::string_view text, std::u16string* out);
std::u16string ToUtf16(std::string_view text);

}  // namespace support
