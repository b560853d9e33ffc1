#include <gtest/gtest.h>

#include "TestPlatform.h"

#include <cstring>
#include <string>
#include <vector>

#include "Buffer.h"
#include "CodePageRegistry.h"
#include "EncodingTestSupport.h"

namespace {

using encoding_test::OnFreshThread;
using encoding_test::RecordedLines;

constexpr uint32_t kAll = CT_StringConvert::kn_ZeroTerminated;

TEST(StringConvert, CountZeroTouchesNothing) {
  OnFreshThread([] {
    uint32_t queries = CT_CodePageRegistry::sn_GetQueries();
    uint32_t asked = CT_CodePageRegistry::sn_GetPlatformQuestions();
    WCHAR units[4] = {OLESTR('x'), OLESTR('x')};
    char bytes[4] = {'x', 'x'};
    for (uint32_t cp : {0u, 1252u, 65000u, 65001u, 23456u}) {
      EXPECT_EQ(0u, CT_StringConvert::sn_ToUnicode(units, "abc", 0, cp));
      EXPECT_EQ(0, units[0]);
      EXPECT_EQ(0u, CT_StringConvert::sn_FromUnicode(bytes, OLESTR("abc"), 0, cp, nullptr, nullptr));
      EXPECT_EQ(0, bytes[0]);
      CT_Buffer wide;
      EXPECT_EQ(0u, CT_StringConvert::sn_ToUnicode(&wide, "abc", 0, cp));
      CT_Buffer narrow;
      EXPECT_EQ(0u, CT_StringConvert::sn_FromUnicode(&narrow, OLESTR("abc"), 0, cp, nullptr, nullptr));
      EXPECT_EQ(1u, narrow.n_GetUsedSize());
    }
    EXPECT_EQ(queries, CT_CodePageRegistry::sn_GetQueries());
    EXPECT_EQ(asked, CT_CodePageRegistry::sn_GetPlatformQuestions());
    EXPECT_TRUE(RecordedLines().empty());
  });
}

TEST(StringConvert, CallerStorageCountsAndTerminators) {
  WCHAR units[8];
  EXPECT_EQ(1u, CT_StringConvert::sn_ToUnicode(units, "", kAll, 1252));
  EXPECT_EQ(OLESTR('?'), units[0]);  // the lone terminator must not leave an empty text
  EXPECT_EQ(4u, CT_StringConvert::sn_ToUnicode(units, "abc", kAll, 1252));
  EXPECT_EQ(std::basic_string<WCHAR>(units, 4), std::basic_string<WCHAR>(OLESTR("abc\0"), 4));
  char bytes[8];
  EXPECT_EQ(4u, CT_StringConvert::sn_FromUnicode(bytes, OLESTR("abc"), kAll, 1252, nullptr, nullptr));
  EXPECT_EQ(std::string(bytes, 4), std::string("abc\0", 4));
  memset(bytes, 'x', sizeof bytes);
  EXPECT_EQ(3u, CT_StringConvert::sn_FromUnicode(bytes, OLESTR("abc"), kAll, 65001, nullptr, nullptr));
  EXPECT_EQ(std::string(bytes, 5), std::string("abc\0x", 5));
}

TEST(StringConvert, IntoStringFormsFixTheLength) {
  CT_Buffer wide;
  EXPECT_EQ(3u, CT_StringConvert::sn_ToUnicode(&wide, "abc", kAll, 1252));
  EXPECT_EQ(8u, wide.n_GetUsedSize());
  EXPECT_EQ(std::basic_string<WCHAR>(static_cast<const WCHAR*>(wide.qcv_Get()), 4),
            std::basic_string<WCHAR>(OLESTR("abc\0"), 4));
  CT_Buffer narrow;
  EXPECT_EQ(3u, CT_StringConvert::sn_FromUnicode(&narrow, OLESTR("abc"), kAll, 1252, nullptr, nullptr));
  EXPECT_EQ(4u, narrow.n_GetUsedSize());
  EXPECT_STREQ("abc", static_cast<const char*>(narrow.qcv_Get()));
  // Two double-byte characters of 932: two units, terminated right after them.
  CT_Buffer japanese;
  EXPECT_EQ(2u, CT_StringConvert::sn_ToUnicode(&japanese, "\x93\xFA\x96\x7B", 4, 932));
  EXPECT_EQ(6u, japanese.n_GetUsedSize());
  const WCHAR* text = static_cast<const WCHAR*>(japanese.qcv_Get());
  EXPECT_EQ(std::basic_string<WCHAR>(text, 3), std::basic_string<WCHAR>(OLESTR("\u65E5\u672C\0"), 3));
}

TEST(StringConvert, IntoStringFormsWriteOnlyAPrivateBlock) {
  CT_Buffer original(OLESTR("zzzzzzzzzz"), 20, 32);
  CT_Buffer sharer(original);
  ASSERT_EQ(2u, original.n_GetUseCount());
  EXPECT_EQ(2u, CT_StringConvert::sn_ToUnicode(&sharer, "ab", kAll, 1252));
  EXPECT_EQ(1u, original.n_GetUseCount());
  EXPECT_EQ(std::basic_string<WCHAR>(static_cast<const WCHAR*>(original.qcv_Get()), 10), OLESTR("zzzzzzzzzz"));
  EXPECT_EQ(std::basic_string<WCHAR>(static_cast<const WCHAR*>(sharer.qcv_Get()), 2), OLESTR("ab"));
}

TEST(StringConvert, IntoStringFormsReserveWhatTheCodecsNeed) {
  OnFreshThread([] {
    // Three bytes a unit in UTF-8, and more in UTF-7: the whole text fits.
    CT_Buffer utf8;
    EXPECT_EQ(9u, CT_StringConvert::sn_FromUnicode(&utf8, OLESTR("\u65E5\u672C\u8A9E"), kAll, 65001, nullptr, nullptr));
    EXPECT_STREQ("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", static_cast<const char*>(utf8.qcv_Get()));
    CT_Buffer utf7;
    EXPECT_EQ(10u,
              CT_StringConvert::sn_FromUnicode(&utf7, OLESTR("\u65E5\u672C\u8A9E"), kAll, 65000, nullptr, nullptr));
    EXPECT_STREQ("+ZeVnLIqe-", static_cast<const char*>(utf7.qcv_Get()));
    CT_Buffer worst;
    EXPECT_EQ(5u, CT_StringConvert::sn_FromUnicode(&worst, OLESTR("\u00E9"), 1, 65000, nullptr, nullptr));
    EXPECT_TRUE(RecordedLines().empty());
  });
}

TEST(StringConvert, CallerStorageIsNeverOverrun) {
  OnFreshThread([] {
    // The caller gives 2 bytes a unit; UTF-8 and UTF-7 stop at whole characters inside it.
    char bytes[12];
    memset(bytes, 'x', sizeof bytes);
    EXPECT_EQ(3u, CT_StringConvert::sn_FromUnicode(bytes, OLESTR("\u65E5\u672C\u8A9E"), 3, 65001, nullptr, nullptr));
    EXPECT_EQ(std::string(bytes, 7), std::string("\xE6\x97\xA5\0xxx", 7));
    memset(bytes, 'x', sizeof bytes);
    EXPECT_EQ(5u, CT_StringConvert::sn_FromUnicode(bytes, OLESTR("\u65E5\u672C\u8A9E"), 3, 65000, nullptr, nullptr));
    EXPECT_EQ(std::string(bytes, 7), std::string("+ZeU-\0x", 7));
    EXPECT_EQ(RecordedLines(), (std::vector<int32_t>{569, 424}));
  });
}

TEST(StringConvert, InvalidPageConvertsAsPageZeroAndIsAskedOnce) {
  const char* text = "caf\xC3\xA9";
  WCHAR asZero[8], asInvalid[8];
  uint32_t n0 = CT_StringConvert::sn_ToUnicode(asZero, text, kAll, 0);
  uint32_t asked = CT_CodePageRegistry::sn_GetPlatformQuestions();
  uint32_t n1 = CT_StringConvert::sn_ToUnicode(asInvalid, text, kAll, 12345);
  EXPECT_EQ(asked + 1, CT_CodePageRegistry::sn_GetPlatformQuestions());
  ASSERT_EQ(n0, n1);
  EXPECT_EQ(std::basic_string<WCHAR>(asZero, n0), std::basic_string<WCHAR>(asInvalid, n1));
  char back0[16], back1[16];
  EXPECT_EQ(CT_StringConvert::sn_FromUnicode(back0, OLESTR("\u00E9t\u00E9"), kAll, 0, nullptr, nullptr),
            CT_StringConvert::sn_FromUnicode(back1, OLESTR("\u00E9t\u00E9"), kAll, 12345, nullptr, nullptr));
  EXPECT_STREQ(back0, back1);
  EXPECT_EQ(asked + 1, CT_CodePageRegistry::sn_GetPlatformQuestions());
}

TEST(StringConvert, UtfPagesGoToTheCodecsAndSingleCharactersToThePlatform) {
  // The library's UTF-8 codec takes any byte after a lead byte; the platform would not.
  WCHAR units[4];
  ASSERT_EQ(1u, CT_StringConvert::sn_ToUnicode(units, "\xC3\x28", 2, 65001));
  EXPECT_EQ(OLESTR('\u0068'), units[0]);
  CT_Buffer bytes;
  ASSERT_EQ(3u, CT_StringConvert::sn_FromUnicode(&bytes, OLESTR("\xD800"), 1, 65001, nullptr, nullptr));
  EXPECT_STREQ(static_cast<const char*>(bytes.qcv_Get()), "\xED\xA0\x80");
  // The single-character forms hand 65001 to the platform, which refuses the precomposed
  // flag there: the fallback values come back, not the codec's bytes.
  EXPECT_EQ('?', CT_StringConvert::sc_FromUnicode(OLESTR('\u00E9'), 65001));
  EXPECT_EQ(OLESTR('a'), CT_StringConvert::su_ToUnicode('a', 65001));
  EXPECT_EQ(OLESTR('\uFFFD'), CT_StringConvert::su_ToUnicode('\xC3', 65001));
}

TEST(StringConvert, SingleCharacters) {
  EXPECT_EQ(OLESTR('\u00E9'), CT_StringConvert::su_ToUnicode('\xE9', 1252));
  EXPECT_EQ(OLESTR('\u0416'), CT_StringConvert::su_ToUnicode('\xC6', 1251));
  EXPECT_EQ('\xE9', CT_StringConvert::sc_FromUnicode(OLESTR('\u00E9'), 1252));
  EXPECT_EQ('?', CT_StringConvert::sc_FromUnicode(OLESTR('\u65E5'), 1252));
  // A character that needs two bytes does not fit in one.
  EXPECT_EQ('?', CT_StringConvert::sc_FromUnicode(OLESTR('\u65E5'), 932));
  EXPECT_EQ(OLESTR('\u30FB'), CT_StringConvert::su_ToUnicode('\x93', 932));
  EXPECT_EQ(OLESTR('\uFF71'), CT_StringConvert::su_ToUnicode('\xB1', 932));
  // 20127 reads a high byte as its low seven bits; where that is zero, the character is
  // still no terminator.
  EXPECT_EQ(OLESTR('A'), CT_StringConvert::su_ToUnicode('\xC1', 20127));
  EXPECT_EQ(OLESTR('\uFFFD'), CT_StringConvert::su_ToUnicode('\x80', 20127));
  EXPECT_EQ(OLESTR('\0'), CT_StringConvert::su_ToUnicode('\0', 20127));
}

TEST(StringConvert, FailureReports) {
  SKIP_ON_WINDOWS(
      "the failures recorded are this platform's conversions', where Wine's convert (GB18030 into 2 bytes)");
  OnFreshThread([] {
    char bytes[8];
    // A UTF-7 encoding that produced nothing: the codec's line, then the conversion's.
    EXPECT_EQ(0u, CT_StringConvert::sn_FromUnicode(bytes, OLESTR(""), 1, 65000, nullptr, nullptr));
    EXPECT_EQ(RecordedLines(), (std::vector<int32_t>{424, 198}));
    const st_error* record = CT_ErrorManager::spco_Get()->pcso_GetError();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ("s:\\32\\Source\\Foundation\\System\\String\\StringConvert", record->pso_FirstLocation->qccz_File);
  });
  OnFreshThread([] {
    // GB18030 takes 4 bytes for U+0080; the platform is given 2 and fails.
    char bytes[8];
    memset(bytes, 'x', sizeof bytes);
    EXPECT_EQ(0u, CT_StringConvert::sn_FromUnicode(bytes, OLESTR("\u0080"), 1, 54936, nullptr, nullptr));
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(RecordedLines(), (std::vector<int32_t>{198}));
    EXPECT_EQ(static_cast<uint32_t>(ERROR_INSUFFICIENT_BUFFER), CT_ErrorManager::spco_Get()->pcso_GetError()->n_Code);
    // The into-string form reserves room for the widest page and so converts it whole.
    CT_Buffer text;
    EXPECT_EQ(4u, CT_StringConvert::sn_FromUnicode(&text, OLESTR("\u0080"), 1, 54936, nullptr, nullptr));
    EXPECT_EQ(std::string(static_cast<const char*>(text.qcv_Get()), 5), std::string("\x81\x30\x81\x30", 5));
    // Narrow to UTF-16 reports nothing; the platform refuses the precomposed flag there.
    WCHAR units[4] = {OLESTR('x')};
    EXPECT_EQ(0u, CT_StringConvert::sn_ToUnicode(units, "a", 1, 54936));
    EXPECT_EQ(0, units[0]);
    EXPECT_EQ(RecordedLines(), (std::vector<int32_t>{198}));
  });
}

TEST(StringConvert, IntoStringFormsHoldTextThatNeedsThreeBytesAUnit) {
  // With the default UTF-8 system page, code page 0 goes to the platform as UTF-8.
  CT_Buffer text;
  EXPECT_EQ(9u,
            CT_StringConvert::sn_FromUnicode(&text, OLESTR("\u65E5\u672C\u8A9E"), uint32_t(-1), 0, nullptr, nullptr));
  EXPECT_STREQ(static_cast<const char*>(text.qcv_Get()), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
  EXPECT_EQ(10u, text.n_GetUsedSize());
}

TEST(StringConvert, DefaultCharacterReachesThePlatform) {
  char bytes[8];
  BOOL used = FALSE;
  EXPECT_EQ(3u, CT_StringConvert::sn_FromUnicode(bytes, OLESTR("a\u65E5b"), 3, 1252, "*", &used));
  EXPECT_EQ(std::string(bytes, 3), "a*b");
  EXPECT_TRUE(used);
}

}  // namespace

#include "CString.h"

namespace {

// Texts long enough to be measured before their block is made, in UTF-8 named and as the
// system page: the string keeps the bytes and the block of converting into the most room
// and fitting the block to the text afterwards.
TEST(StringConvert, LongTextsIntoAStringKeepTheBytesAndBlockOfTheWidestRoom) {
  std::vector<std::basic_string<WCHAR>> texts;
  texts.emplace_back(40000, static_cast<WCHAR>('a'));
  std::basic_string<WCHAR> mixed;
  const uint32_t an_Units[] = {'w', ' ', 0xE9, 0x416, 0x65E5, 0xD83D, 0xDE00, 0x7FF, 0x800, 0xFFFF, 0x7F, 0x80};
  for (uint32_t i = 0; mixed.size() < 50000; ++i) mixed.push_back(static_cast<WCHAR>(an_Units[(i * 7 + i / 13) % 12]));
  texts.push_back(mixed);
  std::basic_string<WCHAR> lone = mixed;
  lone[33333] = static_cast<WCHAR>(0xDC00);  // a lone surrogate
  texts.push_back(lone);
  std::basic_string<WCHAR> cut = mixed;
  cut[40001] = 0;  // the encoder stops at a zero
  texts.push_back(cut);
  for (uint32_t n_CodePage : {65001u, 0u}) {
    for (const std::basic_string<WCHAR>& text : texts) {
      SCOPED_TRACE(n_CodePage);
      const uint32_t n_Count = static_cast<uint32_t>(text.size());
      CT_Buffer widest;
      const uint32_t n = CT_StringConvert::sn_FromUnicode(&widest, text.data(), n_Count, n_CodePage, nullptr, nullptr);
      ASSERT_GT(n, 0u);
      widest.v_SetSize(n + 1, 1);
      const CT_CString string(text.data(), n_Count, n_CodePage);
      ASSERT_EQ(string.vn_GetLength(), n);
      EXPECT_EQ(0, memcmp(string.qccz_Get(), widest.qcv_Get(), n + 1));
      EXPECT_EQ(string.vn_GetMaximumLength(), widest.n_GetMaximumSize() - 1);
      EXPECT_EQ(string.n_GetCodePage(), n_CodePage);
    }
  }
}

}  // namespace

namespace {

// Short texts into a string, on the pages where ASCII stays as it is and on those where it
// does not (UTF-7 shifts '+', an unknown page is the system's): the string keeps the bytes
// and the block of converting into the most room and fitting the block afterwards, whether
// it was empty, held a larger block or shared its block.
TEST(StringConvert, ShortTextsIntoAStringKeepTheBytesAndBlockOfTheWidestRoom) {
  const std::basic_string<WCHAR> texts[] = {
      {static_cast<WCHAR>('x')},
      std::basic_string<WCHAR>(OLESTR("dddd, MMMM dd, yyyy")),
      std::basic_string<WCHAR>(OLESTR("a+b-c~\x7F\x01")),
      std::basic_string<WCHAR>(300, static_cast<WCHAR>('q')),
      std::basic_string<WCHAR>(OLESTR("ab\xE9")),
      {static_cast<WCHAR>('a'), 0, static_cast<WCHAR>('b')},
      std::basic_string<WCHAR>(OLESTR("0123456789\xE9"
                                      "123456789")),
      std::basic_string<WCHAR>(OLESTR("0123456789ab\0cdefgh"), 20),
  };
  for (uint32_t n_CodePage : {0u, 65001u, 1252u, 20127u, 65000u, 437u, 12345u}) {
    for (const std::basic_string<WCHAR>& text : texts) {
      for (int n_Before = 0; n_Before < 3; ++n_Before) {
        SCOPED_TRACE(testing::Message() << n_CodePage << " / " << text.size() << " / " << n_Before);
        const uint32_t n_Count = static_cast<uint32_t>(text.size());
        CT_Buffer widest;
        const uint32_t n =
            CT_StringConvert::sn_FromUnicode(&widest, text.data(), n_Count, n_CodePage, nullptr, nullptr);
        ASSERT_GT(n, 0u);
        widest.v_SetSize(n + 1, 1);
        CT_CString string(n_CodePage);
        CT_CString sharer(n_CodePage);
        if (n_Before == 1) string.vv_Empty(2000);
        if (n_Before == 2) {
          string.vv_Set("shared text", CT_String::kn_All, n_CodePage);
          sharer.vv_Set(&string);
        }
        string.vv_Set(text.data(), n_Count);
        ASSERT_EQ(string.vn_GetLength(), n);
        EXPECT_EQ(0, memcmp(string.qccz_Get(), widest.qcv_Get(), n + 1));
        EXPECT_EQ(string.vn_GetMaximumLength(), widest.n_GetMaximumSize() - 1);
        EXPECT_EQ(string.pcco_GetBuffer()->n_GetUseCount(), 1u);
        if (n_Before == 2) {
          EXPECT_STREQ(sharer.qccz_Get(), "shared text");
        }
      }
    }
  }
}

}  // namespace
