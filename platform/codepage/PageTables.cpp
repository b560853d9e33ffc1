/*
 * Narrows UTF-16 text to a single-byte page by one table look-up a unit, with a measuring and a
 * writing pass that agree on the length.
 */
#include "PageTables.h"

#include <cstring>

namespace codepage {

bool SingleToNarrow(const SingleByteTables& tables, const char16_t* text, size_t length, bool bestFit, DefaultChar def,
                    char* out, size_t* written, bool* usedDefault) {
  const uint16_t* encode = tables.encode[bestFit ? 1 : 0];
  if (!out) {
    // Five units, two of them unmapped, with a two-byte default measure 5 + 2 * (2 - 1) = 7.
    size_t unmapped = 0;
    for (size_t i = 0; i < length; ++i) {
      const char16_t u = text[i];
      // Returns with *written and *usedDefault untouched.
      if (u >= 0xD800 && u <= 0xDFFF) return false;
      unmapped += encode[u] == SingleByteTables::kUnmapped;
    }
    *written = length + unmapped * (def.length - 1);
    *usedDefault = unmapped != 0;
    return true;
  }
  // No bound is checked below: out needs the room a measuring call reports.
  bool used = false;
  char* o = out;
  for (size_t i = 0; i < length; ++i) {
    const char16_t u = text[i];
    // A surrogate, paired or not, is one character for the converter to judge.
    if (u >= 0xD800 && u <= 0xDFFF) return false;
    const uint16_t byte = encode[u];
    // kUnmapped is 0x100, above every byte value, so byte 0 still counts as mapped.
    if (byte != SingleByteTables::kUnmapped) {
      *o++ = static_cast<char>(byte);
    } else {
      std::memcpy(o, def.bytes, def.length);
      o += def.length;
      used = true;
    }
  }
  *written = static_cast<size_t>(o - out);
  *usedDefault = used;
  return true;
}

}  // namespace codepage
