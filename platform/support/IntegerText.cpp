/*
 * Builds a fresh string through AppendDecimal without padding: -42 gives "-42".
 */
#include "IntegerText.h"

namespace support {

std::u16string DecimalText(long long value) {
  std::u16string text;
  AppendDecimal(value, 1, &text);
  return text;
}

}  // namespace support
