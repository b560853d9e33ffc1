/*
 * Converts between machine number types and a value held as a digit string with a power of ten.
 * Each conversion in builds the digits and exponent, then Normalize brings them to one canonical
 * form that the conversions out rely on. Fixed-point and integer results go through Scaled, which
 * rounds once in 128-bit arithmetic, after which the caller checks the range of its own type.
 * Reals pass through text in both directions.
 */
#include "DecimalNumber.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace automation {
namespace {

using Wide = unsigned __int128;

constexpr Wide kDecimalLimit = Wide{1} << 96;
constexpr int32_t kExponentLimit = 1000000;  // far beyond any type; keeps the sums in range

// Whether dropping every digit from `keep` on rounds the kept part up, half to even.
bool RoundsUp(const std::string& digits, size_t keep) {
  if (keep >= digits.size()) return false;
  char first = digits[keep];
  if (first != '5') return first > '5';
  // A nonzero digit after the 5 puts the dropped part above half; otherwise it is an exact tie,
  // decided by the last kept digit: 2.5 gives 2, 3.5 gives 4. With nothing kept, the kept part is
  // an even zero, so 0.5 gives 0.
  if (digits.find_first_not_of('0', keep + 1) != std::string::npos) return true;
  return keep > 0 && ((digits[keep - 1] - '0') & 1);
}

// The first `keep` digits (at most 38) as a number.
Wide Leading(const std::string& digits, size_t keep) {
  Wide value = 0;
  for (size_t i = 0; i < keep && i < digits.size(); ++i) value = value * 10 + static_cast<unsigned>(digits[i] - '0');
  return value;
}

Wide Power10(int32_t n) {
  Wide value = 1;
  while (n-- > 0) value *= 10;
  return value;
}

std::string WideDigits(Wide value) {
  // The largest 128-bit value has 39 digits. Zero comes out as "0", which Normalize then empties.
  char buffer[40];
  char* p = buffer + sizeof buffer;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value);
  return std::string(p, buffer + sizeof buffer);
}

// The digits of the value scaled to an integer by 10^shift, rounded half to even; false when
// it has more than `maxDigits` digits before rounding (it then cannot fit).
bool Scaled(const DecimalNumber& n, int32_t shift, size_t maxDigits, Wide* out) {
  int32_t e = n.exponent + shift;
  size_t count = n.digits.size();
  if (e >= 0) {
    // Tested before multiplying, so the product stays below 10^maxDigits and cannot wrap 128 bits.
    if (count + static_cast<size_t>(e) > maxDigits) return false;
    *out = Leading(n.digits, count) * Power10(e);
    return true;
  }
  size_t drop = static_cast<size_t>(-static_cast<int64_t>(e));
  // With digits "7" and exponent -2, scaling by 10^0 drops two places from one digit, and 0.07
  // gives 0. When drop equals count the code goes on with keep 0, because 0.7 must still round to
  // 1.
  if (drop > count) {
    *out = 0;  // only zeros would be kept, and the first dropped digit is a zero too
    return true;
  }
  size_t keep = count - drop;
  // Rounding up can still carry into one more digit (99.5 to 100), so callers compare the result
  // with their limit as well.
  if (keep > maxDigits) return false;
  *out = Leading(n.digits, keep) + (RoundsUp(n.digits, keep) ? 1 : 0);
  return true;
}

}  // namespace

void DecimalNumber::Normalize() {
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    digits.clear();
    negative = false;
    exponent = 0;
    return;
  }
  size_t last = digits.find_last_not_of('0');
  // Uses the old length, so it must precede the trimming: "00120" becomes "12" with the exponent
  // raised by 1. Leading zeros don't affect the exponent.
  exponent += static_cast<int32_t>(digits.size() - 1 - last);
  digits = digits.substr(first, last - first + 1);
}

// Reading stops at the first character that doesn't fit, without reporting it, and text with no
// digits gives zero. For "-12.50e3" the digits are 1250, fraction 2 and power 3, so the exponent
// is 1; Normalize turns that into 125 and 2.
DecimalNumber DecimalNumber::FromAscii(const std::string& text) {
  DecimalNumber n;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) n.negative = text[i++] == '-';
  int32_t fraction = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      n.digits += c;
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  int32_t power = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) minus = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Further exponent digits are consumed but ignored once the limit is reached, so power never
      // exceeds 9999999.
      if (power < kExponentLimit) power = power * 10 + (text[i] - '0');
    }
    if (minus) power = -power;
  }
  n.exponent = power - fraction;
  n.Normalize();
  return n;
}

DecimalNumber DecimalNumber::FromUnsigned(uint64_t value, bool negative) {
  DecimalNumber n;
  n.negative = negative;
  n.digits = WideDigits(value);
  n.Normalize();
  return n;
}

DecimalNumber DecimalNumber::FromSigned(int64_t value) {
  // Negating as unsigned gives the lowest int64_t its magnitude of 2^63 without signed overflow.
  uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return FromUnsigned(magnitude, value < 0);
}

DecimalNumber DecimalNumber::FromReal(double value, int significant) {
  char buffer[64];
  // The precision counts digits after the point, hence one less: 1234.5 to three digits is
  // "1.23e+03".
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, significant - 1);
  return FromAscii(std::string(buffer, r.ptr));
}

DecimalNumber DecimalNumber::FromCurrency(int64_t units) {
  DecimalNumber n = FromSigned(units);
  // Zero must keep exponent 0.
  if (!n.digits.empty()) n.exponent -= 4;
  return n;
}

bool DecimalNumber::FromDecimal(const DECIMAL& value, DecimalNumber* out) {
  if (value.scale > 28) return false;
  Wide magnitude = (Wide{value.Hi32} << 64) | value.Lo64;
  DecimalNumber n;
  n.negative = (value.sign & 0x80) != 0;
  n.digits = WideDigits(magnitude);
  n.exponent = -static_cast<int32_t>(value.scale);
  n.Normalize();
  *out = n;
  return true;
}

HRESULT DecimalNumber::ToCurrency(int64_t* units) const {
  Wide magnitude;
  if (!Scaled(*this, 4, 19, &magnitude)) return DISP_E_OVERFLOW;
  // The negative range reaches one unit further than the positive.
  const Wide limit = negative ? Wide{1} << 63 : (Wide{1} << 63) - 1;
  if (magnitude > limit) return DISP_E_OVERFLOW;
  uint64_t m = static_cast<uint64_t>(magnitude);
  *units = negative ? static_cast<int64_t>(uint64_t{0} - m) : static_cast<int64_t>(m);
  return S_OK;
}

HRESULT DecimalNumber::ToDecimal(DECIMAL* value) const {
  Wide magnitude = 0;
  int32_t scale = 0;
  if (exponent >= 0) {
    if (!Scaled(*this, 0, 29, &magnitude) || magnitude >= kDecimalLimit) return DISP_E_OVERFLOW;
  } else {
    // Keep as many places as the scale and the 96 bits allow.
    scale = std::min<int32_t>(-exponent, 28);
    // Each pass rounds again from the full digits, so errors don't accumulate. Twenty-nine nines
    // with exponent -28 exceed 96 bits at scale 28; at scale 27 they round to 10^28, which fits
    // and means 10.
    for (;; --scale) {
      if (scale < 0) return DISP_E_OVERFLOW;
      if (Scaled(*this, scale, 29, &magnitude) && magnitude < kDecimalLimit) break;
    }
  }
  std::memset(value, 0, sizeof *value);
  value->scale = static_cast<BYTE>(scale);
  // A tiny negative value can round to zero, which then carries no sign.
  value->sign = negative && magnitude ? 0x80 : 0;
  value->Hi32 = static_cast<ULONG>(magnitude >> 64);
  value->Lo64 = static_cast<ULONGLONG>(magnitude);
  return S_OK;
}

std::string DecimalNumber::ToAscii() const {
  if (digits.empty()) return "0";
  std::string text = negative ? "-" : "";
  if (exponent >= 0) return text + digits + std::string(static_cast<size_t>(exponent), '0');
  // Number of digits before the point: "12345" with exponent -1 gives 4 and "1234.5"; "5" with
  // exponent -3 gives -2 and "0.005".
  int64_t point = static_cast<int64_t>(digits.size()) + exponent;
  if (point <= 0) return text + "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  return text + digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
}

// Relies on normalized digits: 10.0 is held as "1" with exponent 1, so a negative exponent means a
// real fraction.
bool DecimalNumber::ToInteger(int64_t* s, uint64_t* u) const { return exponent >= 0 && ToRoundedInteger(s, u); }

bool DecimalNumber::ToRoundedInteger(int64_t* s, uint64_t* u) const {
  Wide magnitude;
  if (!Scaled(*this, 0, 20, &magnitude)) return false;
  if (negative) {
    if (magnitude > (Wide{1} << 63)) return false;
    *u = static_cast<uint64_t>(Wide{0} - magnitude);
    *s = static_cast<int64_t>(*u);
    return true;
  }
  // A positive value above the signed range succeeds too, leaving a negative number in *s; a
  // caller needing a signed result must check for that.
  if (magnitude > UINT64_MAX) return false;
  *u = static_cast<uint64_t>(magnitude);
  *s = static_cast<int64_t>(*u);
  return true;
}

double DecimalNumber::ToReal() const {
  if (digits.empty()) return 0;
  // One conversion from the full decimal text rounds once, where multiplying by a power of ten
  // could round again.
  std::string text = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace automation
