// The UTF-7 codec (RFC 2152, base64 of RFC 2045). Runs are always closed with "-", the
// optional direct characters are always shifted, and the decoder takes any byte outside a
// run as the character of the same value.
#include <emmintrin.h>
#include <string.h>

#include "ErrorManager.h"
#include "StringConvert.h"

namespace {
constexpr char kacc_Base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kacc_Direct[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:? \t\r\n";

// The encoder's state for one conversion: the pending bits of an open run, oldest in bit 31.
struct st_Utf7EncodeState {
  BOOL b_Shifted;
  uint32_t n_Bits;
  int32_t n_BitCount;
};

inline bool b_NeedsShift(uint32_t u) { return u != 0 && (u > 0x7F || CT_StringConvert::san_Utf7Shift[u]); }

// Bytes still to come from this state to an end: the last digit, "-" and the zero byte.
inline size_t n_CloseCost(const st_Utf7EncodeState& so_State) {
  if (!so_State.b_Shifted) return 1;
  return (so_State.n_BitCount > 0 ? 1 : 0) + 2;
}

// Takes one unit; returns false at the zero unit, which is written as the terminator.
inline bool b_EncodeUnit(st_Utf7EncodeState& so_State, uint32_t u, char*& qc_Out) {
  if (b_NeedsShift(u)) {
    if (!so_State.b_Shifted) {
      *qc_Out++ = '+';
      if (u == '+') {
        *qc_Out++ = '-';
        return true;
      }
      so_State.b_Shifted = TRUE;
    }
    so_State.n_Bits |= u << (16 - so_State.n_BitCount);
    so_State.n_BitCount += 16;
    while (so_State.n_BitCount >= 6) {
      *qc_Out++ = kacc_Base64[so_State.n_Bits >> 26];
      so_State.n_Bits <<= 6;
      so_State.n_BitCount -= 6;
    }
    return true;
  }
  if (so_State.b_Shifted) {
    if (so_State.n_BitCount > 0) *qc_Out++ = kacc_Base64[so_State.n_Bits >> 26];
    so_State.n_Bits = 0;
    so_State.n_BitCount = 0;
    *qc_Out++ = '-';
    so_State.b_Shifted = FALSE;
  }
  *qc_Out++ = static_cast<char>(u);
  return u != 0;
}

// The bytes that one unit adds, and the state it leaves, without writing them.
inline size_t n_UnitCost(const st_Utf7EncodeState& so_State, uint32_t u, st_Utf7EncodeState& so_After) {
  so_After = so_State;
  if (b_NeedsShift(u)) {
    size_t n = 0;
    if (!so_After.b_Shifted) {
      if (u == '+') return 2;
      n = 1;
      so_After.b_Shifted = TRUE;
    }
    int32_t n_Total = so_After.n_BitCount + 16;
    so_After.n_BitCount = n_Total % 6;
    return n + n_Total / 6;
  }
  size_t n = so_State.b_Shifted ? (so_State.n_BitCount > 0 ? 2 : 1) : 0;
  so_After.b_Shifted = FALSE;
  so_After.n_BitCount = 0;
  return n + 1;
}
}  // namespace

void CT_StringConvert::sv_InitUtf7Tables() {
  for (int i = 0; i < 128; ++i) {
    san_Utf7Shift[i] = 1;
    san_Base64Value[i] = -1;
  }
  for (const char* p = kacc_Direct; *p; ++p) san_Utf7Shift[static_cast<unsigned char>(*p)] = 0;
  for (int16_t i = 0; i < 64; ++i) san_Base64Value[static_cast<unsigned char>(kacc_Base64[i])] = i;
}

namespace {
size_t n_Units(const WCHAR* qcu_Text, uint32_t n_Count) {
  if (n_Count != CT_StringConvert::kn_ZeroTerminated) return n_Count;
  size_t n = 0;
  while (qcu_Text[n]) ++n;
  return n;
}

uint32_t n_EncodeUtf7(char* qc_Dest, const WCHAR* qcu_Text, size_t n_Units, size_t n_Room) {
  st_Utf7EncodeState so_State = {FALSE, 0, 0};
  char* qc_Out = qc_Dest;
  char* const qc_End = qc_Dest + n_Room;
  const WCHAR* qcu_In = qcu_Text;
  const WCHAR* const qcu_InEnd = qcu_Text + n_Units;
  bool b_Cut = false;
  // With room for the worst case every unit fits, and only the terminator ends the pass.
  const bool b_Roomy = n_Room >= 3 * n_Units + 3;
  while (qcu_In < qcu_InEnd) {
    uint32_t u = *qcu_In;
    if (!b_Roomy && u != 0) {
      st_Utf7EncodeState so_After;
      size_t n_Cost = n_UnitCost(so_State, u, so_After);
      if (static_cast<size_t>(qc_End - qc_Out) < n_Cost + n_CloseCost(so_After)) {
        b_Cut = true;
        break;
      }
    }
    ++qcu_In;
    if (!b_EncodeUnit(so_State, u, qc_Out)) {
      --qc_Out;  // the terminator is not counted
      break;
    }
  }
  // Flush: closes a run that is still open and writes the terminator.
  b_EncodeUnit(so_State, 0, qc_Out);
  uint32_t n = static_cast<uint32_t>(qc_Out - qc_Dest - 1);
  if (n == 0 || b_Cut) {
    // Cut short for want of room: recorded as such, whatever the thread's last error was.
    if (b_Cut) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    sv_ReportFailure(CT_StringConvert::qccz_File, CT_StringConvert::kn_LineUtf7);
  }
  return n;
}
}  // namespace

uint32_t CT_StringConvert::sn_UnicodeToUtf7(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count) {
  qc_Dest[0] = 0;
  if (n_Count == 0) return 0;
  size_t n = n_Units(qcu_Text, n_Count);
  return n_EncodeUtf7(qc_Dest, qcu_Text, n, 3 * n + 3);
}

uint32_t CT_StringConvert::sn_UnicodeToUtf7(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count, size_t n_Room) {
  if (n_Room == 0) return 0;
  qc_Dest[0] = 0;
  if (n_Count == 0) return 0;
  return n_EncodeUtf7(qc_Dest, qcu_Text, n_Units(qcu_Text, n_Count), n_Room);
}

namespace {
// Widens the first n of sixteen bytes; writes no unit beyond them.
inline void v_WidenPrefix(__m128i v, int n, const unsigned char* qn_In, WCHAR* qu_Out) {
  int i = 0;
  if (n >= 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(qu_Out), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
    i = 8;
    if (n == 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(qu_Out + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
      return;
    }
  }
  for (; i < n; ++i) qu_Out[i] = qn_In[i];
}

// The base64 values of sixteen bytes, and how many of them from the first are digits.
inline int n_ClassifyDigits(const unsigned char* qn_In, uint8_t* an_Value) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(qn_In));
  // Signed comparisons: bytes above 0x7F are negative and in no range.
  auto in = [&](char lo, char hi) {
    return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(lo - 1))),
                         _mm_cmplt_epi8(c, _mm_set1_epi8(static_cast<char>(hi + 1))));
  };
  const __m128i upper = in('A', 'Z');
  const __m128i lower = in('a', 'z');
  const __m128i digit = in('0', '9');
  const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
  const __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
  __m128i value = _mm_and_si128(upper, _mm_sub_epi8(c, _mm_set1_epi8('A')));
  value = _mm_or_si128(value, _mm_and_si128(lower, _mm_sub_epi8(c, _mm_set1_epi8('a' - 26))));
  value = _mm_or_si128(value, _mm_and_si128(digit, _mm_add_epi8(c, _mm_set1_epi8(52 - '0'))));
  value = _mm_or_si128(value, _mm_and_si128(plus, _mm_set1_epi8(62)));
  value = _mm_or_si128(value, _mm_and_si128(slash, _mm_set1_epi8(63)));
  _mm_store_si128(reinterpret_cast<__m128i*>(an_Value), value);
  unsigned n_Valid = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(plus, slash)))));
  return n_Valid == 0xFFFF ? 16 : __builtin_ctz(~n_Valid);
}

// A byte's base64 value, or -1 for every other byte (all above 0x7F included).
inline int32_t n_Digit(uint32_t c) {
  return CT_StringConvert::san_Base64Value[c & 0x7F] | -static_cast<int32_t>(c >> 7);
}
}  // namespace

uint32_t CT_StringConvert::sn_Utf7ToUnicode(WCHAR* qu_Dest, const char* qcc_Text, uint32_t n_Count) {
  qu_Dest[0] = 0;
  if (n_Count == 0) return 0;
  const unsigned char* qn_In = reinterpret_cast<const unsigned char*>(qcc_Text);
  size_t n_Bytes = n_Count == kn_ZeroTerminated ? strlen(qcc_Text) : n_Count;
  const unsigned char* const qn_End = qn_In + n_Bytes;
  WCHAR* qu_Out = qu_Dest;
  bool b_Shifted = false;
  bool b_First = false;
  uint64_t n8_Bits = 0;  // pending bits of the run, newest in the low bits
  int32_t n_BitCount = 0;
  while (qn_In < qn_End) {
    if (!b_Shifted) {
      // Direct text: sixteen bytes at a time while none is "+" or zero; not for a lone
      // character between two runs.
      while (qn_End - qn_In >= 16 && qn_In[0] != '+' && qn_In[1] != '+') {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(qn_In));
        __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('+')), _mm_cmpeq_epi8(v, _mm_setzero_si128()));
        int n_Mask = _mm_movemask_epi8(special);
        int n_Plain = n_Mask == 0 ? 16 : __builtin_ctz(static_cast<unsigned>(n_Mask));
        v_WidenPrefix(v, n_Plain, qn_In, qu_Out);
        qu_Out += n_Plain;
        qn_In += n_Plain;
        if (n_Plain < 16) break;
      }
      if (qn_In == qn_End) break;
      uint32_t c = *qn_In;
      if (c == 0) break;
      ++qn_In;
      if (c == '+') {
        // A run of one unit, "+" three digits "-": the commonest in mostly Latin text.
        if (qn_End - qn_In >= 4 && qn_In[3] == '-') {
          int32_t d0 = n_Digit(qn_In[0]), d1 = n_Digit(qn_In[1]), d2 = n_Digit(qn_In[2]);
          if ((d0 | d1 | d2) >= 0) {
            *qu_Out++ = static_cast<WCHAR>((d0 << 10) | (d1 << 4) | (d2 >> 2));
            qn_In += 4;
            continue;
          }
        }
        b_Shifted = true;
        b_First = true;
      } else {
        *qu_Out++ = static_cast<WCHAR>(c);
      }
      continue;
    }
    // Inside a run: sixteen bytes are classified at once, and the digits among them from
    // the first on are taken without looking each one up.
    while (qn_End - qn_In >= 16) {
      alignas(16) uint8_t an_Value[16];
      int n_Digits = n_ClassifyDigits(qn_In, an_Value);
      int i = 0;
      for (; i + 4 <= n_Digits; i += 4) {
        n8_Bits = (n8_Bits << 24) | (uint32_t(an_Value[i]) << 18) | (uint32_t(an_Value[i + 1]) << 12) |
                  (uint32_t(an_Value[i + 2]) << 6) | uint32_t(an_Value[i + 3]);
        n_BitCount += 8;
        qu_Out[0] = static_cast<WCHAR>(n8_Bits >> n_BitCount);
        int32_t n_Second = n_BitCount >= 16;
        n_BitCount -= n_Second << 4;
        qu_Out[1] = static_cast<WCHAR>(n8_Bits >> n_BitCount);
        qu_Out += 1 + n_Second;
      }
      for (; i < n_Digits; ++i) {
        n8_Bits = (n8_Bits << 6) | an_Value[i];
        n_BitCount += 6;
        int32_t n_Unit = n_BitCount >= 16;
        n_BitCount -= n_Unit << 4;
        *qu_Out = static_cast<WCHAR>(n8_Bits >> n_BitCount);
        qu_Out += n_Unit;
      }
      if (n_Digits) b_First = false;
      qn_In += n_Digits;
      if (n_Digits == 16) continue;
      // The byte after the digits is inside the sixteen and ends the run, as below.
      uint32_t c = *qn_In;
      if (c == 0) break;
      ++qn_In;
      b_Shifted = false;
      n8_Bits = 0;
      n_BitCount = 0;
      if (c == '-') {
        if (b_First) *qu_Out++ = u'+';
      } else {
        *qu_Out++ = static_cast<WCHAR>(c);
      }
      break;
    }
    if (!b_Shifted) continue;
    // Inside a run: four digits (24 bits, one or two units) at a time while they last.
    // Only the low bits of the accumulator matter, so it is never masked; a unit slot is
    // written before it is known to be one and taken only when it is, and an untaken slot
    // is the next unit's or the terminator's.
    while (qn_End - qn_In >= 4) {
      // The fourth first: a run of one unit has three digits only.
      int32_t d3 = n_Digit(qn_In[3]);
      if (d3 < 0) break;
      int32_t d0 = n_Digit(qn_In[0]), d1 = n_Digit(qn_In[1]), d2 = n_Digit(qn_In[2]);
      if ((d0 | d1 | d2) < 0) break;
      n8_Bits = (n8_Bits << 24) | (uint32_t(d0) << 18) | (uint32_t(d1) << 12) | (uint32_t(d2) << 6) | uint32_t(d3);
      n_BitCount += 8;
      qu_Out[0] = static_cast<WCHAR>(n8_Bits >> n_BitCount);
      int32_t n_Second = n_BitCount >= 16;
      n_BitCount -= n_Second << 4;
      qu_Out[1] = static_cast<WCHAR>(n8_Bits >> n_BitCount);
      qu_Out += 1 + n_Second;
      b_First = false;
      qn_In += 4;
    }
    if (qn_In == qn_End) break;
    uint32_t c = *qn_In;
    if (c == 0) break;
    ++qn_In;
    int32_t n_Value = n_Digit(c);
    if (n_Value >= 0) {
      n8_Bits = (n8_Bits << 6) | static_cast<uint32_t>(n_Value);
      n_BitCount += 6;
      b_First = false;
      int32_t n_Unit = n_BitCount >= 16;
      n_BitCount -= n_Unit << 4;
      *qu_Out = static_cast<WCHAR>(n8_Bits >> n_BitCount);
      qu_Out += n_Unit;
      continue;
    }
    // Any other byte ends the run; its pending bits are dropped.
    b_Shifted = false;
    n8_Bits = 0;
    n_BitCount = 0;
    if (c == '-') {
      if (b_First) *qu_Out++ = u'+';
    } else {
      *qu_Out++ = static_cast<WCHAR>(c);
    }
  }
  *qu_Out = 0;
  return static_cast<uint32_t>(qu_Out - qu_Dest);
}
