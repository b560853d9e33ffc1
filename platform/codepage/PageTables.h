// The tables of the single-byte pages on ICU's converters that the platform reads and writes
// itself, built once for the process from a page's converter (IcuConverter.cpp), and the
// loops that convert with them.
#pragma once

#include <cstddef>
#include <cstdint>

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
void SingleToWide(const char16_t* decode, const char* text, size_t length, char16_t* out);
inline void SingleToWide(const SingleByteTables& tables, const char* text, size_t length, char16_t* out) {
  SingleToWide(tables.decode, text, length, out);
}
// Writes into out, or only measures when out is null. False for a surrogate, which is one
// character for the converter to judge.
bool SingleToNarrow(const SingleByteTables& tables, const char16_t* text, size_t length, bool bestFit, DefaultChar def,
                    char* out, size_t* written, bool* usedDefault);

}  // namespace codepage
