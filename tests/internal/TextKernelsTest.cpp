// Every kernel at every level the processor has, against a plain loop written here: all
// lengths around the vector widths, with one unit of each kind at every place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextKernels.h"

namespace {

using kernels::Stop;

// The levels this processor runs, widest first.
std::vector<int> Levels() {
  // The list starts from the processor's level, not the current one, so it stays the same whatever
  // level an earlier pass has set. It counts down by one, so the levels have to be consecutive
  // integers with kPlain the lowest.
  std::vector<int> levels;
  for (int level = kernels::CpuLevel(); level >= kernels::kPlain; --level) levels.push_back(level);
  return levels;
}

// The level set through SetLevel outlives a test body. TearDown also runs after a failed ASSERT
// has left the body early, so the next test does not inherit a narrower level.
class AtEachLevel : public ::testing::Test {
 protected:
  void TearDown() override { kernels::SetLevel(kernels::CpuLevel()); }
};

// Units that end a run or a block somewhere: zero, the edges of ASCII, two and three bytes,
// and surrogates.
constexpr char16_t kOdd[] = {0x0000, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFF};

// The fill runs through seven consecutive values, so neighbours differ and units copied out of
// order show: from 'a' it gives a to g, then a again. When `at` equals `length` no odd unit is
// placed, which is how the sweeps get a text of fill alone.
std::u16string Text(size_t length, size_t at, char16_t odd, char16_t fill) {
  std::u16string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char16_t>(fill + (i % 7));
  if (at < length) text[at] = odd;
  return text;
}

// The length is tested before the unit is read, so an empty text gives 0 and nothing past the end
// is touched. Bytes go through their unsigned type, so 0x80 to 0xFF compare as 128 to 255.
template <class Unit>
size_t PlainPrefix(const Unit* text, size_t length, bool zeroStops) {
  size_t i = 0;
  while (i < length && static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i])) < 0x80 &&
         !(zeroStops && text[i] == 0))
    ++i;
  return i;
}

// Counts the UTF-8 bytes beyond one a unit, in whole blocks of eight. The tail of fewer than eight
// units is left out of both results: 20 units from 0x0430 give 16 extra bytes with 16 units
// counted.
size_t PlainExtra(const std::u16string& text, Stop stop, size_t* counted) {
  size_t extra = 0, i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    size_t block = 0;
    bool stops = false;
    for (size_t k = i; k < i + 8; ++k) {
      // Only the chosen kind of unit stops the count. Under kZero a surrogate is counted like
      // other units from 0x0800 up, with two extra bytes.
      stops |= stop == Stop::kZero ? text[k] == 0 : text[k] >= 0xD800 && text[k] <= 0xDFFF;
      block += text[k] >= 0x80 ? (text[k] >= 0x800 ? 2 : 1) : 0;
    }
    // A stop anywhere in the block drops the whole block, so `i` still points at its start and the
    // units before the stop add nothing.
    if (stops) break;
    extra += block;
  }
  *counted = i;
  return extra;
}

TEST_F(AtEachLevel, RunsOfAsciiAndTheirCopies) {
  for (int level : Levels()) {
    kernels::SetLevel(level);
    // Without this check a level that was not taken up would go unnoticed, and the sweep would
    // test another level's kernels twice.
    ASSERT_EQ(kernels::CurrentLevel(), level);
    for (size_t length = 0; length <= 40; ++length) {
      for (size_t at = 0; at <= length; ++at) {
        for (char16_t odd : kOdd) {
          const std::u16string wide = Text(length, at, odd, u'a');
          std::string narrow;
          // Units from 0x80 up become a byte with its top bit set (0x0800 gives 0x80, 0xFFFF gives
          // 0xFF), and ASCII stays as it is. Both texts therefore have their prefix end at the
          // same place, and one expected length serves both.
          for (char16_t u : wide) narrow += static_cast<char>(u < 0x80 ? u : 0x80 | (u & 0x7F));
          SCOPED_TRACE(::testing::Message() << "level " << level << " length " << length << " at " << at << " unit "
                                            << std::hex << unsigned(odd));
          ASSERT_EQ(kernels::AsciiPrefix(wide.data(), length), PlainPrefix(wide.data(), length, false));
          ASSERT_EQ(kernels::AsciiPrefix<true>(wide.data(), length), PlainPrefix(wide.data(), length, true));
          ASSERT_EQ(kernels::AsciiPrefix(narrow.data(), length), PlainPrefix(narrow.data(), length, false));
          ASSERT_EQ(kernels::AsciiPrefix<true>(narrow.data(), length), PlainPrefix(narrow.data(), length, true));
          // The copies write the count asked for and not a unit more.
          const size_t run = PlainPrefix(wide.data(), length, false);
          // The buffer has one unit more than the text and is filled with '#', so a write past the
          // run shows even when the run covers the whole text.
          std::string bytes(length + 1, '#');
          kernels::NarrowAscii(wide.data(), run, bytes.data());
          ASSERT_EQ(bytes, narrow.substr(0, run) + std::string(length + 1 - run, '#'));
          std::u16string units(length + 1, u'#');
          kernels::WidenAscii(narrow.data(), run, units.data());
          ASSERT_EQ(units, wide.substr(0, run) + std::u16string(length + 1 - run, u'#'));
          // The one-pass copies of the prefix, with and without the zero as a stop.
          for (bool zeroStops : {false, true}) {
            const size_t prefix = PlainPrefix(wide.data(), length, zeroStops);
            std::string b(length + 1, '#');
            std::u16string u(length + 1, u'#');
            ASSERT_EQ(zeroStops ? kernels::NarrowAsciiPrefix<true>(wide.data(), length, b.data())
                                : kernels::NarrowAsciiPrefix(wide.data(), length, b.data()),
                      prefix);
            ASSERT_EQ(b, narrow.substr(0, prefix) + std::string(length + 1 - prefix, '#'));
            ASSERT_EQ(zeroStops ? kernels::WidenAsciiPrefix<true>(narrow.data(), length, u.data())
                                : kernels::WidenAsciiPrefix(narrow.data(), length, u.data()),
                      prefix);
            ASSERT_EQ(u, wide.substr(0, prefix) + std::u16string(length + 1 - prefix, u'#'));
          }
        }
      }
    }
  }
}

TEST_F(AtEachLevel, Utf8LengthOfBlocks) {
  for (int level : Levels()) {
    kernels::SetLevel(level);
    for (size_t length = 0; length <= 72; ++length) {
      // Beyond 40 units the odd unit moves in steps of five. As 5 and 8 share no factor, the first
      // eight steps (0, 5, 10 to 35) still put it at each of the eight places within a block.
      for (size_t at = 0; at <= length; at += (length > 40 ? 5 : 1)) {
        for (char16_t odd : kOdd) {
          for (char16_t fill : {u'a', char16_t(0x0430), char16_t(0x3042)}) {
            const std::u16string text = Text(length, at, odd, fill);
            SCOPED_TRACE(::testing::Message() << "level " << level << " length " << length << " at " << at << " unit "
                                              << std::hex << unsigned(odd) << " fill " << unsigned(fill));
            for (Stop stop : {Stop::kZero, Stop::kSurrogate}) {
              // 99 is more than any length here, so a kernel that leaves `counted` unset fails,
              // even on an empty text.
              size_t counted = 99, expected = 0;
              const size_t extra = stop == Stop::kZero
                                       ? kernels::Utf8ExtraBytes<Stop::kZero>(text.data(), length, &counted)
                                       : kernels::Utf8ExtraBytes<Stop::kSurrogate>(text.data(), length, &counted);
              // This call also fills `expected`, so it has to come before the comparison of the
              // counts.
              ASSERT_EQ(extra, PlainExtra(text, stop, &expected));
              ASSERT_EQ(counted, expected);
            }
          }
        }
      }
    }
  }
}

TEST_F(AtEachLevel, TwoByteBlocks) {
  for (int level : Levels()) {
    kernels::SetLevel(level);
    for (size_t at = 0; at < 8; ++at) {
      for (char16_t odd : kOdd) {
        for (char16_t fill : {u'a', char16_t(0x00E9), char16_t(0x07FF)}) {
          const std::u16string text = Text(8, at, odd, fill);
          std::string expected;
          bool fits = true;
          for (char16_t u : text) {
            // One unit from 0x0800 up rules out the whole block. What `expected` then holds is
            // meaningless, and the checks below compare with an empty string instead.
            fits &= u < 0x800;
            if (u < 0x80) {
              expected += static_cast<char>(u);
            } else {
              // 0x00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
              expected += static_cast<char>(0xC0 | (u >> 6));
              expected += static_cast<char>(0x80 | (u & 0x3F));
            }
          }
          SCOPED_TRACE(::testing::Message() << "level " << level << " at " << at << " unit " << std::hex
                                            << unsigned(odd) << " fill " << unsigned(fill));
          // Eight units of two bytes each fill this exactly. ASCII units take one byte, so a block
          // may end earlier.
          char out[16];
          char* end = out;
          // The kernel answers in units, 8 or 0, and moves `end` past the bytes it wrote. A
          // refused block must leave `end` where it was.
          ASSERT_EQ(kernels::Utf8TwoByteBlocks(text.data(), 1, end, sizeof out), fits ? 8u : 0u);
          ASSERT_EQ(std::string(out, end), fits ? expected : "");
          end = out;
          // The fills hold no zero, so only the odd unit can make the zero-stopping form refuse a
          // block that otherwise fits.
          const bool zeroFits = fits && odd != 0;
          ASSERT_EQ(kernels::Utf8TwoByteBlocks<true>(text.data(), 1, end, sizeof out), zeroFits ? 8u : 0u);
          ASSERT_EQ(std::string(out, end), zeroFits ? expected : "");
        }
      }
    }
  }
}

// Several blocks: as many as asked for and as the room holds, up to the first that does not
// qualify.
TEST_F(AtEachLevel, RunsOfTwoByteBlocks) {
  for (int level : Levels()) {
    kernels::SetLevel(level);
    for (size_t at = 0; at <= 32; ++at) {
      const std::u16string text = Text(32, at, 0x0800, 0x0430);  // two bytes a unit but at `at`
      for (size_t blocks = 0; blocks <= 4; ++blocks) {
        for (size_t room : {15, 16, 31, 32, 48, 64, 80}) {
          // Works out how many blocks must be written. `room - 16 * want` cannot wrap, since
          // `want` grows only while 16 bytes remain. With `at` 20, four blocks asked for and room
          // 80, the unit lies in the third block, so `want` is 2: 16 units read, 32 bytes written.
          size_t want = 0;
          while (want < blocks && room - 16 * want >= 16 && !(at >= 8 * want && at < 8 * want + 8)) ++want;
          std::string out(80, '#');
          char* end = out.data();
          SCOPED_TRACE(::testing::Message()
                       << "level " << level << " at " << at << " blocks " << blocks << " room " << room);
          ASSERT_EQ(kernels::Utf8TwoByteBlocks(text.data(), blocks, end, room), 8 * want);
          ASSERT_EQ(static_cast<size_t>(end - out.data()), 16 * want);
          for (size_t i = 0; i < 16 * want; i += 2) {
            const char16_t u = text[i / 2];
            ASSERT_EQ(out.substr(i, 2), std::string({char(0xC0 | (u >> 6)), char(0x80 | (u & 0x3F))}));
          }
        }
      }
    }
  }
}

// Gives `length` when neither the unit nor a zero occurs, which is also what the kernel must
// answer.
template <class Unit>
size_t PlainFind(const std::basic_string<Unit>& text, size_t length, Unit unit) {
  size_t i = 0;
  while (i < length && text[i] != unit && text[i] != 0) ++i;
  return i;
}

// The search for a unit or a zero, bytes and UTF-16: the unit, a zero or neither at every
// place of every length around the vector widths, and a scan that visits every hit in turn,
// stopped at the third or by the end of its places.
template <class Unit>
void SweepUnitOrZero(int level) {
  // The third unit put below is a near miss: 0xF1 differs from 0x71 in the top bit alone, and
  // 0x2D4E has the two bytes of 0x4E2D swapped. Neither may count as a hit.
  const Unit want = static_cast<Unit>(sizeof(Unit) == 1 ? 0x71 : 0x4E2D);
  for (size_t length = 0; length <= 72; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      for (Unit put : {want, Unit(0), static_cast<Unit>(sizeof(Unit) == 1 ? 0xF1 : 0x2D4E)}) {
        std::basic_string<Unit> text(length, Unit('a'));
        for (size_t i = 3; i < length; i += 11) text[i] = want;  // earlier hits, now and then
        // Comes after the planted hits so that it can replace one: with `at` 3, a zero or the near
        // miss takes the place of the first.
        if (at < length) text[at] = put;
        SCOPED_TRACE(::testing::Message() << "level " << level << " unit size " << sizeof(Unit) << " length " << length
                                          << " at " << at << " put " << std::hex << unsigned(put));
        ASSERT_EQ(kernels::FindUnitOrZero(text.data(), length, want), PlainFind(text, length, want));
        // Half the length as `places` checks that hits beyond the places are not reported,
        // although the text goes on.
        for (size_t places : {length, length / 2}) {
          std::vector<size_t> seen, expected;
          for (size_t i = 0; i < places && expected.size() < 3; ++i)
            if (text[i] == want || text[i] == 0) expected.push_back(i);
          // The callback's true ends the scan, and the scan answers the index of that hit,
          // otherwise `places`. In 30 units with hits at 3, 14 and 25 the answer is 25; with 15
          // places only two are seen and it is 15.
          const size_t stop = kernels::ScanUnitOrZero(text.data(), places, length, want, [&](size_t i) {
            seen.push_back(i);
            return seen.size() == 3;
          });
          ASSERT_EQ(seen, expected) << "places " << places;
          ASSERT_EQ(stop, expected.size() == 3 ? expected.back() : places) << "places " << places;
        }
      }
    }
  }
}

TEST_F(AtEachLevel, UnitOrZero) {
  for (int level : Levels()) {
    kernels::SetLevel(level);
    SweepUnitOrZero<char>(level);
    SweepUnitOrZero<char16_t>(level);
  }
}

// A level above the processor's is held to the processor's; below plain, to plain.
TEST_F(AtEachLevel, LevelsStayWithinTheProcessor) {
  const struct {
    int asked, held;
  } cases[] = {{99, kernels::CpuLevel()}, {-5, kernels::kPlain}, {kernels::kPlain, kernels::kPlain}};
  // The last case leaves the plain level set, which TearDown undoes.
  for (const auto& c : cases) {
    kernels::SetLevel(c.asked);
    EXPECT_EQ(kernels::CurrentLevel(), c.held) << c.asked;
  }
}

}  // namespace
