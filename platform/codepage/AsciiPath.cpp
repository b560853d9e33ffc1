// The shortcut for text below 0x80 (codepage/AsciiPath.h), and the test of the pages that
// keep such text as it is, which the conversions take too.
#include "codepage/AsciiPath.h"

#include "Conversion.h"
#include "Converters.h"
#include "Guard.h"
#include "TablePages.h"

namespace codepage {

// UTF-8 and the ISO pages first: they have no tables, and the narrow calls ask for them most.
bool AsciiTransparent(UINT cp) {
  if (cp == CP_UTF8 || cp == 20127 || (cp >= 28591 && cp <= 28605)) return true;
  const TablePage* page = FindTablePage(cp);
  return page && page->keepsAscii;
}

namespace {

// The page for a conversion without flags that takes the ASCII path of ToWide and ToNarrow,
// or 0: one that keeps ASCII as it is and that the thread can convert.
UINT AsciiKeepingPage(UINT codePage) {
  const UINT cp = ResolvePage(codePage);
  if (!AsciiTransparent(cp)) return 0;
  return support::GuardValue<UINT>(0, [&]() -> UINT { return ThreadConverter(cp) ? cp : 0; });
}

}  // namespace

bool KeepsAscii(UINT codePage) { return AsciiKeepingPage(codePage) != 0; }

bool WidenAsciiRun(const char* text, size_t length, char16_t* out) {
  if (length > 0x7FFFFFFF || !AllAscii(text, length)) return false;
  kernels::WidenAscii(text, length, out);
  return true;
}

bool NarrowAsciiRun(const char16_t* text, size_t length, char* out) {
  if (length > 0x7FFFFFFF || !AllAscii(text, length)) return false;
  if (out) kernels::NarrowAscii(text, length, out);
  return true;
}

bool WidenIfAscii(UINT codePage, const char* text, size_t length, char16_t* out) {
  if (length > 0x7FFFFFFF || !AllAscii(text, length) || !AsciiKeepingPage(codePage)) return false;
  kernels::WidenAscii(text, length, out);
  return true;
}

bool NarrowIfAscii(UINT codePage, const char16_t* text, size_t length, char* out) {
  if (length > 0x7FFFFFFF || !AllAscii(text, length) || !AsciiKeepingPage(codePage)) return false;
  if (out) kernels::NarrowAscii(text, length, out);
  return true;
}

}  // namespace codepage
