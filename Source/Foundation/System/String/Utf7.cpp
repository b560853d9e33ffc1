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

uint32_t CT_StringConvert::sn_Utf7ToUnicode(WCHAR* qu_Dest, const char* qcc_Text, uint32_t n_Count) {
  qu_Dest[0] = 0;
  if (n_Count == 0) return 0;
  const unsigned char* qn_In = reinterpret_cast<const unsigned char*>(qcc_Text);
  size_t n_Bytes = n_Count == kn_ZeroTerminated ? strlen(qcc_Text) : n_Count;
  const unsigned char* const qn_End = qn_In + n_Bytes;
  WCHAR* qu_Out = qu_Dest;
  bool b_Shifted = false;
  bool b_First = false;
  uint32_t n_Bits = 0;  // pending bits, oldest in bit 31
  int32_t n_BitCount = 0;
  while (qn_In < qn_End) {
    if (!b_Shifted) {
      // Direct text: sixteen bytes at a time while none is "+" or zero.
      while (qn_End - qn_In >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(qn_In));
        __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('+')), _mm_cmpeq_epi8(v, _mm_setzero_si128()));
        if (_mm_movemask_epi8(special) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(qu_Out), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(qu_Out + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
        qu_Out += 16;
        qn_In += 16;
      }
      if (qn_In == qn_End) break;
      uint32_t c = *qn_In;
      if (c == 0) break;
      ++qn_In;
      if (c == '+') {
        b_Shifted = true;
        b_First = true;
      } else {
        *qu_Out++ = static_cast<WCHAR>(c);
      }
      continue;
    }
    uint32_t c = *qn_In;
    if (c == 0) break;
    ++qn_In;
    int32_t n_Digit = c < 0x80 ? san_Base64Value[c] : -1;
    if (n_Digit >= 0) {
      n_Bits |= static_cast<uint32_t>(n_Digit) << (26 - n_BitCount);
      n_BitCount += 6;
      b_First = false;
      if (n_BitCount >= 16) {
        *qu_Out++ = static_cast<WCHAR>(n_Bits >> 16);
        n_Bits <<= 16;
        n_BitCount -= 16;
      }
      continue;
    }
    // Any other byte ends the run; its pending bits are dropped.
    b_Shifted = false;
    n_Bits = 0;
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
