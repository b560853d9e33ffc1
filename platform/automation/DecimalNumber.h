// Exact decimal values for the coercions that must not round through a binary floating type:
// text to VT_CY and VT_DECIMAL, and those two types to text and to each other.
#pragma once

#include <cstdint>
#include <string>

#include "Platform.h"

namespace automation {

// The value (negative ? -1 : 1) × digits × 10^exponent. `digits` holds ASCII digits with
// neither leading nor trailing zeros (trailing ones move into the exponent); empty is zero,
// which is never negative.
struct DecimalNumber {
  bool negative = false;
  std::string digits;
  int32_t exponent = 0;

  // "[-]digits[.digits][e[+|-]digits]", the plain form the text scanner builds.
  static DecimalNumber FromAscii(const std::string& text);
  static DecimalNumber FromSigned(int64_t value);
  static DecimalNumber FromUnsigned(uint64_t value, bool negative = false);
  // The value rounded to `significant` digits, as Windows reads a real into a decimal type.
  static DecimalNumber FromReal(double value, int significant);
  static DecimalNumber FromCurrency(int64_t units);  // units of 1/10000
  // False for a DECIMAL whose scale is beyond 28.
  static bool FromDecimal(const DECIMAL& value, DecimalNumber* out);

  // Rounded half to even to four places; DISP_E_OVERFLOW beyond the 64-bit range.
  HRESULT ToCurrency(int64_t* units) const;
  // Rounded half to even to what 96 bits and a scale of at most 28 hold; DISP_E_OVERFLOW
  // when the integer part does not fit.
  HRESULT ToDecimal(DECIMAL* value) const;
  // "-1234.5": no exponent, no trailing zeros, '.' as the separator.
  std::string ToAscii() const;
  // True with the value when it is an integer that fits 64 bits (signed when negative).
  bool ToInteger(int64_t* s, uint64_t* u) const;
  // The same for the value rounded half to even to an integer.
  bool ToRoundedInteger(int64_t* s, uint64_t* u) const;
  double ToReal() const;

 private:
  void Normalize();
};

}  // namespace automation
