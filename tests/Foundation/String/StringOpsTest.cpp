#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ByteScan.h"
#include "StringTestKit.h"
#include "TextKernels.h"

using namespace kit;

namespace {

constexpr uint32_t kNone = CT_String::kn_NotFound;

// The kernels' levels this processor runs, widest first, down to plain; the processor's
// level is back when the sweep ends, an assertion's early return included.
struct LevelSweep {
  std::vector<int> levels;
  LevelSweep() {
    for (int n_Level = kernels::CpuLevel(); n_Level >= kernels::kPlain; --n_Level) levels.push_back(n_Level);
  }
  ~LevelSweep() { kernels::SetLevel(kernels::CpuLevel()); }
};

template <class S>
class StringOps : public ::testing::Test {};
using Classes = ::testing::Types<CT_CString, CT_UString>;
TYPED_TEST_SUITE(StringOps, Classes);

TYPED_TEST(StringOps, Delete) {
  struct Case {
    const char* text;
    uint32_t count, pos;
    const char* expect;
  } cases[] = {
      {"hello", kAll, 2, "he"}, {"hello", 0, 2, "hello"}, {"hello", 2, 1, "hlo"},
      {"hello", kAll, 0, ""},   {"hello", 1, 4, "hell"},  {"hello", kAll, 5, "hello"},
  };
  for (const Case& c : cases) {
    TypeParam co = Make<TypeParam>(c.text);
    co.vv_Delete(c.count, c.pos);
    EXPECT_EQ(View(co), c.expect) << c.text << " " << c.count << " " << c.pos;
    EXPECT_EQ(co.vn_GetLength(), strlen(c.expect));
  }
  // Deleting nothing does not give a shared block a copy.
  TypeParam co = Make<TypeParam>("hello");
  TypeParam co_Shared(co);
  co.vv_Delete(0, 2);
  EXPECT_EQ(UseCount(co), 2u);
}

TYPED_TEST(StringOps, FindCharacters) {
  const TypeParam co = Make<TypeParam>("hello");
  struct Case {
    char c;
    uint32_t pos, expect;
  } cases[] = {{'l', 0, 2},  {'l', 3, 3},     {'l', 4, kNone}, {'h', 1, kNone},
               {'\0', 0, 5}, {'o', 5, kNone}, {'l', 9, kNone}};
  for (const Case& c : cases) {
    EXPECT_EQ(co.vn_Find(c.c, c.pos), c.expect) << c.c << " from " << c.pos;
    EXPECT_EQ(co.vn_Find(WCHAR(c.c), c.pos), c.expect) << "wide " << c.c << " from " << c.pos;
  }
  const TypeParam co_Empty;
  EXPECT_EQ(co_Empty.vn_Find('\0', 0), 0u);
  EXPECT_EQ(co_Empty.vn_Find('a', 0), kNone);
}

TYPED_TEST(StringOps, FindText) {
  const TypeParam co = Make<TypeParam>("hello hello");
  struct Case {
    const char* what;
    uint32_t pos, expect;
  } cases[] = {{"", 3, 3},        {"lo", 0, 3}, {"lo", 4, 9},    {"hello", 1, 6},
               {"xyz", 0, kNone}, {"", 11, 11}, {"o", 12, kNone}};
  for (const Case& c : cases) {
    const CT_CString co_Narrow(c.what, kAll, 0);
    const CT_UString co_Wide = Make<CT_UString>(c.what);
    EXPECT_EQ(co.vn_Find(&co_Narrow, c.pos), c.expect) << c.what << " from " << c.pos;
    EXPECT_EQ(co.vn_Find(&co_Wide, c.pos), c.expect) << c.what << " from " << c.pos;
  }
  const Plain co_Plain;
  EXPECT_EQ(co.vn_Find(&co_Plain, 4), 4u);  // no text: found where the search starts
}

// Long texts (searched many units at a time), a zero inside the length (the search ends
// there) and a text shared from raw bytes with no terminator after its length.
TYPED_TEST(StringOps, FindInLongTextsAndUpToTheFirstZero) {
  using T = typename TypeParam::t_Char;
  std::basic_string<T> text(300, T('a'));
  text[137] = T('x');
  text += T('n');
  text += T('e');
  auto assign = [](TypeParam& co, const std::basic_string<T>& units) {
    if constexpr (sizeof(T) == 1)
      co.vv_Set(units.data(), uint32_t(units.size()), 0);
    else
      co.vv_Set(units.data(), uint32_t(units.size()));
  };
  TypeParam co;
  assign(co, text);
  const CT_CString co_Ne("ne", kAll, 0);
  const CT_UString co_WideNe = Make<CT_UString>("ne");
  for (uint32_t pos : {0u, 15u, 16u, 17u, 137u, 138u, 299u, 300u, 301u, 302u, 303u}) {
    EXPECT_EQ(co.vn_Find('x', pos), pos <= 137 ? 137u : kNone) << pos;
    EXPECT_EQ(co.vn_Find('\0', pos), pos <= 302 ? 302u : kNone) << pos;
    EXPECT_EQ(co.vn_Find(&co_Ne, pos), pos <= 300 ? 300u : kNone) << pos;
    EXPECT_EQ(co.vn_Find(&co_WideNe, pos), pos <= 300 ? 300u : kNone) << pos;
  }
  // A zero at 200: nothing after it is found, and the zero itself is found there.
  std::basic_string<T> cut = text;
  cut[200] = T(0);
  assign(co, cut);
  EXPECT_EQ(co.vn_GetLength(), 302u);
  EXPECT_EQ(co.vn_Find('n', 0), kNone);
  EXPECT_EQ(co.vn_Find(&co_Ne, 0), kNone);
  EXPECT_EQ(co.vn_Find('\0', 0), 200u);
  EXPECT_EQ(co.vn_Find('x', 0), 137u);
  EXPECT_EQ(co.vn_Find('n', 201), 300u);
  EXPECT_EQ(co.vn_Find(&co_Ne, 201), 300u);
  // Raw bytes "ab" + "cx": the length ends before the x, which stands where a terminator would.
  const T raw[] = {T('a'), T('b'), T('c'), T('x')};
  const CT_Buffer co_Raw(raw, sizeof raw, 32);
  co.vv_Set(&co_Raw);
  EXPECT_EQ(co.vn_GetLength(), 3u);
  EXPECT_EQ(co.vn_Find('x', 0), kNone);
  EXPECT_EQ(co.vn_Find('c', 0), 2u);
  EXPECT_EQ(co.vn_Find('\0', 0), 3u);
  const CT_CString co_Cx("cx", kAll, 0);
  EXPECT_EQ(co.vn_Find(&co_Cx, 0), kNone);
  const CT_CString co_Bc("bc", kAll, 0);
  EXPECT_EQ(co.vn_Find(&co_Bc, 0), 1u);
}

// A narrow search scans many bytes at a time with whatever vectors the processor has: every
// length around their widths, every kind of hit (the character, a zero, none) at the edges
// and inside, and starts that move the scan off alignment, against a plain search, at each
// level the processor has in turn, plain last.
TEST(StringOpsNarrow, FindCharacterAtEveryLengthAndOffset) {
  auto plain = [](const std::string& text, char c, uint32_t pos) {
    if (pos > text.size()) return kNone;
    for (size_t n = pos; n < text.size(); ++n)
      if (text[n] == c || text[n] == 0) return text[n] == c ? uint32_t(n) : kNone;
    return c == 0 ? uint32_t(text.size()) : kNone;
  };
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 330; ++n) lengths.push_back(n);
  for (size_t n : {511, 512, 513, 600, 1023, 1024, 1025, 4103}) lengths.push_back(n);
  CT_CString co;
  LevelSweep so_Sweep;
  for (int n_Level : so_Sweep.levels) {
    kernels::SetLevel(n_Level);
    for (size_t n_Length : lengths) {
      for (size_t n_At : {size_t(0), n_Length / 2, n_Length ? n_Length - 1 : 0, n_Length}) {
        for (char c_Put : {'q', '\0'}) {
          std::string text(n_Length, 'a');
          for (size_t n = 0; n < n_Length; n += 7) text[n] = char('b' + n % 5);
          if (n_At < n_Length) text[n_At] = c_Put;
          co.vv_Set(text.data(), uint32_t(text.size()), 0);
          ASSERT_EQ(co.vn_GetLength(), n_Length);
          for (uint32_t pos : {0u, 1u, 5u, 31u, 63u, 64u, 65u})
            for (char c : {'q', '\0'})
              ASSERT_EQ(co.vn_Find(c, pos), plain(text, c, pos))
                  << "level " << n_Level << " length " << n_Length << " at " << n_At << " put " << int(c_Put)
                  << " find " << int(c) << " from " << pos;
        }
      }
    }
  }
}

// A short search text in a short text is found in one pass over the text with whatever
// vectors the processor has: every text length around the vector widths and the in-line
// limit (512), search texts of every length kind up to 32 and past it, placed at the start,
// the middle, the very end and cut short at the end, with a zero just before or after the
// place or earlier in the text, among candidates that fail on the last byte (which send the
// scan on past their block) or none, against a plain search, at each width in turn.
TEST(StringOpsNarrow, FindShortTextAtEveryLengthAndOffset) {
  auto plain = [](const std::string& text, const std::string& what, uint32_t pos) {
    if (pos > text.size()) return kNone;
    const size_t m = strnlen(what.c_str(), what.size());
    if (m == 0) return pos;
    for (size_t n = pos; n + m <= text.size(); ++n) {
      if (text[n] == 0) return kNone;
      if (text.compare(n, m, what, 0, m) == 0) return uint32_t(n);
    }
    return kNone;
  };
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 140; ++n) lengths.push_back(n);
  for (size_t n = 185; n <= 270; n += 3) lengths.push_back(n);
  for (size_t n : {319, 320, 321, 383, 384, 385, 447, 448, 449, 500, 510, 511, 512, 513, 514, 520, 600})
    lengths.push_back(n);
  std::vector<std::string> whats;
  for (size_t m : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 40}) {
    std::string what(m, 'q');
    for (size_t k = 1; k < m; ++k) what[k] = char('c' + k % 20);
    whats.push_back(what);
  }
  whats.push_back(std::string("qcd\0qqq", 7));  // searched up to its zero: "qcd"
  CT_CString co;
  LevelSweep so_Sweep;
  for (int n_Level : so_Sweep.levels) {
    kernels::SetLevel(n_Level);
    for (const std::string& what : whats) {
      const CT_CString co_What(what.data(), uint32_t(what.size()), 0);
      const size_t m = strnlen(what.c_str(), what.size());
      // The search text with its last byte changed: a candidate that fails late.
      std::string s_Near = what.substr(0, m);
      s_Near.back() = 'z';
      for (size_t n_Length : lengths) {
        for (bool b_Near : {false, true}) {
          std::string base(n_Length, 'a');
          if (b_Near)
            for (size_t n = 0; n + m <= n_Length; n += m + 3) base.replace(n, m, s_Near);
          std::vector<size_t> ats = {0, 1, n_Length / 2};
          if (n_Length >= m) ats.push_back(n_Length - m);
          for (size_t n_At : ats) {
            for (int n_Zero : {0, 1, 2, 3}) {  // none, just before, just after, a third of the way
              std::string text = base;
              if (n_At + m <= n_Length)
                text.replace(n_At, m, what, 0, m);
              else if (n_At < n_Length)
                text.replace(n_At, n_Length - n_At, what, 0, n_Length - n_At);  // cut short at the end
              if (n_Zero == 1 && n_At > 0) text[n_At - 1] = 0;
              if (n_Zero == 2 && n_At + m < n_Length) text[n_At + m] = 0;
              if (n_Zero == 3 && n_Length > 0) text[n_Length / 3] = 0;
              co.vv_Set(text.data(), uint32_t(text.size()), 0);
              for (uint32_t pos : {0u, 1u, 33u, 64u, 65u, uint32_t(n_Length)})
                ASSERT_EQ(co.vn_Find(&co_What, pos), plain(text, what, pos))
                    << "level " << n_Level << " length " << n_Length << " what " << m << " at " << n_At << " zero "
                    << n_Zero << " near " << b_Near << " from " << pos;
            }
          }
          // Cut short at the very end: all but the last byte of the search text.
          if (m > 1 && n_Length >= m - 1) {
            std::string text = base;
            text.replace(n_Length - (m - 1), m - 1, what, 0, m - 1);
            co.vv_Set(text.data(), uint32_t(text.size()), 0);
            ASSERT_EQ(co.vn_Find(&co_What, 0), plain(text, what, 0))
                << "level " << n_Level << " length " << n_Length << " what " << m << " cut at the end";
          }
        }
      }
    }
  }
}

// A wide search scans eight units at a time and takes every hit of a block in turn: every
// length around the block width, search texts of one unit and more, hits at the edges and
// inside, candidates that fail on their second or last unit, blocks full of candidates and
// zeros before, inside and after a match, against a plain search, at each level.
TEST(StringOpsWide, FindTextAtEveryLengthAndOffset) {
  using Units = std::basic_string<WCHAR>;
  auto plain = [](const Units& text, const Units& what, uint32_t pos) {
    if (pos > text.size()) return kNone;
    const size_t m = std::char_traits<WCHAR>::length(what.c_str());
    if (m == 0) return pos;
    for (size_t n = pos; n + m <= text.size(); ++n) {
      if (text[n] == 0) return kNone;
      if (text.compare(n, m, what, 0, m) == 0) return uint32_t(n);
    }
    return kNone;
  };
  auto units = [](const char* qcc) {
    Units s;
    for (; *qcc; ++qcc) s += WCHAR(static_cast<unsigned char>(*qcc));
    return s;
  };
  std::vector<Units> whats = {units("q"),
                              units("qc"),
                              units("qcd"),
                              units("qcdefgh"),
                              units("qcdefghi"),
                              units("qcdefghij"),
                              units("qqqqqqqqqqqqqqqqqc")};
  whats.push_back(Units{WCHAR('q'), WCHAR(0x4E2D), WCHAR('d'), 0, WCHAR('e')});  // searched up to its zero
  CT_UString co;
  LevelSweep so_Sweep;
  for (int n_Level : so_Sweep.levels) {
    kernels::SetLevel(n_Level);
    for (const Units& what : whats) {
      const CT_UString co_What(what.data(), uint32_t(what.size()));
      const size_t m = std::char_traits<WCHAR>::length(what.c_str());
      for (size_t n_Length = 0; n_Length <= 42; ++n_Length) {
        // Filler: none of the first unit, every unit the first one, candidates failing on the
        // second unit, and on the last.
        for (int n_Fill = 0; n_Fill < 4; ++n_Fill) {
          Units base(n_Length, WCHAR('a'));
          for (size_t n = 0; n < n_Length; ++n) {
            if (n_Fill == 1) base[n] = WCHAR('q');
            if (n_Fill == 2 && n % 3 == 0) base[n] = WCHAR('q');
            if (n_Fill == 3 && m > 1 && n % (m + 1) == 0 && n + m <= n_Length) {
              base.replace(n, m, what, 0, m);
              base[n + m - 1] = WCHAR('z');
            }
          }
          for (size_t n_At = 0; n_At <= n_Length; ++n_At) {
            for (int n_Zero : {0, 1, 2, 3}) {  // none, just before, inside, just after
              Units text = base;
              text.replace(n_At, std::min(m, n_Length - n_At), what, 0, std::min(m, n_Length - n_At));
              if (n_Zero == 1 && n_At > 0) text[n_At - 1] = 0;
              if (n_Zero == 2 && m > 1 && n_At + 1 < n_Length) text[n_At + 1] = 0;
              if (n_Zero == 3 && n_At + m < n_Length) text[n_At + m] = 0;
              co.vv_Set(text.data(), uint32_t(text.size()));
              for (uint32_t pos : {0u, 1u, 7u, 8u, 9u, uint32_t(n_At), uint32_t(n_Length), uint32_t(n_Length + 1)})
                ASSERT_EQ(co.vn_Find(&co_What, pos), plain(text, what, pos))
                    << "level " << n_Level << " length " << n_Length << " what " << m << " fill " << n_Fill << " at "
                    << n_At << " zero " << n_Zero << " from " << pos;
            }
          }
        }
      }
    }
  }
}

// Text search: candidates that fail late, a search text longer than what is left, one with
// a zero (searched up to it), zeros in the text; and the long runs of candidates that fail
// late which a terminated text hands on to the C library, beside a text shared from raw
// bytes, whose byte after the length must never count.
TEST(StringOpsNarrow, FindTextWithFailingCandidates) {
  const std::string s_Run = std::string(200, 'a') + "b";
  struct Case {
    std::string text, what;
    uint32_t pos, expect;
  } cases[] = {
      {"aaaaab", "aab", 0, 3},
      {"abababac", "ababac", 0, 2},
      {"abababac", "ababac", 3, kNone},
      {"xyzab", "abc", 0, kNone},
      {"abc", "abc", 0, 0},
      {"xxabc", "abc", 2, 2},
      {"abcdef", std::string("cd\0zz", 5), 0, 2},
      {"abcdef", std::string("\0cd", 3), 4, 4},  // empty up to its zero: found where the search starts
      {std::string("xxab\0abc", 8), "abc", 0, kNone},
      {std::string("xxabc\0abc", 9), "abc", 0, 2},
      {std::string(100, 'a') + std::string("\0", 1) + "needle", "needle", 0, kNone},
      {std::string(100, 'a') + "needle" + std::string("\0", 1), "needle", 0, 100},
      {std::string(100, 'a') + "needl", "needle", 0, kNone},
      {std::string("ab\0ab", 5), "ab", 1, kNone},
      {std::string("ab\0ab", 5), "b", 0, 1},
      {std::string(3000, 'a') + "b", s_Run, 0, 2800},
      {std::string(3000, 'a') + "b", s_Run, 2801, kNone},
      {std::string(3000, 'a'), s_Run, 0, kNone},
      {std::string(2500, 'a') + "b" + std::string(400, 'a') + '\0' + "b", s_Run, 0, 2300},
      {std::string(2900, 'a') + '\0' + "b", s_Run, 0, kNone},
  };
  for (const Case& c : cases) {
    const CT_CString co(c.text.data(), uint32_t(c.text.size()), 0);
    const CT_CString co_What(c.what.data(), uint32_t(c.what.size()), 0);
    EXPECT_EQ(co.vn_Find(&co_What, c.pos), c.expect) << c.text.substr(0, 16) << " / " << c.what.substr(0, 16);
  }
  // Raw bytes: 3000 a, then b, then an x standing where a terminator would.
  const std::string raw = std::string(3000, 'a') + "bx";
  const CT_Buffer co_Raw(raw.data(), uint32_t(raw.size()), 32);
  CT_CString co;
  co.vv_Set(&co_Raw);
  ASSERT_EQ(co.vn_GetLength(), 3001u);
  const std::pair<std::string, uint32_t> searches[] = {{s_Run, 2800}, {s_Run + "x", kNone}, {"bx", kNone}, {"b", 3000}};
  for (const auto& [what, expect] : searches) {
    const CT_CString co_What(what.c_str(), kAll, 0);
    EXPECT_EQ(co.vn_Find(&co_What, 0), expect) << what.substr(what.size() > 4 ? what.size() - 4 : 0);
  }
  // A search text shared from raw bytes is searched up to its length: the x standing where its
  // terminator would is not part of it.
  const std::string raw_What = "aab" + std::string("x");
  const CT_Buffer co_RawWhat(raw_What.data(), uint32_t(raw_What.size()), 32);
  CT_CString co_What;
  co_What.vv_Set(&co_RawWhat);
  ASSERT_EQ(co_What.vn_GetLength(), 3u);
  EXPECT_EQ(co.vn_Find(&co_What, 0), 2998u);
  const CT_CString co_Short("aabx", kAll, 0);
  EXPECT_EQ(co_Short.vn_Find(&co_What, 0), 0u);
}

// The one-character append is done in line: only into a private block with room, with a
// text from outside it; a shared block, a text from inside and a block with no terminator
// after its length go the whole way, with the same results as before.
TYPED_TEST(StringOps, AppendOneCharacter) {
  using T = typename TypeParam::t_Char;
  auto insert = [](TypeParam& co, const T* pct, uint32_t n_Pos) {
    if constexpr (sizeof(T) == 1)
      co.vv_Insert(pct, 1, n_Pos, 0);
    else
      co.vv_Insert(pct, 1, n_Pos);
  };
  const T at_X[] = {T('x'), T(0)};
  TypeParam co = Make<TypeParam>("abc");
  TypeParam co_Shared(co);
  insert(co, at_X, 3);
  EXPECT_EQ(View(co), "abcx");
  EXPECT_EQ(View(co_Shared), "abc");
  EXPECT_EQ(UseCount(co), 1u);
  EXPECT_EQ(UseCount(co_Shared), 1u);
  insert(co, at_X, 5);  // past the end: unchanged
  EXPECT_EQ(View(co), "abcx");

  // From its own block, many times over, across the block's growth.
  for (int n = 0; n < 100; ++n) {
    const uint32_t n_Length = co.vn_GetLength();
    const T* pct = static_cast<const T*>(co.pcco_GetBuffer()->qcv_Get());
    insert(co, pct + n_Length - 1, n_Length);
  }
  EXPECT_EQ(View(co), "abc" + std::string(101, 'x'));

  // Raw units "abc" + "z": the z stands where the terminator would and moves up with it,
  // in a shared block and in a private one.
  const T raw[] = {T('a'), T('b'), T('c'), T('z')};
  const CT_Buffer co_Raw(raw, sizeof raw, 64);
  TypeParam co_FromRaw;
  co_FromRaw.vv_Set(&co_Raw);
  TypeParam co_Private(co_FromRaw);
  co_Private.v_CopyWeWrite();
  for (TypeParam* pco : {&co_FromRaw, &co_Private}) {
    insert(*pco, at_X, 3);
    ASSERT_EQ(pco->vn_GetLength(), 4u);
    const T* pct = static_cast<const T*>(pco->pcco_GetBuffer()->qcv_Get());
    EXPECT_EQ(std::basic_string<T>(pct, 5), (std::basic_string<T>{T('a'), T('b'), T('c'), T('x'), T('z')}));
  }
}

TYPED_TEST(StringOps, Match) {
  struct Case {
    const char *text, *pattern;
    int expect;
  } cases[] = {
      {"hello", "h*o", 1}, {"hello", "h?llo", 1}, {"hell", "hell?", 0}, {"hello", "", 1},
      {"", "*", 1},        {"abc", "a*b", 0},     {"abc", "*c", 1},     {"aXbXc", "a*b*c", 1},
      {"", "?", 0},        {"abc", "ABC", 0},     {"abcbc", "*bc", 1},  {"mississippi", "m*iss*ppi", 1},
      {"ab", "a**", 1},    {"a", "a*?", 0},
  };
  for (const Case& c : cases) {
    const TypeParam co = Make<TypeParam>(c.text);
    const CT_CString co_Narrow(c.pattern, kAll, 0);
    const CT_UString co_Wide = Make<CT_UString>(c.pattern);
    EXPECT_EQ(co.vb_Match(&co_Narrow), c.expect) << c.text << " ~ " << c.pattern;
    EXPECT_EQ(co.vb_Match(&co_Wide), c.expect) << c.text << " ~ " << c.pattern;
  }
}

TYPED_TEST(StringOps, TrimWithASet) {
  struct Case {
    const char *text, *set, *expect;
  } cases[] = {{"xyhelloyx", "xy", "hello"}, {"xyxy", "xy", ""},       {"hello", "", "hello"}, {"xhx", "x", "h"},
               {"hello", "xy", "hello"},     {"yhelloy", "y", "hello"}};
  for (const Case& c : cases) {
    TypeParam co = Make<TypeParam>(c.text);
    const TypeParam co_Shared(co);
    const CT_CString co_Narrow(c.set, kAll, 0);
    co.vv_Trim(&co_Narrow);
    EXPECT_EQ(View(co), c.expect) << c.text;
    EXPECT_EQ(View(co_Shared), c.text);

    TypeParam co_ByWide = Make<TypeParam>(c.text);
    const CT_UString co_Wide = Make<CT_UString>(c.set);
    co_ByWide.vv_Trim(&co_Wide);
    EXPECT_EQ(View(co_ByWide), c.expect) << c.text;
  }
  TypeParam co = Make<TypeParam>(" \t hello \r\n");
  co.vv_Trim(nullptr);
  EXPECT_EQ(View(co), "hello");
  // A string trimmed by itself removes everything.
  TypeParam co_Self = Make<TypeParam>("abc");
  co_Self.vv_Trim(&co_Self);
  EXPECT_EQ(co_Self.vn_GetLength(), 0u);
}

TYPED_TEST(StringOps, TrimWhiteSpace) {
  struct Case {
    const char *text, *left, *right;
  } cases[] = {
      {"  a b  ", "a b  ", "  a b"}, {"ab", "ab", "ab"}, {"\t\n\v\f\r x", "x", "\t\n\v\f\r x"}, {"x\t", "x\t", "x"}};
  for (const Case& c : cases) {
    TypeParam co_Left = Make<TypeParam>(c.text);
    co_Left.vv_TrimLeft();
    EXPECT_EQ(View(co_Left), c.left);
    TypeParam co_Right = Make<TypeParam>(c.text);
    co_Right.vv_TrimRight();
    EXPECT_EQ(View(co_Right), c.right);
    EXPECT_EQ(co_Right.vn_GetLength(), strlen(c.right));
  }
  TypeParam co = Make<TypeParam>("   ");
  co.vv_TrimRight();
  EXPECT_EQ(co.vn_GetLength(), 0u);
  EXPECT_TRUE(HasBlock(co));
}

TEST(StringOpsDiffer, TrimRightOfAnEmptyString) {
  CT_CString co;
  co.vv_TrimRight();
  EXPECT_TRUE(HasBlock(co));  // narrow: ends with a block holding the terminator
  EXPECT_EQ(co.vn_GetLength(), 0u);
  CT_UString co_Wide;
  co_Wide.vv_TrimRight();
  EXPECT_FALSE(HasBlock(co_Wide));  // wide: unchanged
}

TEST(StringOpsDiffer, WideWhiteSpaceAboveLatin1) {
  struct Case {
    const WCHAR *text, *right;
  } cases[] = {
      {OLESTR("ab\u3000"), OLESTR("ab")},         // ideographic space
      {OLESTR("ab\u2028\u2003 "), OLESTR("ab")},  // line separator, em space
      {OLESTR("ab\u00a0"), OLESTR("ab\u00a0")},   // below 256: never white space
      {OLESTR("ab\u0085"), OLESTR("ab\u0085")},  {OLESTR("a\u3000b"), OLESTR("a\u3000b")},
  };
  for (const Case& c : cases) {
    CT_UString co(c.text, kAll);
    co.vv_TrimRight();
    EXPECT_EQ(Units(co), c.right);
  }
  CT_UString co(OLESTR("\u3000\u00a0x"), kAll);
  co.vv_TrimLeft();
  EXPECT_EQ(Units(co), OLESTR("\u00a0x"));
  // Narrow text never treats bytes above 127 as white space.
  CT_CString co_Narrow("x\xa0", kAll, 1252);
  co_Narrow.vv_TrimRight();
  EXPECT_EQ(co_Narrow.vn_GetLength(), 2u);
}

TEST(StringOpsDiffer, WideTrimWithANarrowSetUsesItsCodePage) {
  CT_UString co(OLESTR("\u00e9hello\u00e9"), kAll);
  const CT_CString co_Set("\xe9", kAll, 1252);
  co.vv_Trim(&co_Set);
  EXPECT_EQ(Units(co), OLESTR("hello"));
}

TYPED_TEST(StringOps, Translate) {
  struct Case {
    const char *text, *from, *to, *expect;
  } cases[] = {{"aabbcc", "abc", "xy", "xxyy"},
               {"hello", "lo", "LO", "heLLO"},
               {"hello", "l", "", "heo"},
               {"hello", "", "xyz", "hello"},
               {"abab", "aa", "xy", "xbxb"}};
  for (const Case& c : cases) {
    TypeParam co = Make<TypeParam>(c.text);
    const CT_CString co_From(c.from, kAll, 0);
    const CT_UString co_To = Make<CT_UString>(c.to);
    co.vv_Translate(&co_From, &co_To);
    EXPECT_EQ(View(co), c.expect) << c.text;
    EXPECT_EQ(co.vn_GetLength(), strlen(c.expect));
  }
  TypeParam co_Empty;
  const CT_CString co_Set("a", kAll, 0);
  co_Empty.vv_Translate(&co_Set, &co_Set);
  EXPECT_FALSE(HasBlock(co_Empty));
}

TEST(StringOpsDiffer, TranslateNeverReadsPastAConvertedReplacement) {
  // Two narrow bytes of code page 932 are one wide unit: the replacement has one unit only.
  CT_UString co(OLESTR("abc"), kAll);
  const CT_UString co_From(OLESTR("abc"), kAll);
  const CT_CString co_To("\x93\xfa", 2, 932);
  co.vv_Translate(&co_From, &co_To);
  EXPECT_EQ(Units(co), OLESTR("\u65e5"));
}

TYPED_TEST(StringOps, CaseChangeTouchesAsciiLettersOnly) {
  TypeParam co = Make<TypeParam>("Hello, World 123");
  co.vv_MakeUpper();
  EXPECT_EQ(View(co), "HELLO, WORLD 123");
  co.vv_MakeLower();
  EXPECT_EQ(View(co), "hello, world 123");
  CT_CString co_High("\xc9t\xe9", kAll, 1252);
  co_High.vv_MakeUpper();
  EXPECT_STREQ(co_High.qccz_Get(), "\xc9T\xe9");
  CT_UString co_Wide(OLESTR("\u00e9t\u00e9"), kAll);
  co_Wide.vv_MakeUpper();
  EXPECT_EQ(Units(co_Wide), OLESTR("\u00e9T\u00e9"));
}

TYPED_TEST(StringOps, FillWithTheOwnWidth) {
  // A fill of the string's own width always ends the zero-terminated view after the run.
  struct Case {
    const char* text;
    uint32_t count, pos, length;
    const char* view;
  } cases[] = {{"hello", 2, 1, 5, "hzz"},
               {"hello", kAll, 0, 5, "zzzzz"},
               {"ab", 3, 1, 4, "azzz"},
               {"", 2, 0, 2, "zz"},
               {"hello", kAll, 2, 7, "hezzzzz"}};
  for (const Case& c : cases) {
    TypeParam co = Make<TypeParam>(c.text);
    if (sizeof(typename TypeParam::t_Char) == 1)
      co.vv_Fill('z', c.count, c.pos);
    else
      co.vv_Fill(OLESTR('z'), c.count, c.pos);
    EXPECT_EQ(co.vn_GetLength(), c.length) << c.text;
    EXPECT_EQ(View(co), c.view) << c.text;
  }
}

TEST(StringOpsDiffer, FillWithTheOtherWidth) {
  CT_UString co_Wide(OLESTR("hello"), kAll);
  co_Wide.vv_Fill('z', 2, 1);  // narrow into wide: the rest stays visible
  EXPECT_EQ(Units(co_Wide), OLESTR("hzzlo"));
  EXPECT_EQ(co_Wide.vn_GetLength(), 5u);

  CT_CString co("hello", kAll, 1252);
  co.vv_Fill(OLESTR('\u00e9'), 2, 1);  // wide into narrow: converted, then as a narrow fill
  EXPECT_STREQ(co.qccz_Get(), "h\xe9\xe9");
  EXPECT_EQ(co.vn_GetLength(), 5u);
}

TEST(StringOpsNarrow, Compare) {
  const CT_CString co("abc", kAll, 0);
  struct Case {
    const char* other;
    uint32_t count, pos;
    int sign;
  } cases[] = {{"abd", kAll, 0, -1},  {"abd", 3, 0, -1}, {"abc", kAll, 0, 0}, {"ab", kAll, 0, 1},
               {"abcd", kAll, 0, -1}, {"abz", 2, 0, 0},  {"bc", kAll, 1, 0},  {"x", 0, 0, 0}};
  for (const Case& c : cases) {
    const int n = co.vn_Compare(c.other, c.count, c.pos);
    EXPECT_EQ((n > 0) - (n < 0), c.sign) << c.other << " " << c.count;
    if (c.count == kAll) {
      EXPECT_EQ(n, c.sign);
    }
  }
  // With a count, the difference itself comes back, bytes taken as unsigned.
  EXPECT_EQ(co.vn_Compare("abz", 3, 0), 'c' - 'z');
  const CT_CString co_High("\xe9", kAll, 1252);
  EXPECT_GT(co_High.vn_Compare("a", 1, 0), 0);
  EXPECT_EQ(co_High.vn_Compare("a", kAll, 0), 1);

  const CT_UString co_Wide(OLESTR("xxabc"), kAll);
  EXPECT_EQ(co.vn_Compare(&co_Wide, 2, kAll, 0), 0);
  EXPECT_EQ(co.vn_Compare(OLESTR("abd"), kAll, 0), -1);
  EXPECT_EQ(co.vn_Compare(OLESTR("abd"), 2, 0), 0);
  const CT_CString co_Utf8("\xc3\xa9", kAll, 0);
  EXPECT_EQ(co_Utf8.vn_Compare(OLESTR("\u00e9"), kAll, 0), 0);  // converted to the same two bytes
}

TEST(StringOpsWide, Compare) {
  const CT_UString co(OLESTR("abcd"), kAll);
  EXPECT_NE(co.vn_Compare("abc", kAll, 0), 0);
  EXPECT_EQ(co.vn_Compare("abc", 3, 0), 0);
  EXPECT_EQ(co.vn_Compare(OLESTR("abce"), kAll, 0), -1);
  EXPECT_EQ(co.vn_Compare(OLESTR("abcz"), 4, 0), 'd' - 'z');
  EXPECT_EQ(co.vn_Compare(OLESTR("cd"), kAll, 2), 0);
  const CT_UString co_High(OLESTR("\uffff"), kAll);
  EXPECT_EQ(co_High.vn_Compare(OLESTR("a"), 1, 0), 0xffff - 'a');  // units taken as unsigned
  // A narrow count of bytes becomes the units they convert to.
  const CT_UString co_E(OLESTR("\u00e9x"), kAll);
  EXPECT_EQ(co_E.vn_Compare("\xc3\xa9y", 2, 0), 0);
  const CT_CString co_Narrow("zabcd", kAll, 0);
  EXPECT_EQ(co.vn_Compare(&co_Narrow, 1, kAll, 0), 0);
  EXPECT_EQ(co.vn_Compare(static_cast<const char*>(nullptr), kAll, 0), 1);
}

TYPED_TEST(StringOps, SetLengthAndUpdateLength) {
  TypeParam co = Make<TypeParam>("hello");
  co.vv_SetLength(3);
  EXPECT_EQ(View(co), "hel");
  co.vv_SetLength(0);
  EXPECT_EQ(co.vn_GetLength(), 0u);
  EXPECT_TRUE(HasBlock(co));

  TypeParam co_Cut = Make<TypeParam>("hello");
  co_Cut.vv_Fill('\0', 1, 2);
  EXPECT_EQ(co_Cut.vn_GetLength(), 5u);
  co_Cut.vv_UpdateLength();
  EXPECT_EQ(co_Cut.vn_GetLength(), 2u);
  EXPECT_EQ(View(co_Cut), "he");

  TypeParam co_Zeros = Make<TypeParam>("");
  co_Zeros.vv_SetLength(4);
  co_Zeros.vv_Fill(OLESTR('q'), 2, 0);
  co_Zeros.vv_UpdateLength();
  EXPECT_EQ(co_Zeros.vn_GetLength(), 2u);

  TypeParam co_Empty;
  co_Empty.vv_UpdateLength();
  EXPECT_TRUE(HasBlock(co_Empty));
  EXPECT_EQ(co_Empty.vn_GetLength(), 0u);
}

TYPED_TEST(StringOps, SetFrom) {
  struct Case {
    const char* text;
    const char* from;
    uint32_t count, pos;
    const char* expect;
  } cases[] = {{"hello", "xyz", 3, 2, "hexyz"},
               {"hello", "xyz", 1, 5, "hellox"},
               {"hello", "", 0, 3, "hel"},
               {"", "ab", 2, 0, "ab"},
               {"hello", "xyz", 3, 0, "xyz"}};
  for (const Case& c : cases) {
    TypeParam co_Narrow = Make<TypeParam>(c.text);
    co_Narrow.vv_SetFrom(c.from, c.count, c.pos, 0);
    EXPECT_EQ(View(co_Narrow), c.expect) << c.text;
    EXPECT_EQ(co_Narrow.vn_GetLength(), strlen(c.expect));

    TypeParam co_Wide = Make<TypeParam>(c.text);
    co_Wide.vv_SetFrom(Wide(c.from).c_str(), c.count, c.pos);
    EXPECT_EQ(View(co_Wide), c.expect) << c.text;

    TypeParam co_ByString = Make<TypeParam>(c.text);
    const CT_UString co_From = Make<CT_UString>((std::string("__") + c.from).c_str());
    co_ByString.vv_SetFrom(&co_From, 2, c.count, c.pos);
    EXPECT_EQ(View(co_ByString), c.expect) << c.text;
  }
  TypeParam co = Make<TypeParam>("hello");
  co.vv_SetFrom("", 0, 0, 0);
  EXPECT_EQ(co.vn_GetLength(), 0u);
  EXPECT_TRUE(HasBlock(co));

  TypeParam co_Self = Make<TypeParam>("hello");
  co_Self.vv_SetFrom(&co_Self, 1, 3, 4);
  EXPECT_EQ(View(co_Self), "hellell");
}

TEST(StringOpsDiffer, SetFromConverts) {
  CT_CString co("ab", kAll, 65001);
  co.vv_SetFrom(OLESTR("\u65e5\u672c\u8a9e"), 3, 1);  // three bytes a unit in UTF-8
  EXPECT_STREQ(co.qccz_Get(), "a\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");

  CT_UString co_Wide(OLESTR("ab"), kAll);
  co_Wide.vv_SetFrom("\x93\xfa\x96\x7b", 4, 2, 932);
  EXPECT_EQ(Units(co_Wide), OLESTR("ab\u65e5\u672c"));
  EXPECT_EQ(co_Wide.vn_GetLength(), 4u);

  const CT_CString co_Latin("caf\xe9", kAll, 1252);
  co_Wide.vv_SetFrom(&co_Latin, 2, 2, 1);
  EXPECT_EQ(Units(co_Wide), OLESTR("af\u00e9"));
}

TYPED_TEST(StringOps, Insert) {
  struct Case {
    const char *text, *what;
    uint32_t count, pos;
    const char* expect;
  } cases[] = {{"", "xy", 2, 0, "xy"},
               {"hello", "xy", 2, 0, "xyhello"},
               {"hello", "xy", 2, 5, "helloxy"},
               {"hello", "xyz", 1, 2, "hexllo"},
               {"hello", "", 0, 2, "hello"}};
  for (const Case& c : cases) {
    TypeParam co_Narrow = Make<TypeParam>(c.text);
    co_Narrow.vv_Insert(c.what, c.count, c.pos, 0);
    EXPECT_EQ(View(co_Narrow), c.expect) << c.text;
    EXPECT_EQ(co_Narrow.vn_GetLength(), strlen(c.expect));

    TypeParam co_Wide = Make<TypeParam>(c.text);
    co_Wide.vv_Insert(Wide(c.what).c_str(), c.count, c.pos);
    EXPECT_EQ(View(co_Wide), c.expect) << c.text;

    TypeParam co_ByString = Make<TypeParam>(c.text);
    const CT_CString co_What((std::string("_") + c.what).c_str(), kAll, 0);
    co_ByString.vv_Insert(&co_What, 1, c.count, c.pos);
    EXPECT_EQ(View(co_ByString), c.expect) << c.text;
  }
  TypeParam co_Empty;
  co_Empty.vv_Insert("", 0, 0, 0);
  EXPECT_TRUE(HasBlock(co_Empty));
  EXPECT_EQ(co_Empty.vn_GetLength(), 0u);

  TypeParam co_Self = Make<TypeParam>("hello");
  co_Self.vv_Insert(&co_Self, 0, 5, 2);
  EXPECT_EQ(View(co_Self), "hehellollo");
}

TEST(StringOpsDiffer, InsertConverts) {
  CT_UString co_Wide;
  co_Wide.vv_Insert("\xc3\xa9t\xc3\xa9", kAll, 0, 0);
  EXPECT_EQ(Units(co_Wide), OLESTR("\u00e9t\u00e9"));
  const CT_CString co_Latin("\xe9", kAll, 1252);
  co_Wide.vv_Insert(&co_Latin, 0, 1, 1);
  EXPECT_EQ(Units(co_Wide), OLESTR("\u00e9\u00e9t\u00e9"));

  CT_CString co("ab", kAll, 1252);
  co.vv_Insert(OLESTR("\u00e9"), 1, 1);
  EXPECT_STREQ(co.qccz_Get(),
               "a\xe9"
               "b");
}

TYPED_TEST(StringOps, FormatFromANarrowFormat) {
  TypeParam co;
  const CT_CString co_Format("%d-%s-%05.1f", kAll, 0);
  co.vv_Format(&co_Format, 7, "ab", 2.25);
  EXPECT_EQ(View(co), "7-ab-002.2");

  const std::string s_Long(3000, 'x');
  const CT_CString co_Long("%s", kAll, 0);
  co.vv_Format(&co_Long, s_Long.c_str());
  EXPECT_EQ(co.vn_GetLength(), 2047u);

  // Neither class: nothing changes.
  const Plain co_Plain;
  co.vv_Format(&co_Plain, 1);
  EXPECT_EQ(co.vn_GetLength(), 2047u);
  co.vv_Format(nullptr);
  EXPECT_EQ(co.vn_GetLength(), 2047u);
}

TYPED_TEST(StringOps, FormatFromAWideFormat) {
  TypeParam co;
  const CT_UString co_Format(OLESTR("%s=%d"), kAll);
  co.vv_Format(&co_Format, OLESTR("n"), 12);
  EXPECT_EQ(View(co), "n=12");

  const std::basic_string<WCHAR> u_Long(3000, OLESTR('y'));
  const CT_UString co_Long(OLESTR("%s"), kAll);
  co.vv_Format(&co_Long, u_Long.c_str());
  EXPECT_EQ(co.vn_GetLength(), 2047u);
}

void v_FormatArgs(CT_String* pco, const CT_String* pcco_Format, ...) {
  va_list ao;
  va_start(ao, pcco_Format);
  pco->vv_FormatV(pcco_Format, ao);
  va_end(ao);
}

TEST(StringOpsDiffer, FormatKeepsTheTargetsCodePage) {
  CT_CString co(1252);
  const CT_CString co_Format("[%s]", kAll, 0);
  v_FormatArgs(&co, &co_Format, "\xe9");
  EXPECT_STREQ(co.qccz_Get(), "[\xe9]");
  EXPECT_EQ(co.n_GetCodePage(), 1252u);

  CT_UString co_Wide;
  v_FormatArgs(&co_Wide, &co_Format, "\xc3\xa9");
  EXPECT_EQ(Units(co_Wide), OLESTR("[\u00e9]"));

  // The format may be the target itself: the work area is separate.
  CT_CString co_Self("<%d>", kAll, 0);
  co_Self.vv_Format(&co_Self, 5);
  EXPECT_STREQ(co_Self.qccz_Get(), "<5>");
}

}  // namespace
