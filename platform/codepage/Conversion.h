// What the two conversions (ToWide.cpp, ToNarrow.cpp) share: the page a call names, the
// flags a page takes, the ASCII test, the failure and the thread's buffers.
#pragma once

#include <string>

#include "Platform.h"
#include "TextKernels.h"

namespace codepage {

// SystemPages.cpp: the page that 0 to 3 stand for; any other page as it is.
UINT ResolvePage(UINT codePage);

// Pages whose conversion takes no flags (the UTF pages and the stateful ones); 54936 and
// 65001 take the flag that asks for invalid input to fail.
inline bool TakesNoFlags(UINT cp) {
  return cp == 65000 || cp == 65001 || cp == 54936 || cp == 52936 || (cp >= 50220 && cp <= 50229) ||
         (cp >= 57002 && cp <= 57011);
}
inline bool TakesInvalidCharsFlag(UINT cp) { return cp == 65001 || cp == 54936; }

// AsciiPath.cpp: pages whose converters give every byte below 0x80 as the same code unit and
// back: text of such bytes alone is copied without the converter, as the converter would give it.
bool AsciiTransparent(UINT cp);

template <class Unit>
bool AllAscii(const Unit* text, size_t length) {
  return kernels::AsciiPrefix(text, length) == length;
}

inline INT Fail(DWORD code) {
  SetLastError(code);
  return 0;
}

// The thread's conversion buffers, kept from call to call so that their blocks are reused.
struct Buffers {
  std::u16string wide;
  std::string narrow;
};
Buffers& ThreadBuffers();

}  // namespace codepage
