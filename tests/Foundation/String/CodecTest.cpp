/*
 * Pins the exact output of the UTF-7 and UTF-8 codecs. Tables of rows go through each encoder and
 * decoder, and further tests cover empty input, cuts at a given room and the lookup tables behind
 * UTF-7. Output storage is filled with 'x' beforehand, so that a terminator or an untouched
 * element can be told from what was there. Tests that look at recorded errors run on a fresh
 * thread, because the record belongs to the calling thread; the expected 424 and 569 are the
 * source lines that the UTF-7 and UTF-8 encoders record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EncodingTestSupport.h"

namespace {

using encoding_test::OnFreshThread;
using encoding_test::RecordedLines;

constexpr uint32_t kAll = CT_StringConvert::kn_ZeroTerminated;

// One encoder case. A count below the text's length converts just the start of it, and a zero unit
// ends the text even when the count goes further.
struct EncodeRow {
  std::basic_string<WCHAR> units;
  uint32_t count;  // kAll: the whole text, zero-terminated
  std::string bytes;
};

struct DecodeRow {
  // A literal alone would end at its first zero byte, so rows with a zero inside pass their length
  // explicitly.
  std::string bytes;
  uint32_t count;  // kAll: up to the zero byte
  std::basic_string<WCHAR> units;
};

std::string Encode7(const EncodeRow& row) {
  // Three bytes a unit plus 8 covers the rows here: a lone U+00E9 takes 5 bytes and a zero, out of
  // 11.
  std::vector<char> out(3 * row.units.size() + 8, 'x');
  uint32_t n = CT_StringConvert::sn_UnicodeToUtf7(out.data(), row.units.c_str(), row.count);
  EXPECT_EQ(out[n], 0);
  return std::string(out.data(), n);
}

std::string Encode8(const EncodeRow& row) {
  std::vector<char> out(3 * row.units.size() + 8, 'x');
  uint32_t n = CT_StringConvert::sn_UnicodeToUtf8(out.data(), row.units.c_str(), row.count);
  EXPECT_EQ(out[n], 0);
  return std::string(out.data(), n);
}

TEST(Utf7Codec, Encoding) {
  // U+00E9 is 16 bits, split into sixes and padded with zeros: 0, 14 and 36, the letters A, O and
  // k. In these rows a run is closed with '-' whatever follows it, and a '+' outside a run becomes
  // "+-".
  const EncodeRow rows[] = {
      {OLESTR("\u00E9"), kAll, "+AOk-"},
      {OLESTR("a\u00E9b"), kAll, "a+AOk-b"},
      {OLESTR("\u00E9\u00E9"), kAll, "+AOkA6Q-"},
      {OLESTR("a+b"), kAll, "a+-b"},
      {OLESTR("a-b"), kAll, "a-b"},
      {OLESTR("\t\r\n"), kAll, "\t\r\n"},
      {OLESTR("\u65E5\u672C\u8A9E"), kAll, "+ZeVnLIqe-"},
      {OLESTR("A\u2262\u0391."), kAll, "A+ImIDkQ-."},
      {OLESTR("Hi Mom -\u263A-!"), kAll, "Hi Mom -+Jjo--+ACE-"},
      {OLESTR("~\\!"), kAll, "+AH4AXAAh-"},
      {OLESTR("ab"), 1, "a"},
      {OLESTR("\u00E9a"), 1, "+AOk-"},
      {std::basic_string<WCHAR>(OLESTR("a\0b"), 3), 3, "a"},
  };
  for (const EncodeRow& row : rows) EXPECT_EQ(Encode7(row), row.bytes) << row.bytes;
}

TEST(Utf7Codec, Decoding) {
  // A '-' that ends a run is swallowed, while other bytes outside Base64 end it and are kept.
  // Leftover bits short of a full unit are dropped, so "+A-x" gives just "x". Inside a run '+' is
  // the Base64 digit 62: in "+AGE+AGI-" the two bits left after 'a' join 62 and the next digits to
  // 0x3E00.
  const DecodeRow rows[] = {
      {"+AOk-", kAll, OLESTR("\u00E9")},
      {"a+-b", kAll, OLESTR("a+b")},
      {"+-", kAll, OLESTR("+")},
      {"x+-", kAll, OLESTR("x+")},
      {"+-+-x", kAll, OLESTR("++x")},
      {"+AGE-+-x", kAll, OLESTR("a+x")},
      {"+AGE--x", kAll, OLESTR("a-x")},
      {"+AGE!x", kAll, OLESTR("a!x")},
      {"+AGE!", kAll, OLESTR("a!")},
      {"+!x", kAll, OLESTR("!x")},
      {"+A-x", kAll, OLESTR("x")},
      {"+AGEAYgBj", kAll, OLESTR("abc")},
      {"+AGE+AGI-", kAll, OLESTR("a\u3E00")},
      {"a\xE9"
       "b",
       kAll, OLESTR("a\u00E9b")},
      {"+AGE\xE9x", kAll, OLESTR("a\u00E9x")},
      {"abcdef", 3, OLESTR("abc")},
      {std::string("+AGE-\0zz", 8), 8, OLESTR("a")},
      {"Hi Mom -+Jjo--+ACE-", kAll, OLESTR("Hi Mom -\u263A-!")},
      // Runs and direct text longer than sixteen bytes, as other encoders write them.
      {"+ZeVnLIqeZeVnLIqeZeVnLIqe-x", kAll, OLESTR("\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E\u65E5\u672C\u8A9Ex")},
      {"+AOkA6QDpAOkA6QDpAOk!", kAll, OLESTR("\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9!")},
      {"+BB8EQAQ4BDIENQRC, +BDwEOARA! +BCEESgQ1BEgETA +BDYENQ +BDUESQRR-", kAll,
       OLESTR("\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440! \u0421\u044A\u0435\u0448\u044C ")
           OLESTR("\u0436\u0435 \u0435\u0449\u0451")},
      {"aaaaaaaaaaaaaaaaaaaa+JjomOiY6JjomOiY6JjomOiY6-b", kAll,
       OLESTR("aaaaaaaaaaaaaaaaaaaa\u263A\u263A\u263A\u263A\u263A\u263A\u263A\u263A\u263Ab")},
      {std::string("+ZeVnLIqeZeVnLIqeZe\0VnLIqe", 26), 26, OLESTR("\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E")},
  };
  for (const DecodeRow& row : rows) {
    // A decoder gives at most one unit a byte, so the extra four leave room for the zero unit and
    // for an 'x' behind the output.
    std::vector<WCHAR> out(row.bytes.size() + 4, OLESTR('x'));
    uint32_t n = CT_StringConvert::sn_Utf7ToUnicode(out.data(), row.bytes.data(), row.count);
    EXPECT_EQ(std::basic_string<WCHAR>(out.data(), n), row.units) << row.bytes;
    EXPECT_EQ(out[n], 0) << row.bytes;  // a zero unit after the output
  }
}

TEST(Utf8Codec, Encoding) {
  // The first rows sit on the borders between lengths: 0x7F and 0x80, 0x7FF and 0x800. Surrogates
  // are not joined: each half becomes three bytes, so a pair takes six instead of the four of
  // standard UTF-8.
  const EncodeRow rows[] = {
      {OLESTR("\u007F"), kAll, "\x7F"},
      {OLESTR("\u0080"), kAll, "\xC2\x80"},
      {OLESTR("\u07FF"), kAll, "\xDF\xBF"},
      {OLESTR("\u0800"), kAll, "\xE0\xA0\x80"},
      {OLESTR("\uFFFF"), kAll, "\xEF\xBF\xBF"},
      {OLESTR("\xD83D\xDE00"), kAll, "\xED\xA0\xBD\xED\xB8\x80"},
      {OLESTR("abc"), 2, "ab"},
      {OLESTR("The quick brown fox \u00E9\u0416\u65E5 jumps over the lazy dog"), kAll,
       "The quick brown fox \xC3\xA9\xD0\x96\xE6\x97\xA5 jumps over the lazy dog"},
      {std::basic_string<WCHAR>(OLESTR("abcdefghijklmnopqrstuvwxyz\0ABC"), 30), 30, "abcdefghijklmnopqrstuvwxyz"},
      // Two-byte characters and spaces in blocks of eight, and a three-byte one among them.
      {OLESTR("\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 ")
           OLESTR("\u043C\u044F\u0433\u043A\u0438\u0445 \u0444\u0440\u0430\u043D\u0446\u0443\u0437\u0441\u043A\u0438")
               OLESTR("\u0445 \u0431\u0443\u043B\u043E\u043A, \u0434\u0430 \u20AC\u0432\u044B\u043F\u0435\u0439 \u0447")
                   OLESTR("\u0430\u044E."),
       kAll,
       "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C\x20\xD0\xB6\xD0\xB5\x20\xD0\xB5\xD1\x89\xD1\x91\x20\xD1\x8D"
       "\xD1\x82\xD0\xB8\xD1\x85\x20\xD0\xBC\xD1\x8F\xD0\xB3\xD0\xBA\xD0\xB8\xD1\x85\x20\xD1\x84\xD1\x80"
       "\xD0\xB0\xD0\xBD\xD1\x86\xD1\x83\xD0\xB7\xD1\x81\xD0\xBA\xD0\xB8\xD1\x85\x20\xD0\xB1\xD1\x83\xD0\xBB"
       "\xD0\xBE\xD0\xBA\x2C\x20\xD0\xB4\xD0\xB0\x20\xE2\x82\xAC\xD0\xB2\xD1\x8B\xD0\xBF\xD0\xB5\xD0\xB9\x20"
       "\xD1\x87\xD0\xB0\xD1\x8E\x2E"},
  };
  for (const EncodeRow& row : rows) EXPECT_EQ(Encode8(row), row.bytes) << row.bytes;
  // The same text cut to a room that ends inside a block: whole characters only.
  const std::basic_string<WCHAR> cyrillic = OLESTR("\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451");
  char out[32];
  memset(out, 'x', sizeof out);
  // Five letters, a space and two more letters take 10 + 1 + 4 = 15 bytes, and the zero is the
  // sixteenth. The next space would need the terminator's place.
  EXPECT_EQ(15u, CT_StringConvert::sn_UnicodeToUtf8(out, cyrillic.c_str(), kAll, 16));
  EXPECT_EQ(std::string(out, 17), std::string("\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C\x20\xD0\xB6\xD0\xB5\0x", 17));
}

TEST(Utf8Codec, Decoding) {
  // The decoder does not validate. A stray continuation byte comes out as its own value, and a
  // sequence cut short gives nothing. For C3 28 the expected unit is 0xC0 + 0x28 - 0x80 = 0x68,
  // and U+1F600 keeps only its low 16 bits, 0xF600.
  const DecodeRow rows[] = {
      {"\xC3\xA9", kAll, OLESTR("\u00E9")},
      {"\xE6\x97\xA5\xE6\x9C\xAC", kAll, OLESTR("\u65E5\u672C")},
      {"\xF0\x9F\x98\x80", kAll, OLESTR("\uF600")},
      {"\x80\x78", kAll, OLESTR("\u0080x")},
      {"\xC3\x28", kAll, OLESTR("\u0068")},
      {"\xC3", kAll, OLESTR("")},
      {"\xE6\x97", kAll, OLESTR("")},
      {"\xE6\x97", 2, OLESTR("")},
      {"\xFF\x80\x80\x80\x80\x80", kAll, std::basic_string<WCHAR>(1, OLESTR('\0'))},
      {"abcdef", 3, OLESTR("abc")},
      {std::string("ab\0cd", 5), 5, OLESTR("ab")},
      {std::string("a\xC3\0\xA9", 4), 4, OLESTR("a")},  // a zero byte inside a sequence ends it
      {"0123456789abcdef0123\xC3\xA9xyz0123456789abcdef", kAll,
       OLESTR("0123456789abcdef0123\u00E9xyz0123456789abcdef")},
  };
  for (const DecodeRow& row : rows) {
    std::vector<WCHAR> out(row.bytes.size() + 4, OLESTR('x'));
    uint32_t n = CT_StringConvert::sn_Utf8ToUnicode(out.data(), row.bytes.data(), row.count);
    EXPECT_EQ(std::basic_string<WCHAR>(out.data(), n), row.units) << row.bytes;
    // When no unit comes out, as for a lone C3, the first one is still set to zero.
    EXPECT_EQ(out[n], n == 0 ? OLESTR('\0') : OLESTR('x')) << row.bytes;  // nothing stored after the output
  }
}

TEST(Utf8Codec, NoStateCarriesOverBetweenConversions) {
  WCHAR out[8];
  EXPECT_EQ(0u, CT_StringConvert::sn_Utf8ToUnicode(out, "\xC3", 1));
  // Had the C3 of the call before been kept, A9 would complete it to U+00E9. It must start afresh
  // and come out as U+00A9.
  ASSERT_EQ(2u, CT_StringConvert::sn_Utf8ToUnicode(out, "\xA9\x78", 2));
  EXPECT_EQ(std::basic_string<WCHAR>(out, 2), OLESTR("\u00A9x"));
}

TEST(Codecs, CountZeroAndEmptyInput) {
  OnFreshThread([] {
    char bytes[4] = {'x', 'x', 'x', 'x'};
    WCHAR units[4] = {OLESTR('x'), OLESTR('x'), OLESTR('x'), OLESTR('x')};
    // The input holds a character, so an empty result can only come from the count.
    EXPECT_EQ(0u, CT_StringConvert::sn_UnicodeToUtf7(bytes, OLESTR("a"), 0));
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(0u, CT_StringConvert::sn_UnicodeToUtf8(bytes, OLESTR("a"), 0));
    EXPECT_EQ(0u, CT_StringConvert::sn_Utf7ToUnicode(units, "a", 0));
    EXPECT_EQ(0, units[0]);
    // Puts the 'x' back, so that the zero checked next is the UTF-8 decoder's and not the one
    // UTF-7 left.
    units[0] = OLESTR('x');
    EXPECT_EQ(0u, CT_StringConvert::sn_Utf8ToUnicode(units, "a", 0));
    EXPECT_EQ(0, units[0]);
    EXPECT_TRUE(RecordedLines().empty());  // count 0 is no failure
    // An input that starts with a zero unit encodes to nothing, which is reported.
    EXPECT_EQ(0u, CT_StringConvert::sn_UnicodeToUtf7(bytes, OLESTR(""), 1));
    EXPECT_EQ(0u, CT_StringConvert::sn_UnicodeToUtf8(bytes, OLESTR(""), kAll));
    EXPECT_EQ(RecordedLines(), (std::vector<int32_t>{424, 569}));
  });
}

TEST(Codecs, BoundedEncodersStopAtTheRoom) {
  OnFreshThread([] {
    char out[16];
    memset(out, 'x', sizeof out);
    // Three 3-byte characters in 6 bytes: one fits with its zero byte.
    EXPECT_EQ(3u, CT_StringConvert::sn_UnicodeToUtf8(out, OLESTR("\u65E5\u672C\u8A9E"), 3, 6));
    EXPECT_EQ(std::string(out, 7), std::string("\xE6\x97\xA5\0xxx", 7));
    // UTF-7 keeps room to close the run: "+ZeU-" and the zero byte.
    memset(out, 'x', sizeof out);
    // The run ends in U, not in the V of the uncut text, because the last four bits, 0101, are
    // padded with zeros instead of the next character's bits. With the zero byte this fills all 6
    // bytes; a second character would need 9.
    EXPECT_EQ(5u, CT_StringConvert::sn_UnicodeToUtf7(out, OLESTR("\u65E5\u672C\u8A9E"), 3, 6));
    EXPECT_EQ(std::string(out, 7), std::string("+ZeU-\0x", 7));
    // Nothing fits: nothing but the zero byte.
    memset(out, 'x', sizeof out);
    // The character alone would fill the 3 bytes and leave no place for the terminator, so it is
    // left out.
    EXPECT_EQ(0u, CT_StringConvert::sn_UnicodeToUtf8(out, OLESTR("\u65E5"), 1, 3));
    EXPECT_EQ(std::string(out, 4), std::string("\0xxx", 4));
    // Each cut is reported as such.
    EXPECT_EQ(RecordedLines(), (std::vector<int32_t>{569, 424, 569}));
    // These lines are the same ones that an empty result records, so the error code is checked as
    // well. It has to be read on this thread, which owns the record.
    const st_error* record = CT_ErrorManager::spco_Get()->pcso_GetError();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(ERROR_INSUFFICIENT_BUFFER), record->n_Code);
  });
}

TEST(Utf7Codec, TablesBuiltAtStartUp) {
  // 0 marks a character written as it is, 1 one that needs a shift. '~', '\' and '!' are among the
  // latter, which is why the encoder gives "+AH4AXAAh-" for them.
  for (char c : std::string("ABCXYZabcxyz0189'(),-./:? \t\r\n"))
    EXPECT_EQ(0, CT_StringConvert::san_Utf7Shift[static_cast<unsigned char>(c)]) << c;
  for (char c : std::string("+!\"#$%&*;<=>@[\\]^_`{|}~\x01\x7F"))
    EXPECT_EQ(1, CT_StringConvert::san_Utf7Shift[static_cast<unsigned char>(c)]) << c;
  EXPECT_EQ(0, CT_StringConvert::san_Base64Value[int('A')]);
  EXPECT_EQ(63, CT_StringConvert::san_Base64Value[int('/')]);
  EXPECT_EQ(62, CT_StringConvert::san_Base64Value[int('+')]);
  // 0 is already the digit 'A', so -1 stands for a byte outside Base64. '=' is one of these: it is
  // no padding here but ends a run.
  EXPECT_EQ(-1, CT_StringConvert::san_Base64Value[int('-')]);
  EXPECT_EQ(-1, CT_StringConvert::san_Base64Value[int('=')]);
}

}  // namespace
