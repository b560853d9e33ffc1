// The tables of the pages the platform reads and writes itself, built once for the process
// from a page's converter (IcuConverter.cpp), and the loops that convert with them.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace codepage {

// A single-byte page read and written by tables built once for the process from the
// page's converter, overrides and control swaps included: a byte's unit, and for each unit
// its byte with and without the near matches (kUnmapped: the default character).
struct SingleByteTables {
  static constexpr uint16_t kUnmapped = 0x100;
  char16_t decode[256];
  uint16_t encode[2][0x10000];  // [bestFit][unit]
};

// A double-byte page (932) likewise, for text of whole characters: a byte that does not
// convert alone, or a pair the converter does not read as one character, leaves the text to
// the converter, so that the way it resynchronises stays as it is. encode holds a unit's one
// or two bytes, first in the low half; encodeLength is 0 for a unit that takes the default
// character.
struct DoubleByteTables {
  std::bitset<256> lead;
  std::bitset<256> singleOk;
  char16_t single[256];
  std::vector<char16_t> pair = std::vector<char16_t>(0x10000);  // [lead << 8 | trail]
  std::vector<bool> pairOk = std::vector<bool>(0x10000);
  std::vector<uint16_t> encode[2] = {std::vector<uint16_t>(0x10000), std::vector<uint16_t>(0x10000)};
  std::vector<uint8_t> encodeLength[2] = {std::vector<uint8_t>(0x10000), std::vector<uint8_t>(0x10000)};
};

// The page character a unit the tables do not map becomes: the caller's, or the page's own.
struct DefaultChar {
  const char* bytes;
  size_t length;
};

// Each byte its unit; every byte of a single-byte page has one.
void SingleToWide(const SingleByteTables& tables, const char* text, size_t length, char16_t* out);
// Writes into out, or only measures when out is null. False for a surrogate, which is one
// character for the converter to judge.
bool SingleToNarrow(const SingleByteTables& tables, const char16_t* text, size_t length, bool bestFit,
                    DefaultChar def, char* out, size_t* written, bool* usedDefault);
// False where a byte or pair is not one character of the tables.
bool DoubleToWide(const DoubleByteTables& tables, const char* text, size_t length, char16_t* out, size_t* written);
// As SingleToNarrow.
bool DoubleToNarrow(const DoubleByteTables& tables, const char16_t* text, size_t length, bool bestFit,
                    DefaultChar def, char* out, size_t* written, bool* usedDefault);

}  // namespace codepage
