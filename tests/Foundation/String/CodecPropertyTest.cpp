// Random inputs against the codecs' two promises: no write past the room given, and text
// without surrogates comes back unchanged from encoding and decoding.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Buffer.h"
#include "StringConvert.h"
#include "TextKernels.h"

namespace {

// Elements kept behind the usable room and filled with a canary, so that a write past the room
// shows up in the test's own storage.
constexpr size_t kGuard = 32;
constexpr WCHAR kUnitCanary = 0xCCCC;
constexpr char kByteCanary = '\x5A';

// Bytes biased towards what the decoders treat specially.
std::string RandomBytes(std::mt19937& random, size_t length) {
  // Characters with a meaning in UTF-7, then UTF-8 lead bytes and continuation bytes. The sizeof
  // below is reduced by one to leave out the literal's own zero.
  static const char kSpecial[] = "+-A/9z\xC3\xE6\xF0\xFF\x80\xBF";
  std::string bytes(length, '\0');
  for (char& c : bytes) {
    // Three picks in eight give a special byte, one a high byte or, one time in eight, a zero, and
    // four a byte from 1 to 0x7F. Zeros are thus about one byte in 64, which leaves most inputs
    // some length before a decoder stops.
    uint32_t pick = random() % 8;
    if (pick < 3)
      c = kSpecial[random() % (sizeof kSpecial - 1)];
    else if (pick == 3)
      c = static_cast<char>(random() % 8 == 0 ? 0 : 0x80 + random() % 0x80);
    else
      c = static_cast<char>(1 + random() % 0x7F);
  }
  return bytes;
}

// Never yields a zero unit, since the encoders stop at one and the round trip would come back
// short. The ranges follow the one-, two- and three-byte forms of UTF-8.
std::basic_string<WCHAR> RandomText(std::mt19937& random, size_t length, bool surrogates) {
  std::basic_string<WCHAR> text(length, OLESTR('\0'));
  for (WCHAR& u : text) {
    uint32_t pick = random() % 6;
    WCHAR value;
    if (pick < 2)
      value = static_cast<WCHAR>(1 + random() % 0x7F);
    else if (pick == 2)
      value = static_cast<WCHAR>(0x80 + random() % 0x780);
    else if (pick == 3 && surrogates)
      value = static_cast<WCHAR>(0xD800 + random() % 0x800);
    else
      value = static_cast<WCHAR>(0x800 + random() % 0xF7FF);
    // The widest range includes the surrogates, so leaving out their own branch is not enough;
    // such values are drawn again.
    if (!surrogates) {
      while (value >= 0xD800 && value < 0xE000) value = static_cast<WCHAR>(0x800 + random() % 0xF7FF);
    }
    u = value;
  }
  return text;
}

// True if everything from index room to the end still holds the canary. A stray write of the
// canary value itself would go unnoticed.
template <typename T>
bool GuardIntact(const std::vector<T>& storage, size_t room, T canary) {
  for (size_t i = room; i < storage.size(); ++i)
    if (storage[i] != canary) return false;
  return true;
}

TEST(CodecProperties, DecodersStayInsideTheirRoom) {
  // The fixed seed gives the same inputs on every run, so the round number printed on a failure is
  // enough to find the input again.
  std::mt19937 random(20261222);
  for (int round = 0; round < 4000; ++round) {
    std::string bytes = RandomBytes(random, random() % 48);
    uint32_t count = static_cast<uint32_t>(bytes.size());
    bool terminated = random() % 4 == 0;
    if (terminated) count = CT_StringConvert::kn_ZeroTerminated;
    // With a zero-terminated count the input ends at the first zero byte, so the limit is strlen.
    // Otherwise it is the full size, though a zero inside may end the output earlier.
    size_t length = terminated ? strlen(bytes.c_str()) : bytes.size();
    // UTF-7 writes a zero unit after its output, UTF-8 nothing.
    std::vector<WCHAR> units7(length + 1 + kGuard, kUnitCanary);
    uint32_t n7 = CT_StringConvert::sn_Utf7ToUnicode(units7.data(), bytes.c_str(), count);
    ASSERT_LE(n7, length);
    // The guard is checked from right behind the written zero, not from the end of the room, so
    // unused room must stay untouched too.
    ASSERT_TRUE(GuardIntact(units7, n7 + 1, kUnitCanary)) << round;
    EXPECT_EQ(0, units7[n7]);
    std::vector<WCHAR> units8(length + kGuard, kUnitCanary);
    if (length == 0) units8.resize(1 + kGuard, kUnitCanary);  // the first unit is always set
    uint32_t n8 = CT_StringConvert::sn_Utf8ToUnicode(units8.data(), bytes.c_str(), count);
    ASSERT_LE(n8, length);
    ASSERT_TRUE(GuardIntact(units8, std::max<size_t>(n8, 1), kUnitCanary)) << round;
    // Through the conversion, into caller storage of count + 1 units.
    std::vector<WCHAR> routed(bytes.size() + 2 + kGuard, kUnitCanary);
    uint32_t cp = random() % 2 ? 65000 : 65001;
    uint32_t n = CT_StringConvert::sn_ToUnicode(routed.data(), bytes.c_str(), count, cp);
    // A zero-terminated input counts its terminator as well: "abc" may give 4 units and one more
    // behind them, so the canaries start at index 5. With an explicit count of 3 they start at 4.
    ASSERT_TRUE(GuardIntact(routed, (terminated ? length + 1 : bytes.size()) + 1, kUnitCanary)) << round;
    ASSERT_LE(n, terminated ? length + 1 : bytes.size());
  }
}

TEST(CodecProperties, BoundedEncodersStayInsideTheirRoom) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::basic_string<WCHAR> text = RandomText(random, 1 + random() % 24, true);
    uint32_t count = static_cast<uint32_t>(text.size());
    // Ranges from 1, which holds only the terminator, to 3 * size + 4, which is more than the 3 *
    // size + 1 bytes that the longest UTF-8 output needs.
    size_t room = 1 + random() % (3 * text.size() + 4);
    for (int utf7 = 0; utf7 < 2; ++utf7) {
      std::vector<char> out(room + kGuard, kByteCanary);
      uint32_t n = utf7 ? CT_StringConvert::sn_UnicodeToUtf7(out.data(), text.c_str(), count, room)
                        : CT_StringConvert::sn_UnicodeToUtf8(out.data(), text.c_str(), count, room);
      // Strictly less, because n leaves out the zero byte that must also fit in the room.
      ASSERT_LT(n, room) << round;
      EXPECT_EQ(0, out[n]);
      ASSERT_TRUE(GuardIntact(out, room, kByteCanary)) << round;
      // What fits decodes to the start of the text.
      std::vector<WCHAR> back(n + 1);
      uint32_t m = utf7 ? CT_StringConvert::sn_Utf7ToUnicode(back.data(), out.data(), n)
                        : CT_StringConvert::sn_Utf8ToUnicode(back.data(), out.data(), n);
      ASSERT_LE(m, text.size());
      // Holds for surrogates too, as each unit is encoded on its own. A cut inside a character or
      // an unclosed run would show here as a wrong last unit.
      EXPECT_EQ(std::basic_string<WCHAR>(back.data(), m), text.substr(0, m)) << round;
    }
  }
}

TEST(CodecProperties, EncodeThenDecodeGivesTheTextBack) {
  std::mt19937 random(42);
  for (int round = 0; round < 3000; ++round) {
    std::basic_string<WCHAR> text = RandomText(random, random() % 64, false);
    for (uint32_t cp : {65000u, 65001u}) {
      CT_Buffer narrow;
      uint32_t n = CT_StringConvert::sn_FromUnicode(&narrow, text.c_str(), static_cast<uint32_t>(text.size()), cp,
                                                    nullptr, nullptr);
      // The buffer's used size includes the terminator, the returned count does not; passing n on
      // therefore decodes the text alone.
      ASSERT_EQ(n + 1, narrow.n_GetUsedSize());
      CT_Buffer wide;
      uint32_t m = CT_StringConvert::sn_ToUnicode(&wide, static_cast<const char*>(narrow.qcv_Get()), n, cp);
      ASSERT_EQ(m, text.size()) << cp << " " << round;
      EXPECT_EQ(std::basic_string<WCHAR>(static_cast<const WCHAR*>(wide.qcv_Get()), m), text) << cp << " " << round;
    }
  }
}

// The codecs at each kernel level write what they write with the plain kernels, byte for
// byte up to the terminator (the blocks may leave scratch after it, inside the room), bounded
// or not, with texts long enough for every block and run.
TEST(CodecProperties, EveryKernelLevelWritesWhatThePlainOneWrites) {
  struct Output {
    std::vector<char> utf8, bounded;
    std::vector<WCHAR> from8, from7;
    bool operator==(const Output& o) const {
      return utf8 == o.utf8 && bounded == o.bounded && from8 == o.from8 && from7 == o.from7;
    }
  };
  // Runs the four conversions at whichever kernel level is set when it is called, so the level
  // must be set first.
  auto run = [](const std::basic_string<WCHAR>& text, const std::string& bytes, size_t room) {
    Output out;
    const uint32_t units = static_cast<uint32_t>(text.size());
    out.utf8.assign(3 * text.size() + 1, kByteCanary);
    // Cutting to n + 1 keeps the terminator and drops what lies after it, which may differ between
    // levels.
    out.utf8.resize(CT_StringConvert::sn_UnicodeToUtf8(out.utf8.data(), text.c_str(), units) + 1);
    out.bounded.assign(room + kGuard, kByteCanary);
    const uint32_t n = CT_StringConvert::sn_UnicodeToUtf8(out.bounded.data(), text.c_str(), units, room);
    // An overrun empties the vector and the resize below refills it with zero bytes. For n > 0
    // these differ from proper output, as encoded text holds no zero before its end.
    if (!GuardIntact(out.bounded, room, kByteCanary)) out.bounded.clear();
    out.bounded.resize(n + 1);
    const uint32_t count = static_cast<uint32_t>(bytes.size());
    // The decoder outputs are not cut, so the comparison also covers the units behind the text.
    out.from8.assign(bytes.size() + 1 + kGuard, kUnitCanary);
    CT_StringConvert::sn_Utf8ToUnicode(out.from8.data(), bytes.c_str(), count);
    out.from7.assign(bytes.size() + 1 + kGuard, kUnitCanary);
    CT_StringConvert::sn_Utf7ToUnicode(out.from7.data(), bytes.c_str(), count);
    return out;
  };
  std::mt19937 random(2026);
  const int top = kernels::CpuLevel();
  for (int round = 0; round < 2000; ++round) {
    std::basic_string<WCHAR> text = RandomText(random, random() % 80, true);
    // Runs of one kind, as the blocks see them.
    if (round % 3 == 0) text += std::basic_string<WCHAR>(random() % 40, static_cast<WCHAR>(round % 2 ? 'a' : 0x0436));
    std::string bytes = RandomBytes(random, random() % 80);
    if (round % 3 == 1) bytes += std::string(random() % 40, round % 2 ? 'Q' : '+');
    // Drawn once per round, so that all levels are cut at the same place.
    const size_t room = 1 + random() % (3 * text.size() + 4);
    kernels::SetLevel(kernels::kPlain);
    const Output plain = run(text, bytes, room);
    // Where the processor offers only the plain level, this loop has no passes.
    for (int level = kernels::kPlain + 1; level <= top; ++level) {
      kernels::SetLevel(level);
      ASSERT_TRUE(run(text, bytes, room) == plain) << "level " << level << " round " << round;
    }
  }
  kernels::SetLevel(top);
}

}  // namespace
