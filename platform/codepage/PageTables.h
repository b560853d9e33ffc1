// The tables of the single-byte pages on ICU's converters that the platform reads and writes
// itself, built once for the process from a page's converter (IcuConverter.cpp), and the
// loops that convert with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace codepage {

// A single-byte page read and written by tables built once for the process from the
// page's converter, overrides and control swaps included: a byte's unit, and for each unit
// its byte with and without the near matches (kUnmapped: the default character).
struct SingleByteTables {
  static constexpr uint16_t kUnmapped = 0x100;
  char16_t decode[256];
  uint16_t encode[2][0x10000];  // [bestFit][unit]
};

// The page character a unit the tables do not map becomes: the caller's, or the page's own.
struct DefaultChar {
  const char* bytes;
  size_t length;
};

// Each byte its unit; every byte of a single-byte page has one.
// Each byte through a table of 256 units: the ICU pages' tables and Windows' own alike.
// In line, as the converters' loops are.
inline void SingleToWide(const char16_t* decode, const char* text, size_t length, char16_t* out) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Four units a store: one store a unit is what the loop would otherwise wait on.
  for (; i + 4 <= length; i += 4) {
    const uint64_t units = uint64_t{decode[in[i]]} | uint64_t{decode[in[i + 1]]} << 16 |
                           uint64_t{decode[in[i + 2]]} << 32 | uint64_t{decode[in[i + 3]]} << 48;
    std::memcpy(out + i, &units, 8);
  }
#endif
  for (; i < length; ++i) out[i] = decode[in[i]];
}
inline void SingleToWide(const SingleByteTables& tables, const char* text, size_t length, char16_t* out) {
  SingleToWide(tables.decode, text, length, out);
}
// Writes into out, or only measures when out is null. False for a surrogate, which is one
// character for the converter to judge.
bool SingleToNarrow(const SingleByteTables& tables, const char16_t* text, size_t length, bool bestFit, DefaultChar def,
                    char* out, size_t* written, bool* usedDefault);

}  // namespace codepage
