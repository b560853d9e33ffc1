#include "Utf.h"

namespace support {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendCodePoint(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The range the second byte of a sequence must fall in, which rules out overlong forms,
// surrogates and values beyond U+10FFFF before they are decoded; the others are 80..BF.
struct Lead {
  int length;  // 0: the byte starts no sequence
  unsigned char low, high;
};

Lead LeadOf(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

bool AppendUtf8(std::u16string_view text, std::string* out) {
  bool clean = true;
  out->reserve(out->size() + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsLead(text[i]) && i + 1 < text.size() && IsTrail(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsLead(text[i]) || IsTrail(text[i])) {
      c = kReplacement;
      clean = false;
    }
    AppendCodePoint(c, out);
  }
  return clean;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(text, &out);
  return out;
}

bool FromUtf8(std::string_view text, std::u16string* out) {
  out->clear();
  out->reserve(text.size());
  bool clean = true;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      *out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    const Lead lead = LeadOf(b);
    char32_t c = b & (0x7F >> lead.length);
    size_t taken = 1;
    bool complete = lead.length != 0;
    for (int k = 1; complete && k < lead.length; ++k, ++taken) {
      if (i + taken >= text.size()) {
        complete = false;
        break;
      }
      const unsigned char next = static_cast<unsigned char>(text[i + taken]);
      const unsigned char low = k == 1 ? lead.low : 0x80, high = k == 1 ? lead.high : 0xBF;
      if (next < low || next > high) {
        complete = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
    }
    i += taken;
    if (!complete) {
      *out += kReplacement;
      clean = false;
    } else if (c >= 0x10000) {
      c -= 0x10000;
      *out += static_cast<char16_t>(0xD800 + (c >> 10));
      *out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      *out += static_cast<char16_t>(c);
    }
  }
  return clean;
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  FromUtf8(text, &out);
  return out;
}

}  // namespace support
