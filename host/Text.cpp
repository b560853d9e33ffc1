/*
 * Converts text between UTF-16 and UTF-8, writes JSON string literals and measures text in
 * terminal columns. The last two decode their argument with ToUtf16 and walk its units, so
 * malformed input reaches them already replaced. JsonString turns the units back through ToUtf8,
 * while DisplayWidth joins surrogate pairs and sorts each code point by the two range tests.
 */
#include "Text.h"

#include <cstdio>

#include "Platform.h"

namespace host {
namespace {

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// U+0E32 and U+0E33 are cut out of the Thai range because these vowels take a column of their own.
bool IsZeroWidth(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
         (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) ||
         (c >= 0x0E31 && c <= 0x0E3A && c != 0x0E32 && c != 0x0E33) || (c >= 0x0E47 && c <= 0x0E4E) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

// Both directions go through the platform's UTF-8 code page, which replaces what does not
// convert with U+FFFD.
std::string ToUtf8(WideView text) {
  if (text.empty()) return {};
  const WCHAR* wide = text.data();
  const INT count = static_cast<INT>(text.size());
  // The first call only measures, the second fills. With an explicit count no terminator is added;
  // a failed measurement gives an empty string.
  const INT size = WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (out.empty()) return out;
  out.resize(static_cast<size_t>(
      WideCharToMultiByte(CP_UTF8, 0, wide, count, out.data(), static_cast<INT>(out.size()), nullptr, nullptr)));
  return out;
}

WideString ToUtf16(std::string_view text) {
  if (text.empty()) return {};
  const INT count = static_cast<INT>(text.size());
  const INT size = MultiByteToWideChar(CP_UTF8, 0, text.data(), count, nullptr, 0);
  WideString out(static_cast<size_t>(size > 0 ? size : 0), OLESTR('\0'));
  if (out.empty()) return out;
  WCHAR* wide = out.data();
  out.resize(
      static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), count, wide, static_cast<INT>(out.size()))));
  return out;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  WideString plain;  // text that goes out as it is, gathered until the next escape
  // Flushing the plain run first keeps the order of the text. Gathering a run also keeps surrogate
  // pairs whole: converted one unit at a time, each half would become U+FFFD.
  auto escape = [&](const char* text) {
    out += ToUtf8(plain);
    plain.clear();
    out += text;
  };
  for (WCHAR c : ToUtf16(utf8)) {
    switch (c) {
      case '"': escape("\\\""); break;
      case '\\': escape("\\\\"); break;
      case '\b': escape("\\b"); break;
      case '\f': escape("\\f"); break;
      case '\n': escape("\\n"); break;
      case '\r': escape("\\r"); break;
      case '\t': escape("\\t"); break;
      default:
        // Control characters, and the two separators that JavaScript does not allow in a
        // string literal, go out as escapes.
        if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) {
          char text[8];
          std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(c));
          escape(text);
        } else {
          plain += c;
        }
    }
  }
  // The closing quote goes through escape so that the last plain run is written too.
  escape("\"");
  return out;
}

size_t DisplayWidth(std::string_view utf8) {
  const WideString text = ToUtf16(utf8);
  size_t width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D840 DC00 gives 0x10000 + (0x40 << 10) + 0 = U+20000, two columns for the pair; the extra
      // step keeps the low half from being counted again.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (!IsZeroWidth(c)) width += IsWide(c) ? 2 : 1;
  }
  return width;
}

}  // namespace host
