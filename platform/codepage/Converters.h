// Converters behind the code-page services: one per code page and thread, on Windows' own
// tables for its ANSI pages (TablePages.h), on ICU's converters for most others or, for the
// pages ICU's data lacks, on the C library's iconv.
#pragma once

#include <string>

#include "Platform.h"

namespace codepage {

// How a page's conversion treats what it cannot convert.
struct ToWideOptions {
  bool strict = false;  // fail instead of substituting
};

struct ToNarrowOptions {
  bool strict = false;
  bool bestFit = true;                // use the page's near matches before the default character
  const char* defaultChar = nullptr;  // one character of the page; null: the page's own
  size_t defaultLength = 0;
};

class Converter {
 public:
  virtual ~Converter() = default;
  // Appends the conversion of the whole input to out. False: strict and something did not
  // convert (out then holds an unspecified part).
  virtual bool ToWide(const char* text, size_t length, const ToWideOptions& options, std::u16string& out) = 0;
  virtual bool ToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, std::string& out,
                        bool* usedDefault) = 0;
  // True when the one code point converts to the page without a substitute.
  virtual bool Represents(char32_t codePoint) = 0;
  // The length of the page character that starts at text (1 or 2), for default characters.
  virtual size_t CharacterLength(const char* text);
  // What GetCPInfo tells of the page: the most bytes a character takes and the page's own
  // default character.
  virtual size_t MaxCharSize() { return 1; }
  virtual std::string PageDefaultChar() { return "?"; }
  // True when the text holds a byte standing alone that the page leaves undefined (Windows
  // reads it as a private-use unit, and refuses it when invalid input must fail).
  virtual bool HasUndefinedByte(const char*, size_t) { return false; }

  // The conversions straight into the caller's buffer, for the pages the platform reads with
  // tables of its own, giving what ToWide and ToNarrow give without strict. False: the text
  // needs the converter (out then holds an unspecified part within its room). The room is
  // length units for DirectToWide, and for DirectToNarrow length times DirectNarrowRoom()
  // bytes or the length DirectNarrowLength gave (no byte beyond the text is written); a room
  // of 0 means the page has no direct path.
  virtual bool DirectToWide(const char*, size_t, char16_t*, size_t*) { return false; }
  virtual bool DirectToNarrow(const char16_t*, size_t, const ToNarrowOptions&, char*, size_t*, bool*) { return false; }
  virtual size_t DirectNarrowRoom() { return 0; }
  // The length DirectToNarrow would give, without writing; false where it would be false.
  virtual bool DirectNarrowLength(const char16_t*, size_t, const ToNarrowOptions&, size_t*, bool*) { return false; }
};

// The calling thread's converter for a page, or null when the platform does not convert
// that page. Symbolic pages (0 to 3) are not pages here.
Converter* ThreadConverter(UINT codePage);

// True when the platform converts the page; the answer is computed once per page.
bool IsConvertible(UINT codePage);

// The IBM PC code pages, whose control bytes have glyphs.
bool HasControlGlyphs(UINT codePage);

}  // namespace codepage
