// The platform's one UTF-16 <-> UTF-8 codec.
#include "Utf.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "TextKernels.h"

namespace {

// One U+FFFD stands for each longest prefix that could still have begun a character. E2 82 before
// 'z' is such a prefix and gives one mark; in E0 80 80 the second byte can never follow E0, so
// each byte gives its own.
TEST(Utf, DecodesWellFormedAndReplacesEachIllFormedSubsequence) {
  const struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    // The expected return value: false as soon as anything was replaced, though the output is
    // still complete.
    bool clean;
  } cases[] = {
      {"empty", "", u"", true},
      {"ascii and nul", std::string("a\0z", 3), std::u16string(u"a\0z", 3), true},
      {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", u"\u00E9\u20AC\U0001D11E", true},
      {"edges of the ranges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       u"\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF", true},
      {"lone continuation bytes", "a\x80\xBFz", u"a\uFFFD\uFFFDz", false},
      {"bytes that start nothing", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", false},
      {"overlong three bytes", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"cut short, then text", "\xE2\x82z\xF0\x9D\x84", u"\uFFFDz\uFFFD", false},
      {"cut short at a lead", "a\xE2", u"a\uFFFD", false},
      {"a run of three bytes, a surrogate inside", "\xE3\x81\x82\xED\xA0\x80\xE3\x81\x82",
       u"\u3042\uFFFD\uFFFD\uFFFD\u3042", false},
      {"a run of three bytes, cut short", "\xE3\x81\x82\xE0\xA0\x80\xE3\x81", u"\u3042\u0800\uFFFD", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Old content must be gone afterwards: FromUtf8 overwrites its output, unlike AppendUtf8 in
    // the next test.
    std::u16string out = u"left over";
    EXPECT_EQ(support::FromUtf8(c.utf8, &out), c.clean);
    EXPECT_EQ(out, c.utf16);
    EXPECT_EQ(support::ToUtf16(c.utf8), c.utf16);
  }
}

// A surrogate counts as half of a pair only when a lead is directly followed by a trail. In D800
// D834 DD1E the first lead has no trail and becomes EF BF BD, while the other two units still
// combine into F0 9D 84 9E.
TEST(Utf, EncodesPairsAndReplacesLoneSurrogates) {
  const struct {
    const char* name;
    std::u16string utf16;
    std::string utf8;
    bool clean;
  } cases[] = {
      {"pair", u"\xD834\xDD1E", "\xF0\x9D\x84\x9E", true},
      {"lead alone", u"a\xD800z", "a\xEF\xBF\xBDz", false},
      {"trail alone", u"\xDC00", "\xEF\xBF\xBD", false},
      {"reversed pair", u"\xDD1E\xD834", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
      {"lead at the end", u"z\xDBFF", "z\xEF\xBF\xBD", false},
      {"two leads then a trail", u"\xD800\xD834\xDD1E", "\xEF\xBF\xBD\xF0\x9D\x84\x9E", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The prefix must survive, as AppendUtf8 adds to what the string holds.
    std::string out = "kept ";
    EXPECT_EQ(support::AppendUtf8(c.utf16, &out), c.clean);
    EXPECT_EQ(out, "kept " + c.utf8);
    EXPECT_EQ(support::ToUtf8(c.utf16), c.utf8);
  }
}

TEST(Utf, EveryScalarValueSurvivesTheRoundTrip) {
  // Below U+0800 each value is tried, above it every seventh to keep the run short. Since 7 shares
  // no factor with 64, the samples still pass through all values of the last six bits.
  for (char32_t c = 1; c <= 0x10FFFF; c = c < 0x800 ? c + 1 : c + 7) {
    // Surrogates are no scalar values and would come back as U+FFFD.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::u16string wide;
    if (c >= 0x10000) {
      // For U+1D11E the remainder is 0xD11E: its upper bits 0x34 give D834, its lower ten bits
      // 0x11E give DD1E.
      wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<char16_t>(c);
    }
    std::u16string back;
    ASSERT_TRUE(support::FromUtf8(support::ToUtf8(wide), &back)) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(back, wide) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace

// The codec at each kernel level gives what it gives with the plain kernels: well-formed
// and ill-formed text alike, long enough for every block and run.
TEST(Utf, EveryKernelLevelGivesThePlainAnswers) {
  // A fixed seed, so a failing round can be repeated.
  std::mt19937 random(11);
  const char16_t kUnits[] = {u'a', u' ', 0x00E9, 0x0436, 0x07FF, 0x0800, 0x3042, 0xD83D, 0xDE00, 0xFFFF};
  const char kBytes[] = "a \xC3\xA9\xD0\xB6\xE3\x81\x82\xF0\x9F\x98\x80\xED\xA0\x80\xC0\xFF\x80";
  const int top = kernels::CpuLevel();
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    std::string bytes;
    const size_t length = random() % 70;
    // Mostly one unit again and again, as runs and blocks are.
    for (size_t i = 0; i < length; ++i) text += kUnits[random() % 4 == 0 ? random() % 10 : round % 10];
    for (size_t i = 0; i < length; ++i) bytes += kBytes[random() % 3 == 0 ? random() % 18 : round % 3];
    auto answers = [&] {
      // Three bytes per unit is the most UTF-8 needs: a pair takes four bytes for two units. In
      // the other direction no byte yields more than one unit.
      std::string narrow(3 * text.size(), '#');
      std::u16string wide(bytes.size(), u'#');
      size_t written = 0, wideWritten = 0, bytesNeeded = 0;
      const bool narrowOk = support::WellFormedUtf16ToUtf8(text.data(), text.size(), narrow.data(), &written);
      const bool wideOk = support::WellFormedUtf8ToUtf16(bytes.data(), bytes.size(), wide.data(), &wideWritten);
      const bool lengthOk = support::WellFormedUtf8Length(text.data(), text.size(), &bytesNeeded);
      std::u16string replaced;
      const bool clean = support::FromUtf8(bytes, &replaced);
      // Output counts only when the call reported success. narrow is compared whole, with its '#'
      // filler, so a level that stores other bytes behind the result also differs; wide is cut to
      // wideWritten.
      return std::make_tuple(narrowOk, narrowOk ? narrow : std::string(), wideOk,
                             wideOk ? wide.substr(0, wideWritten) : std::u16string(), lengthOk,
                             lengthOk ? bytesNeeded : 0, support::ToUtf8(text), clean, replaced);
    };
    // The plain answers are taken first, from the same text and bytes, as the reference for the
    // higher levels.
    kernels::SetLevel(kernels::kPlain);
    const auto plain = answers();
    for (int level = kernels::kPlain + 1; level <= top; ++level) {
      kernels::SetLevel(level);
      ASSERT_TRUE(answers() == plain) << "level " << level << " round " << round;
    }
  }
  // Leaves the level at the CPU's own, not at the last one tried.
  kernels::SetLevel(top);
}
