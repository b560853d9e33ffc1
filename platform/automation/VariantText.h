// The text side of VARIANT coercion: numbers read from text in a locale's symbols, and
// numbers and text written as BSTR values.
#pragma once

#include <cstdint>
#include <string>

#include "Platform.h"

namespace automation {

// The locale of a conversion, and whether its user settings are bypassed.
struct Locale {
  LCID id;
  LCTYPE override;
};

// A number read from a source of any type.
struct Number {
  enum Kind { Signed, Unsigned, Real, Hex } kind;
  int64_t s;
  uint64_t u;  // Unsigned and Hex
  double d;
};

// What number text holds: a radix number (&H, &O) or a decimal one in the plain form
// "[-]digits[.digits][e[+|-]digits]".
struct ScannedText {
  bool radix;
  uint64_t value;
  std::string ascii;
  bool integral;
};

HRESULT DecimalSeparator(const Locale& locale, std::u16string* separator);
bool EqualsNoCase(const WCHAR* text, size_t length, const char* ascii);
// Moves p and end past the spaces at either end.
void Trim(const WCHAR*& p, const WCHAR*& end);
HRESULT ScanNumber(BSTR text, const Locale& locale, ScannedText* out);
HRESULT ParseNumber(BSTR text, const Locale& locale, Number* out);
HRESULT MakeText(const std::u16string& text, BSTR* out);
HRESULT MakeText(const char* ascii, BSTR* out);
// Up to `digits` significant digits, exponent form as "1E+20", the locale's separator.
HRESULT RealText(double value, int digits, const Locale& locale, BSTR* out);

}  // namespace automation
