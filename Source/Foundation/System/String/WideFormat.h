#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "Platform.h"

// Formatted output for UTF-16 text, by the rules of the C library's printf: flags - + space
// # 0, a width and a precision (either may be *), the size prefixes hh h l ll L z j t as the
// C library reads them on this build, and the conversions d i u x X o c s f F e E g G a A p %.
// In a wide format %s and %c take wide arguments (const WCHAR*, a WCHAR passed as int), as do
// %ls and %lc; %hs and %hc take narrow ones, converted with the system ANSI code page. A
// null string prints as (null). An unknown conversion is copied as it stands; %n is one.
// Writes at most n_Size - 1 units and a terminating zero (n_Size > 0) and returns the number
// of units written, the zero not counted.
uint32_t sn_FormatWide(WCHAR* qu_Dest, uint32_t n_Size, const WCHAR* qcu_Format, va_list ao_Args);
