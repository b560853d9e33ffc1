// The code-page services' shortcut for text below 0x80, for the national-language services,
// which hand out much such text in the thread's or a locale's page.
#pragma once

#include <cstddef>

#include "Platform.h"

namespace codepage {

// Text below 0x80 in a page that keeps it as it is (0 to 3 resolved) and that the thread
// converts, copied as the conversion without flags would give it (out holds length units or
// bytes; a null out only checks). False: the text needs the conversion.
bool WidenIfAscii(UINT codePage, const char* text, size_t length, char16_t* out);
bool NarrowIfAscii(UINT codePage, const char16_t* text, size_t length, char* out);
// The two halves of those, for a caller that asks about the page once for several texts:
// whether the page qualifies, and the copy of a text below 0x80 (false for any other).
bool KeepsAscii(UINT codePage);
bool WidenAsciiRun(const char* text, size_t length, char16_t* out);
bool NarrowAsciiRun(const char16_t* text, size_t length, char* out);

}  // namespace codepage
