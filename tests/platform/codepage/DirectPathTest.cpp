// The pages' own tables and the UTF-8 codec that write straight into the caller's buffer,
// against the converter they stand in for: every byte and every unit alone, and whole texts,
// must give the same units, bytes and default-character reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ConverterKinds.h"
#include "Converters.h"
#include "Platform.h"
#include "TablePages.h"

namespace {

using codepage::Converter;

bool IsSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDFFF; }

// The pages with a direct path; the single-byte ones apart from UTF-8.
std::vector<UINT> DirectPages() {
  std::vector<UINT> pages;
  for (UINT cp = 4; cp < 0x10000; ++cp) {
    if (!IsValidCodePage(cp)) continue;
    Converter* cnv = codepage::ThreadConverter(cp);
    if (cnv && cnv->DirectNarrowRoom() != 0) pages.push_back(cp);
  }
  return pages;
}

std::u16string ReferenceWide(Converter* cnv, const std::string& bytes) {
  std::u16string out;
  EXPECT_TRUE(cnv->ToWide(bytes.data(), bytes.size(), {}, out));
  return out;
}

// The direct conversion; "<none>" when it hands the text back to the converter.
std::u16string DirectWide(Converter* cnv, const std::string& bytes) {
  std::u16string out(bytes.size() + 1, u'\xFFFF');
  size_t n = 0;
  if (!cnv->DirectToWide(bytes.data(), bytes.size(), out.data(), &n)) return u"<none>";
  EXPECT_LE(n, bytes.size());
  out.resize(n);
  return out;
}

struct Narrow {
  std::string bytes;
  bool used = false;
  bool operator==(const Narrow& other) const { return bytes == other.bytes && used == other.used; }
};
void PrintTo(const Narrow& n, std::ostream* os) { *os << testing::PrintToString(n.bytes) << (n.used ? " used" : ""); }

Narrow ReferenceNarrow(Converter* cnv, const std::u16string& text, const codepage::ToNarrowOptions& options) {
  Narrow out;
  EXPECT_TRUE(cnv->ToNarrow(text.data(), text.size(), options, out.bytes, &out.used));
  return out;
}

Narrow DirectNarrow(Converter* cnv, const std::u16string& text, const codepage::ToNarrowOptions& options) {
  const size_t room = cnv->DirectNarrowRoom();
  Narrow out;
  out.bytes.assign(text.size() * room + 1, '\x7F');
  size_t n = 0;
  size_t measured = 0;
  bool measuredUsed = false;
  const bool measures = cnv->DirectNarrowLength(text.data(), text.size(), options, &measured, &measuredUsed);
  if (!cnv->DirectToNarrow(text.data(), text.size(), options, out.bytes.data(), &n, &out.used)) {
    EXPECT_FALSE(measures);
    return {"<none>"};
  }
  // The measure agrees, and no byte past the text is written.
  EXPECT_TRUE(measures);
  EXPECT_EQ(measured, n);
  EXPECT_EQ(measuredUsed, out.used);
  EXPECT_EQ(out.bytes.find_first_not_of('\x7F', n), std::string::npos);
  EXPECT_LE(n, text.size() * room);
  out.bytes.resize(n);
  return out;
}

std::vector<codepage::ToNarrowOptions> NarrowOptions(Converter* cnv) {
  static const char kStar[] = "*";
  codepage::ToNarrowOptions fit, exact, star;
  exact.bestFit = false;
  star.defaultChar = kStar;
  star.defaultLength = cnv->CharacterLength(kStar);
  return {fit, exact, star};
}

TEST(CodePageDirectPath, PagesWithTablesIncludeTheCommonOnes) {
  const std::vector<UINT> pages = DirectPages();
  for (UINT cp : {437u, 850u, 874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1255u, 1257u, 1361u, 10000u,
                  20127u, 28591u, 37u, 65001u})
    EXPECT_NE(std::find(pages.begin(), pages.end(), cp), pages.end()) << cp;
  // The stateful and iconv pages keep their converter alone.
  for (UINT cp : {10017u, 50220u, 54936u, 65000u})
    EXPECT_EQ(std::find(pages.begin(), pages.end(), cp), pages.end()) << cp;
}

TEST(CodePageDirectPath, SingleByteTablesMatchTheConverterOnEveryByteAndUnit) {
  std::mt19937 random(1252);
  for (UINT cp : DirectPages()) {
    // Windows' own tables are their converter (TablePagesTest.cpp holds them to their files).
    if (cp == CP_UTF8 || codepage::FindTablePage(cp)) continue;
    SCOPED_TRACE(cp);
    Converter* cnv = codepage::ThreadConverter(cp);
    std::string all;
    for (unsigned b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      ASSERT_EQ(DirectWide(cnv, one), ReferenceWide(cnv, one)) << "byte " << b;
      all += one;
    }
    EXPECT_EQ(DirectWide(cnv, all), ReferenceWide(cnv, all));
    std::string mixed(4096, '\0');
    for (char& c : mixed) c = static_cast<char>(random());
    EXPECT_EQ(DirectWide(cnv, mixed), ReferenceWide(cnv, mixed));

    std::u16string units;
    for (unsigned u = 0; u < 0x10000; ++u) {
      if (!IsSurrogate(u)) units.push_back(static_cast<char16_t>(u));
    }
    for (const codepage::ToNarrowOptions& options : NarrowOptions(cnv)) {
      SCOPED_TRACE(options.bestFit ? (options.defaultChar ? "given default" : "best fit") : "no best fit");
      for (char16_t u : units) {
        const std::u16string one(1, u);
        ASSERT_EQ(DirectNarrow(cnv, one, options), ReferenceNarrow(cnv, one, options)) << "unit " << unsigned(u);
      }
      EXPECT_EQ(DirectNarrow(cnv, units, options), ReferenceNarrow(cnv, units, options));
      // Text of the page's own characters with strangers among them.
      std::u16string text = ReferenceWide(cnv, mixed);
      for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char16_t>(0x3000 + random() % 0x1000);
      EXPECT_EQ(DirectNarrow(cnv, text, options), ReferenceNarrow(cnv, text, options));
    }
    // Surrogates, paired or lone, and strict requests are the converter's.
    for (const std::u16string& text :
         {std::u16string(u"a\U0001F600"), std::u16string(u"a\xD800"), std::u16string(u"\xDC00z")})
      EXPECT_EQ(DirectNarrow(cnv, text, {}).bytes, "<none>");
    codepage::ToNarrowOptions strict;
    strict.strict = true;
    EXPECT_EQ(DirectNarrow(cnv, u"abc", strict).bytes, "<none>");
  }
}

TEST(CodePageDirectPath, Utf8MatchesTheConverterOnWellFormedTextAndLeavesTheRestToIt) {
  Converter* cnv = codepage::ThreadConverter(CP_UTF8);
  ASSERT_NE(cnv->DirectNarrowRoom(), 0u);
  struct Row {
    std::string bytes;
    bool direct;
  };
  const Row rows[] = {
      {"plain ascii text, longer than sixteen bytes", true},
      {std::string("nul\0inside", 10), true},
      {"\xEF\xBB\xBF"
       "bom",
       true},
      {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},  // each length's ends
      {"caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", true},
      {"\xC0\x80", false},  // overlong
      {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},
      {"\xF0\x8F\xBF\xBF", false},
      {"\xED\xA0\x80", false},  // an encoded surrogate
      {"\xED\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},
      {"a\xC3", false},  // cut short
      {"a\xE6\x97", false},
      {"\xF0\x9F\x98", false},
      {"\xC3\x28", false},
      {"\xFF", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    const std::u16string direct = DirectWide(cnv, row.bytes);
    if (row.direct)
      EXPECT_EQ(direct, ReferenceWide(cnv, row.bytes));
    else
      EXPECT_EQ(direct, u"<none>");
    if (!row.direct) continue;
    const std::u16string text = ReferenceWide(cnv, row.bytes);
    EXPECT_EQ(DirectNarrow(cnv, text, {}), ReferenceNarrow(cnv, text, {}));
  }
  // Random bytes leaning to well-formed text: whatever the direct path takes, it takes as
  // the converter does.
  std::mt19937 random(65001);
  size_t taken = 0;
  for (int n = 0; n < 2000; ++n) {
    std::u16string text;
    for (int k = 0; k < 12; ++k) {
      const unsigned pick = random() % 6;
      unsigned u = pick == 0   ? random() % 0x80
                   : pick == 1 ? 0x80 + random() % 0x780
                   : pick == 2 ? 0x800 + random() % 0xF800
                               : 0x10000 + random() % 0x100000;
      if (pick == 3 && random() % 8 == 0) u = 0xD800 + random() % 0x800;  // a lone surrogate
      if (u >= 0x10000) {
        text.push_back(static_cast<char16_t>(0xD7C0 + (u >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 | (u & 0x3FF)));
      } else {
        text.push_back(static_cast<char16_t>(u));
      }
    }
    const Narrow reference = ReferenceNarrow(cnv, text, {});
    const Narrow direct = DirectNarrow(cnv, text, {});
    if (direct.bytes != "<none>") {
      EXPECT_EQ(direct, reference);
      ++taken;
    }
    std::string bytes = reference.bytes;
    if (random() % 2) bytes[random() % bytes.size()] = static_cast<char>(random());
    const std::u16string wide = DirectWide(cnv, bytes);
    if (wide != u"<none>") {
      EXPECT_EQ(wide, ReferenceWide(cnv, bytes));
    }
  }
  EXPECT_GT(taken, 1000u);
  // Words of one- and two-byte letters between spaces, the run shape of Latin, Greek and
  // Cyrillic text, now and then a three-byte character or a pair.
  for (int n = 0; n < 500; ++n) {
    std::u16string text;
    const size_t length = 16 + random() % 200;
    while (text.size() < length) {
      const unsigned pick = random() % 40;
      if (pick < 6)
        text.push_back(u' ');
      else if (pick < 16)
        text.push_back(static_cast<char16_t>(0x61 + random() % 26));
      else if (pick < 38)
        text.push_back(static_cast<char16_t>(0x80 + random() % 0x780));
      else if (pick == 38)
        text.push_back(static_cast<char16_t>(0x800 + random() % 0x7000));
      else
        text += u"😀";
    }
    EXPECT_EQ(DirectNarrow(cnv, text, {}), ReferenceNarrow(cnv, text, {}));
  }
}

}  // namespace
