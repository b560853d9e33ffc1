#include "IntegerText.h"

namespace support {

void AppendDecimal(long long value, int minDigits, std::u16string* out) {
  char16_t digits[24];
  int n = 0;
  // Through the unsigned type, so that the most negative value has its digits too.
  unsigned long long v = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    digits[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v);
  if (value < 0) out->push_back(u'-');
  for (int pad = n; pad < minDigits; ++pad) out->push_back(u'0');
  while (n) out->push_back(digits[--n]);
}

std::u16string DecimalText(long long value) {
  std::u16string text;
  AppendDecimal(value, 1, &text);
  return text;
}

}  // namespace support
