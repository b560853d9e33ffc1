// The pages of Windows' own tables against the project's copy of the tables themselves, read
// here by a reader of the test's own: every byte and pair each way it reads, every unit with
// and without best fit, and what GetCPInfoEx and IsDBCSLeadByteEx tell of each page.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Platform.h"

namespace {

constexpr UINT kPages[] = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1361};
constexpr unsigned kNone = 0x10000;

struct Table {
  unsigned maxCharSize = 0, defaultChar = 0, unicodeDefault = 0;
  std::array<unsigned, 256> single;
  std::vector<std::pair<unsigned, unsigned>> ranges;
  std::map<unsigned, std::array<unsigned, 256>> trails;
  std::map<unsigned, unsigned> wide;

  bool IsLead(unsigned b) const { return trails.count(b) != 0; }
  // What the page reads bytes as (b, or lead << 8 | trail); kNone where it leaves them undefined.
  unsigned Read(unsigned bytes) const {
    if (bytes > 0xFF) return IsLead(bytes >> 8) ? trails.at(bytes >> 8)[bytes & 0xFF] : kNone;
    return IsLead(bytes) ? kNone : single[bytes];
  }
};

// The records of a file as its readme describes them: tags with their counts, records of two
// hexadecimal fields, everything after ';' a comment.
Table ReadTable(UINT page) {
  std::ifstream in(std::string(CODEPAGE_DATA_DIR) + "/bestfit" + std::to_string(page) + ".txt", std::ios::binary);
  EXPECT_TRUE(in.good()) << page;
  Table t;
  t.single.fill(kNone);
  std::string line, section;
  unsigned lead = 0, ranges = 0, trails = 0;  // ranges still to come, trail records still to come
  while (std::getline(in, line)) {
    std::istringstream fields(line.substr(0, line.find(';')));
    std::string a, b, c, d;
    if (!(fields >> a)) continue;
    fields >> b >> c >> d;
    if (a == "ENDCODEPAGE") break;
    if (a == "CPINFO") {
      t.maxCharSize = std::stoul(b, nullptr, 0);
      t.defaultChar = std::stoul(c, nullptr, 0);
      t.unicodeDefault = std::stoul(d, nullptr, 0);
    } else if (a == "DBCSRANGE") {
      ranges = std::stoul(b, nullptr, 0);
    } else if (a == "DBCSTABLE") {
      t.trails[++lead].fill(kNone);
      trails = std::stoul(b, nullptr, 0);
    } else if (a == "MBTABLE" || a == "WCTABLE") {
      section = a;
    } else {
      const unsigned x = std::stoul(a, nullptr, 16), y = std::stoul(b, nullptr, 16);
      if (trails > 0) {
        t.trails[lead][x] = y;
        --trails;
      } else if (ranges > 0 && (t.ranges.empty() || lead == t.ranges.back().second)) {
        t.ranges.push_back({x, y});
        lead = x - 1;
        --ranges;
      } else if (section == "MBTABLE") {
        t.single[x] = y;
      } else {
        t.wide[x] = y;
      }
    }
  }
  return t;
}

const Table& TableOf(UINT page) {
  static std::map<UINT, Table> tables;
  auto found = tables.find(page);
  if (found == tables.end()) found = tables.emplace(page, ReadTable(page)).first;
  return found->second;
}

std::string BytesOf(unsigned bytes) {
  return bytes > 0xFF ? std::string{static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xFF)}
                      : std::string(1, static_cast<char>(bytes));
}

// One call for many characters: the units it gives, or "failed".
std::u16string Widen(UINT page, const std::string& bytes, DWORD flags) {
  std::u16string out(bytes.size() + 1, u'\0');
  const INT n = MultiByteToWideChar(page, flags, bytes.data(), static_cast<INT>(bytes.size()),
                                    reinterpret_cast<LPWSTR>(out.data()), static_cast<INT>(out.size()));
  if (n == 0) return u"failed";
  out.resize(n);
  return out;
}

bool IsHole(unsigned unit) { return unit == kNone || (unit >= 0xE000 && unit <= 0xF8FF); }

// Every byte alone, and for every lead byte every byte after it but zero, reads as its table
// says or as the page's Unicode default character; what the table leaves undefined (and the
// bytes standing alone that read as private-use units) fails under MB_ERR_INVALID_CHARS.
TEST(CodePageTables, EveryByteAndPairReadsAsItsTableSays) {
  for (UINT page : kPages) {
    SCOPED_TRACE(page);
    const Table& t = TableOf(page);
    ASSERT_EQ(t.maxCharSize == 2, !t.trails.empty());
    std::string singles;
    std::u16string expected;
    for (unsigned b = 1; b < 256; ++b) {
      if (t.IsLead(b)) continue;
      singles += static_cast<char>(b);
      expected += static_cast<char16_t>(t.single[b] == kNone ? t.unicodeDefault : t.single[b]);
      const std::string one(1, static_cast<char>(b));
      EXPECT_EQ(Widen(page, one, MB_ERR_INVALID_CHARS) == u"failed", IsHole(t.single[b])) << "byte " << b;
    }
    EXPECT_EQ(Widen(page, singles, 0), expected);
    for (const auto& [lead, trail] : t.trails) {
      std::string pairs;
      expected.clear();
      for (unsigned b = 1; b < 256; ++b) {
        pairs += {static_cast<char>(lead), static_cast<char>(b)};
        expected += static_cast<char16_t>(trail[b] == kNone ? t.unicodeDefault : trail[b]);
        // A pair that reads as the default character without being its bytes is a placeholder.
        const bool placeholder = trail[b] == t.unicodeDefault && t.wide.at(t.unicodeDefault) != (lead << 8 | b);
        if (trail[b] == kNone || placeholder) {
          EXPECT_EQ(Widen(page, BytesOf(lead << 8 | b), MB_ERR_INVALID_CHARS), u"failed") << lead << " " << b;
        }
      }
      ASSERT_EQ(Widen(page, pairs, 0), expected) << "lead " << lead;
      // A lead byte at the end, or before a zero, is undefined alone.
      EXPECT_EQ(Widen(page, std::string{static_cast<char>(lead), 0}, 0),
                (std::u16string{static_cast<char16_t>(t.unicodeDefault), 0}));
      EXPECT_EQ(Widen(page, std::string(1, static_cast<char>(lead)), MB_ERR_INVALID_CHARS), u"failed");
    }
  }
}

// Every unit writes its table's bytes, best fit included, or the default character; without
// best fit only the bytes that read back as the unit. The default-used flag tells which.
TEST(CodePageTables, EveryUnitWritesAsItsTableSays) {
  for (UINT page : kPages) {
    SCOPED_TRACE(page);
    const Table& t = TableOf(page);
    size_t bestFits = 0, wrong = 0;
    for (unsigned u = 0; u < 0x10000; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      const auto found = t.wide.find(u);
      const bool mapped = found != t.wide.end();
      const bool exact = mapped && t.Read(found->second) == u;
      bestFits += mapped && !exact;
      for (DWORD flags : {DWORD{0}, DWORD{WC_NO_BEST_FIT_CHARS}}) {
        const bool written = flags ? exact : mapped;
        const std::string expected = written ? BytesOf(found->second) : BytesOf(t.defaultChar);
        const WCHAR unit = static_cast<WCHAR>(u);
        char out[4] = {};
        BOOL used = 2;
        const INT n = WideCharToMultiByte(page, flags, &unit, 1, out, 4, nullptr, &used);
        if (std::string(out, n > 0 ? n : 0) != expected || used != (written ? FALSE : TRUE)) {
          if (++wrong <= 5) ADD_FAILURE() << "unit " << std::hex << u << " flags " << flags;
        }
      }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(bestFits, 50u);  // each page best-fits some characters
  }
}

// Whole texts write as their characters one by one: every unit in order, and random texts
// where a surrogate pair, or a surrogate alone, is one default character.
TEST(CodePageTables, TextsWriteAsTheirCharacters) {
  std::mt19937 random(1361);
  for (UINT page : kPages) {
    SCOPED_TRACE(page);
    const Table& t = TableOf(page);
    for (DWORD flags : {DWORD{0}, DWORD{WC_NO_BEST_FIT_CHARS}}) {
      const auto bytesOf = [&](unsigned u) {
        const auto found = t.wide.find(u);
        const bool written = found != t.wide.end() && (!flags || t.Read(found->second) == u);
        return written ? BytesOf(found->second) : BytesOf(t.defaultChar);
      };
      std::u16string text;
      std::string expected;
      for (unsigned u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        text += static_cast<char16_t>(u);
        expected += bytesOf(u);
      }
      for (int n = 0; n < 2000; ++n) {
        const unsigned pick = random() % 16;
        if (pick == 0) {
          text += u"\U0001F600";
          expected += BytesOf(t.defaultChar);
        } else if (pick == 1) {
          text += static_cast<char16_t>(0xDC00 + random() % 0x400);
          expected += BytesOf(t.defaultChar);
        } else if (pick == 2) {
          text += {static_cast<char16_t>(0xD800 + random() % 0x400), u'z'};
          expected += BytesOf(t.defaultChar) + "z";
        } else {
          const unsigned u = pick < 8 ? random() % 0x100 : random() % 0xD800;
          text += static_cast<char16_t>(u);
          expected += bytesOf(u);
        }
      }
      const INT n = WideCharToMultiByte(page, flags, reinterpret_cast<LPCWSTR>(text.data()),
                                        static_cast<INT>(text.size()), nullptr, 0, nullptr, nullptr);
      std::string out(n > 0 ? n : 0, '\0');
      EXPECT_EQ(WideCharToMultiByte(page, flags, reinterpret_cast<LPCWSTR>(text.data()), static_cast<INT>(text.size()),
                                    out.data(), n, nullptr, nullptr),
                n);
      EXPECT_TRUE(out == expected) << "flags " << flags;
    }
  }
}

TEST(CodePageTables, PageInformationAsItsTableSays) {
  for (UINT page : kPages) {
    SCOPED_TRACE(page);
    const Table& t = TableOf(page);
    CPINFOEXW info;
    ASSERT_TRUE(GetCPInfoExW(page, 0, &info));
    EXPECT_EQ(info.MaxCharSize, t.maxCharSize);
    EXPECT_EQ(info.DefaultChar[0], t.defaultChar);
    EXPECT_EQ(info.UnicodeDefaultChar, t.unicodeDefault);
    EXPECT_EQ(info.CodePage, page);
    const std::string number = std::to_string(page);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.CodePageName)).substr(0, number.size()),
              std::u16string(number.begin(), number.end()));
    size_t i = 0;
    for (const auto& [first, last] : t.ranges) {
      EXPECT_EQ(info.LeadByte[i], first);
      EXPECT_EQ(info.LeadByte[i + 1], last);
      i += 2;
    }
    EXPECT_EQ(info.LeadByte[i], 0);
    EXPECT_EQ(info.LeadByte[i + 1], 0);
    CPINFO plain;
    ASSERT_TRUE(GetCPInfo(page, &plain));
    EXPECT_EQ(std::memcmp(plain.LeadByte, info.LeadByte, MAX_LEADBYTES), 0);
    for (unsigned b = 0; b < 256; ++b)
      EXPECT_EQ(IsDBCSLeadByteEx(page, static_cast<BYTE>(b)) != FALSE, t.IsLead(b)) << b;
  }
}

}  // namespace
