// Integers as decimal text, for the numeric facts and fields the platform writes.
#pragma once

#include <string>

namespace support {

// Appends value in decimal, with a minus sign when negative and zeros in front up to
// minDigits digits. Inline, a unit at a time: the date and time fields it writes are a few
// digits long, where a call and a block copy cost more than the digits.
inline void AppendDecimal(long long value, int minDigits, std::u16string* out) {
  char16_t digits[20];
  int n = 0;
  // Through the unsigned type, so that the most negative value has its digits too.
  unsigned long long v =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    digits[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v);
  if (value < 0) out->push_back(u'-');
  for (int pad = n; pad < minDigits; ++pad) out->push_back(u'0');
  while (n) out->push_back(digits[--n]);
}

std::u16string DecimalText(long long value);

}  // namespace support
