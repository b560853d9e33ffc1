// Windows' own tables of its ANSI pages (874, 932, 936, 949, 950, 1250-1258, 1361), best fit
// included, compiled at build time by tools/codepage from the files in platform/codepage/data
// into the records below (TablePages.cpp, generated), and the converter that reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Converters.h"

namespace codepage {

// One page as its file gives it. A unit of kNoUnit is a byte or pair the page leaves
// undefined; bytes of kNoBytes a unit the page cannot write, not even by best fit.
struct TablePage {
  static constexpr char16_t kNoUnit = 0xFFFF;
  static constexpr uint16_t kNoBytes = 0xFFFF;
  static constexpr uint16_t kNotLead = 0xFFFF;

  UINT codePage;
  uint8_t maxCharSize;        // 1, or 2 for the double-byte pages
  uint16_t defaultChar;       // written for what the page lacks: a byte, or lead << 8 | trail
  char16_t unicodeDefault;    // read for what the page leaves undefined
  bool keepsAscii;            // every byte below 0x80 is its own unit, both ways
  const char* name;           // the page's description in its file
  uint8_t leadRanges[12];     // first and last lead byte of each range, ended by 0, 0
  const char16_t* single;     // [256] each byte alone (kNoUnit for a lead byte)
  const uint16_t* leadBlock;  // [256] a lead byte's block of trail bytes in pairs, or kNotLead
  const char16_t* pairs;      // blocks of 256 units, one per lead byte; null on single-byte pages
  const uint16_t* wideBlock;  // [2][256] the block of a unit's high byte in wide, without and with best fit
  const uint16_t* wide;       // blocks of 256: a unit's byte, or lead << 8 | trail

  bool IsLead(unsigned char byte) const { return leadBlock[byte] != kNotLead; }
  // Without best fit only the bytes that read back as the unit.
  const uint16_t* WideBlocks(bool bestFit) const { return wideBlock + (bestFit ? 256 : 0); }
  uint16_t BytesOf(char16_t unit, bool bestFit) const {
    return wide[WideBlocks(bestFit)[unit >> 8] * 256u + (unit & 0xFF)];
  }
};

extern const TablePage kTablePages[];
extern const size_t kTablePageCount;

// The page's record, or null when its tables are not Windows' own.
const TablePage* FindTablePage(UINT codePage);

// The converter that reads and writes a page by its record alone.
std::unique_ptr<Converter> OpenTableConverter(const TablePage& page);

}  // namespace codepage
