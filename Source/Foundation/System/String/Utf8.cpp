// The UTF-8 codec: the byte layout of RFC 2279 for values up to U+FFFF, one UTF-16 unit
// at a time (a surrogate pair becomes two three-byte sequences). The decoder takes any
// non-zero byte after a lead byte into the sequence, accepts overlong forms and keeps the
// low 16 bits of longer sequences.
#include <emmintrin.h>
#include <string.h>

#include "ErrorManager.h"
#include "StringConvert.h"

namespace {
// Extra bytes after each lead byte.
constexpr uint8_t kan_ExtraBytes[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};

// The marker bits that the accumulation adds for a sequence with that many extra bytes.
constexpr uint32_t kan_Offsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                     0x03C82080u, 0xFA082080u, 0x82082080u};

// Lead marks by sequence length 1 to 3.
constexpr uint8_t kan_LeadMarks[4] = {0x00, 0x00, 0xC0, 0xE0};

size_t n_Units(const WCHAR* qcu_Text, uint32_t n_Count) {
  if (n_Count != CT_StringConvert::kn_ZeroTerminated) return n_Count;
  size_t n = 0;
  while (qcu_Text[n]) ++n;
  return n;
}

inline size_t n_EncodedLength(uint32_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }

uint32_t n_EncodeUtf8(char* qc_Dest, const WCHAR* qcu_Text, size_t n_Units, size_t n_Room) {
  unsigned char* qn_Out = reinterpret_cast<unsigned char*>(qc_Dest);
  // The last byte of the room is kept for the terminator.
  unsigned char* const qn_End = qn_Out + n_Room - 1;
  const WCHAR* qcu_In = qcu_Text;
  const WCHAR* const qcu_InEnd = qcu_Text + n_Units;
  bool b_Cut = false;
  for (;;) {
    // ASCII: sixteen units at a time while none is zero or above 0x7F.
    while (qcu_InEnd - qcu_In >= 16 && qn_End - qn_Out >= 16 && *qcu_In < 0x80) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(qcu_In));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(qcu_In + 8));
      const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
      const __m128i zero = _mm_setzero_si128();
      __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), zero);
      __m128i zeros = _mm_or_si128(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
      if (_mm_movemask_epi8(ascii) != 0xFFFF || _mm_movemask_epi8(zeros) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(qn_Out), _mm_packus_epi16(a, b));
      qn_Out += 16;
      qcu_In += 16;
    }
    if (qcu_In == qcu_InEnd) break;
    uint32_t u = *qcu_In;
    if (u == 0) break;
    size_t n_Length = n_EncodedLength(u);
    if (static_cast<size_t>(qn_End - qn_Out) < n_Length) {
      b_Cut = true;
      break;
    }
    ++qcu_In;
    if (n_Length == 1) {
      *qn_Out++ = static_cast<unsigned char>(u);
    } else if (n_Length == 2) {
      qn_Out[0] = static_cast<unsigned char>(kan_LeadMarks[2] | (u >> 6));
      qn_Out[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      qn_Out += 2;
    } else {
      qn_Out[0] = static_cast<unsigned char>(kan_LeadMarks[3] | (u >> 12));
      qn_Out[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      qn_Out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      qn_Out += 3;
    }
  }
  *qn_Out = 0;
  uint32_t n = static_cast<uint32_t>(qn_Out - reinterpret_cast<unsigned char*>(qc_Dest));
  if (n == 0 || b_Cut) {
    // Cut short for want of room: recorded as such, whatever the thread's last error was.
    if (b_Cut) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    sv_ReportFailure(CT_StringConvert::qccz_File, CT_StringConvert::kn_LineUtf8);
  }
  return n;
}
}  // namespace

uint32_t CT_StringConvert::sn_UnicodeToUtf8(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count) {
  qc_Dest[0] = 0;
  if (n_Count == 0) return 0;
  size_t n = n_Units(qcu_Text, n_Count);
  return n_EncodeUtf8(qc_Dest, qcu_Text, n, 3 * n + 1);
}

uint32_t CT_StringConvert::sn_UnicodeToUtf8(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count, size_t n_Room) {
  if (n_Room == 0) return 0;
  qc_Dest[0] = 0;
  if (n_Count == 0) return 0;
  return n_EncodeUtf8(qc_Dest, qcu_Text, n_Units(qcu_Text, n_Count), n_Room);
}

uint32_t CT_StringConvert::sn_Utf8ToUnicode(WCHAR* qu_Dest, const char* qcc_Text, uint32_t n_Count) {
  qu_Dest[0] = 0;
  if (n_Count == 0) return 0;
  const unsigned char* qn_In = reinterpret_cast<const unsigned char*>(qcc_Text);
  size_t n_Bytes = n_Count == kn_ZeroTerminated ? strlen(qcc_Text) : n_Count;
  const unsigned char* const qn_End = qn_In + n_Bytes;
  WCHAR* qu_Out = qu_Dest;
  while (qn_In < qn_End) {
    // ASCII: sixteen bytes at a time while none is zero or above 0x7F.
    while (qn_End - qn_In >= 16 && *qn_In < 0x80) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(qn_In));
      int n_Mask = _mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
      if (n_Mask != 0) {
        // The ASCII bytes before the first other one, then that one the long way.
        int n_Plain = __builtin_ctz(static_cast<unsigned>(n_Mask));
        for (int i = 0; i < n_Plain; ++i) qu_Out[i] = qn_In[i];
        qu_Out += n_Plain;
        qn_In += n_Plain;
        break;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(qu_Out), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(qu_Out + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
      qu_Out += 16;
      qn_In += 16;
    }
    if (qn_In == qn_End) break;
    uint32_t b = *qn_In;
    if (b == 0) break;
    uint32_t e = kan_ExtraBytes[b];
    ++qn_In;
    uint32_t v = b;
    if (e == 0) {
      *qu_Out++ = static_cast<WCHAR>(v);
      continue;
    }
    // Each further byte must be there: a sequence cut short by the end or a zero byte
    // gives nothing and ends the conversion.
    if (static_cast<size_t>(qn_End - qn_In) < e) {
      qn_In = qn_End;
      break;
    }
    bool b_Short = false;
    for (uint32_t k = 0; k < e; ++k) {
      uint32_t n_Next = qn_In[k];
      if (n_Next == 0) {
        b_Short = true;
        break;
      }
      v = (v << 6) + n_Next;
    }
    if (b_Short) break;
    qn_In += e;
    *qu_Out++ = static_cast<WCHAR>(v - kan_Offsets[e]);
  }
  return static_cast<uint32_t>(qu_Out - qu_Dest);
}
