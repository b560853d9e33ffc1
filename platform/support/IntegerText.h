// Integers as decimal text, for the numeric facts and fields the platform writes.
#pragma once

#include <string>

namespace support {

// Appends value in decimal, with a minus sign when negative and zeros in front up to
// minDigits digits.
void AppendDecimal(long long value, int minDigits, std::u16string* out);
std::u16string DecimalText(long long value);

}  // namespace support
