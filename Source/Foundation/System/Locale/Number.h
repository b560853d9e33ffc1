#pragma once

#include <stdint.h>

class CT_String;

// Renders a whole number as fixed-point text: the last n_Decimals digits become the
// decimal places after c_Decimal, and c_Group (none when 0) goes before every further group
// of three integer digits. A width of -1 returns just the written text; any other width
// gives a right-aligned field of that many characters that drops what does not fit on the
// left. The text is stored with the result's own code page and ends at its first zero
// byte, so a zero decimal separator cuts off the decimal places. A negative number carries
// its sign in front of the first digit written, also when all its digits are decimals.
// The result stays untouched when the heap cannot supply the field.
void sv_FormatNumber(CT_String* pco_Result, int32_t n_Value, uint32_t n_Width, char c_Group, char c_Decimal,
                     uint32_t n_Decimals);
