// The UTF-7 codec (RFC 2152, base64 of RFC 2045). Runs are always closed with "-", the
// optional direct characters are always shifted, and the decoder takes any byte outside a
// run as the character of the same value.
#include <string.h>

#include "ErrorManager.h"
#include "StringConvert.h"
#include "TextKernels.h"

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
// The direct text at the start, bytes neither "+" nor zero, copied as units in one pass;
// answers its length and writes no unit beyond it.
size_t n_WidenDirect(const unsigned char* qn_In, size_t n, WCHAR* qu_Out, int n_Level) {
  size_t i = 0;
#ifdef TEXT_KERNELS_SSE2
  if (n_Level >= kernels::kSse2) {
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(qn_In + i));
      const int n_Mask =
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('+')), _mm_cmpeq_epi8(v, zero)));
      size_t k = 0;
      if (n_Mask == 0 || (n_Mask & 0xFF) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(qu_Out + i), _mm_unpacklo_epi8(v, zero));
        k = 8;
      }
      if (n_Mask == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(qu_Out + i + 8), _mm_unpackhi_epi8(v, zero));
        continue;
      }
      const size_t n_Plain = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(n_Mask)));
      // Fewer than eight left: a bound the compiler sees keeps this a plain loop.
      for (size_t j = i + k, n_Stop = j + (n_Plain & 7); j < n_Stop; ++j) qu_Out[j] = qn_In[j];
      return i + n_Plain;
    }
  }
#endif
  for (; i < n && qn_In[i] != '+' && qn_In[i] != 0; ++i) qu_Out[i] = qn_In[i];
  return i;
}

// The base64 values of sixteen bytes, and how many of them from the first are digits.
inline int n_ClassifyDigits(const unsigned char* qn_In, uint8_t* an_Value, int n_Level) {
#ifdef TEXT_KERNELS_SSE2
  if (n_Level >= kernels::kSse2) {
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
    _mm_storeu_si128(reinterpret_cast<__m128i*>(an_Value), value);
    unsigned n_Valid = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(plus, slash)))));
    return n_Valid == 0xFFFF ? 16 : __builtin_ctz(~n_Valid);
  }
#endif
  int n = 0;
  for (; n < 16; ++n) {
    const uint32_t c = qn_In[n];
    const int32_t n_Value = c < 0x80 ? CT_StringConvert::san_Base64Value[c] : -1;
    if (n_Value < 0) break;
    an_Value[n] = static_cast<uint8_t>(n_Value);
  }
  return n;
}

// A byte's base64 value, or -1 for every other byte (all above 0x7F included).
inline int32_t n_Digit(uint32_t c) {
  return CT_StringConvert::san_Base64Value[c & 0x7F] | -static_cast<int32_t>(c >> 7);
}

// The decoder's place and the pending bits of an open run, newest in the low bits.
struct st_Utf7Decoder {
  int n_Level;  // the kernels', read once a call
  const unsigned char* qn_In;
  const unsigned char* qn_End;
  WCHAR* qu_Out;
  bool b_First;  // no digit of the open run yet: "+-" is a plus sign
  uint64_t n8_Bits;
  int32_t n_BitCount;
};

enum e_Utf7Step { ke_Direct, ke_Shifted, ke_Stop };

// Four digits, 24 bits: one or two units. Only the low bits of the accumulator matter, so
// it is never masked; a unit slot is written before it is known to be one and taken only
// when it is, and an untaken slot is the next unit's or the terminator's.
inline void v_TakeFour(st_Utf7Decoder& so, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3) {
  so.n8_Bits = (so.n8_Bits << 24) | (d0 << 18) | (d1 << 12) | (d2 << 6) | d3;
  so.n_BitCount += 8;
  so.qu_Out[0] = static_cast<WCHAR>(so.n8_Bits >> so.n_BitCount);
  const int32_t n_Second = so.n_BitCount >= 16;
  so.n_BitCount -= n_Second << 4;
  so.qu_Out[1] = static_cast<WCHAR>(so.n8_Bits >> so.n_BitCount);
  so.qu_Out += 1 + n_Second;
}

inline void v_TakeOne(st_Utf7Decoder& so, uint32_t n_Value) {
  so.n8_Bits = (so.n8_Bits << 6) | n_Value;
  so.n_BitCount += 6;
  const int32_t n_Unit = so.n_BitCount >= 16;
  so.n_BitCount -= n_Unit << 4;
  *so.qu_Out = static_cast<WCHAR>(so.n8_Bits >> so.n_BitCount);
  so.qu_Out += n_Unit;
}

// The byte c, not a digit, ends the run: its pending bits are dropped; "-" is absorbed (and
// right after "+" stands for the plus sign), any other byte is its own character.
inline e_Utf7Step e_EndRun(st_Utf7Decoder& so, uint32_t c) {
  if (c == 0) return ke_Stop;
  ++so.qn_In;
  so.n8_Bits = 0;
  so.n_BitCount = 0;
  if (c == '-') {
    if (so.b_First) *so.qu_Out++ = u'+';
  } else {
    *so.qu_Out++ = static_cast<WCHAR>(c);
  }
  return ke_Direct;
}

// Outside a run: direct text up to a "+" that opens one (ke_Shifted), or the end (ke_Stop).
e_Utf7Step e_DecodeDirect(st_Utf7Decoder& so) {
  while (so.qn_In < so.qn_End) {
    // Runs of direct text at once; not for a lone character between two runs.
    if (so.qn_End - so.qn_In >= 2 && so.qn_In[0] != '+' && so.qn_In[1] != '+') {
      const size_t n_Plain = n_WidenDirect(so.qn_In, static_cast<size_t>(so.qn_End - so.qn_In), so.qu_Out, so.n_Level);
      so.qu_Out += n_Plain;
      so.qn_In += n_Plain;
      if (so.qn_In == so.qn_End) break;
    }
    const uint32_t c = *so.qn_In;
    if (c == 0) break;
    ++so.qn_In;
    if (c != '+') {
      *so.qu_Out++ = static_cast<WCHAR>(c);
      continue;
    }
    // A run of one unit, "+" three digits "-": the commonest in mostly Latin text.
    if (so.qn_End - so.qn_In >= 4 && so.qn_In[3] == '-') {
      const int32_t d0 = n_Digit(so.qn_In[0]), d1 = n_Digit(so.qn_In[1]), d2 = n_Digit(so.qn_In[2]);
      if ((d0 | d1 | d2) >= 0) {
        *so.qu_Out++ = static_cast<WCHAR>((d0 << 10) | (d1 << 4) | (d2 >> 2));
        so.qn_In += 4;
        continue;
      }
    }
    so.b_First = true;
    return ke_Shifted;
  }
  return ke_Stop;
}

// Inside a run: sixteen bytes are classified at once, and the digits among them from the
// first on are taken without looking each one up.
e_Utf7Step e_DecodeSixteens(st_Utf7Decoder& so) {
  while (so.qn_End - so.qn_In >= 16) {
    alignas(16) uint8_t an_Value[16];
    const int n_Digits = n_ClassifyDigits(so.qn_In, an_Value, so.n_Level);
    int i = 0;
    for (; i + 4 <= n_Digits; i += 4) v_TakeFour(so, an_Value[i], an_Value[i + 1], an_Value[i + 2], an_Value[i + 3]);
    for (; i < n_Digits; ++i) v_TakeOne(so, an_Value[i]);
    if (n_Digits) so.b_First = false;
    so.qn_In += n_Digits;
    // The byte after the digits is inside the sixteen and ends the run.
    if (n_Digits < 16) return e_EndRun(so, *so.qn_In);
  }
  return ke_Shifted;
}

// Inside a run, past the sixteens: four digits at a time while they last, then one, up to
// the byte that ends the run (ke_Direct) or the end (ke_Stop).
e_Utf7Step e_DecodeShifted(st_Utf7Decoder& so) {
  for (;;) {
    const e_Utf7Step e_Step = e_DecodeSixteens(so);
    if (e_Step != ke_Shifted) return e_Step;
    while (so.qn_End - so.qn_In >= 4) {
      // The fourth first: a run of one unit has three digits only.
      const int32_t d3 = n_Digit(so.qn_In[3]);
      if (d3 < 0) break;
      const int32_t d0 = n_Digit(so.qn_In[0]), d1 = n_Digit(so.qn_In[1]), d2 = n_Digit(so.qn_In[2]);
      if ((d0 | d1 | d2) < 0) break;
      v_TakeFour(so, uint32_t(d0), uint32_t(d1), uint32_t(d2), uint32_t(d3));
      so.b_First = false;
      so.qn_In += 4;
    }
    if (so.qn_In == so.qn_End) return ke_Stop;
    const uint32_t c = *so.qn_In;
    const int32_t n_Value = n_Digit(c);
    if (n_Value < 0) return e_EndRun(so, c);
    ++so.qn_In;
    v_TakeOne(so, static_cast<uint32_t>(n_Value));
    so.b_First = false;
  }
}
}  // namespace

uint32_t CT_StringConvert::sn_Utf7ToUnicode(WCHAR* qu_Dest, const char* qcc_Text, uint32_t n_Count) {
  qu_Dest[0] = 0;
  if (n_Count == 0) return 0;
  const size_t n_Bytes = n_Count == kn_ZeroTerminated ? strlen(qcc_Text) : n_Count;
  const unsigned char* const qn_In = reinterpret_cast<const unsigned char*>(qcc_Text);
  st_Utf7Decoder so = {kernels::CurrentLevel(), qn_In, qn_In + n_Bytes, qu_Dest, false, 0, 0};
  // Direct text and runs take turns until one of them meets the end.
  while (e_DecodeDirect(so) == ke_Shifted && e_DecodeShifted(so) == ke_Direct) {
  }
  *so.qu_Out = 0;
  return static_cast<uint32_t>(so.qu_Out - qu_Dest);
}
