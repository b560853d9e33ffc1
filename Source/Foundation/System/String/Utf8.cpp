// The UTF-8 codec: the byte layout of RFC 2279 for values up to U+FFFF, one UTF-16 unit
// at a time (a surrogate pair becomes two three-byte sequences). The decoder takes any
// non-zero byte after a lead byte into the sequence, accepts overlong forms and keeps the
// low 16 bits of longer sequences.
#include <string.h>

#include "ErrorManager.h"
#include "StringConvert.h"
#include "TextKernels.h"

namespace {
// Extra bytes after each lead byte.
constexpr uint8_t kan_ExtraBytes[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};

// The marker bits that the accumulation adds for a sequence with that many extra bytes.
constexpr uint32_t kan_Offsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};

// Lead marks by sequence length 1 to 3.
constexpr uint8_t kan_LeadMarks[4] = {0x00, 0x00, 0xC0, 0xE0};

size_t n_Units(const WCHAR* qcu_Text, uint32_t n_Count) {
  if (n_Count != CT_StringConvert::kn_ZeroTerminated) return n_Count;
  size_t n = 0;
  while (qcu_Text[n]) ++n;
  return n;
}

// Eight units at a time while all of them are below 0x800 and none is zero (text in the
// scripts of two-byte characters, with its spaces and marks). Each block stores sixteen
// bytes, of which its own take 8 to 16; the rest is scratch inside the room, overwritten by
// what follows or left after the terminator. Stops while fewer than sixteen bytes of room
// are left. Returns the units taken; their bytes end at the returned output position.
size_t n_EncodeShortBlocks(const WCHAR* qcu_In, size_t n_Units, unsigned char*& qn_Out, const unsigned char* qn_End) {
  char* qc = reinterpret_cast<char*>(qn_Out);
  const size_t n_Room = static_cast<size_t>(qn_End - qn_Out);
  const size_t n_Taken = kernels::Utf8TwoByteBlocks<true>(qcu_In, n_Units / 8, qc, n_Room);
  qn_Out = reinterpret_cast<unsigned char*>(qc);
  return n_Taken;
}

// Without a bound the destination holds 3 bytes a unit; with one, a character is written
// only when it and the zero byte after it fit.
template <bool kb_Bounded>
uint32_t n_EncodeUtf8(char* qc_Dest, const WCHAR* qcu_Text, size_t n_Units, size_t n_Room) {
  unsigned char* qn_Out = reinterpret_cast<unsigned char*>(qc_Dest);
  // The last byte of the room is kept for the terminator.
  unsigned char* const qn_End = qn_Out + n_Room - 1;
  const WCHAR* qcu_In = qcu_Text;
  const WCHAR* const qcu_InEnd = qcu_Text + n_Units;
  bool b_Cut = false;
  while (qcu_In < qcu_InEnd) {
    uint32_t u = *qcu_In;
    if (u < 0x80) {
      if (u == 0) break;
      // A run of ASCII goes sixteen at a time; a lone one (a space between words) not.
      if (qcu_InEnd - qcu_In >= 16 && qcu_In[1] < 0x80 && (!kb_Bounded || qn_End - qn_Out >= 16)) {
        size_t n_Most = static_cast<size_t>(qcu_InEnd - qcu_In);
        if (kb_Bounded && n_Most > static_cast<size_t>(qn_End - qn_Out)) n_Most = static_cast<size_t>(qn_End - qn_Out);
        // At least this unit.
        const size_t n_Plain = kernels::NarrowAsciiPrefix<true>(qcu_In, n_Most, reinterpret_cast<char*>(qn_Out));
        qcu_In += n_Plain;
        qn_Out += n_Plain;
        continue;
      }
      if (kb_Bounded && qn_Out == qn_End) {
        b_Cut = true;
        break;
      }
      *qn_Out++ = static_cast<unsigned char>(u);
      ++qcu_In;
    } else if (u < 0x800) {
      if (qcu_InEnd - qcu_In >= 8) {
        size_t n_Taken = n_EncodeShortBlocks(qcu_In, static_cast<size_t>(qcu_InEnd - qcu_In), qn_Out, qn_End);
        qcu_In += n_Taken;
        if (n_Taken) continue;
      }
      // A run of two-byte characters (a word of Cyrillic, Greek, Hebrew, Arabic).
      do {
        if (kb_Bounded && qn_End - qn_Out < 2) {
          b_Cut = true;
          break;
        }
        uint16_t n_Pair = static_cast<uint16_t>((kan_LeadMarks[2] | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8));
        memcpy(qn_Out, &n_Pair, 2);
        qn_Out += 2;
        ++qcu_In;
      } while (qcu_In < qcu_InEnd && (u = *qcu_In) - 0x80 < 0x780);
      if (b_Cut) break;
    } else {
      if (kb_Bounded && qn_End - qn_Out < 3) {
        b_Cut = true;
        break;
      }
      qn_Out[0] = static_cast<unsigned char>(kan_LeadMarks[3] | (u >> 12));
      qn_Out[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      qn_Out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      qn_Out += 3;
      ++qcu_In;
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

uint32_t n_EncodeUtf8(char* qc_Dest, const WCHAR* qcu_Text, size_t n_Units, size_t n_Room) {
  return n_Room >= 3 * n_Units + 1 ? n_EncodeUtf8<false>(qc_Dest, qcu_Text, n_Units, n_Room)
                                   : n_EncodeUtf8<true>(qc_Dest, qcu_Text, n_Units, n_Room);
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
  const int n_Level = kernels::CurrentLevel();
  while (qn_In < qn_End) {
    uint32_t b = *qn_In;
    if (b < 0x80) {
      if (b == 0) break;
      // A run of ASCII goes sixteen at a time; a lone one (a space between words) not.
      if (qn_End - qn_In >= 16 && qn_In[1] < 0x80) {
        const char* qcc_Run = reinterpret_cast<const char*>(qn_In);
        const size_t n_Plain =
            kernels::WidenAsciiPrefix<true>(qcc_Run, static_cast<size_t>(qn_End - qn_In), qu_Out, n_Level);
        qu_Out += n_Plain;
        qn_In += n_Plain;
        continue;
      }
      *qu_Out++ = static_cast<WCHAR>(b);
      ++qn_In;
      continue;
    }
    uint32_t e = kan_ExtraBytes[b];
    // Each further byte must be there: a sequence cut short by the end or a zero byte
    // gives nothing and ends the conversion.
    if (static_cast<size_t>(qn_End - qn_In) <= e) break;
    if (e == 1) {
      uint32_t b1 = qn_In[1];
      if (b1 == 0) break;
      *qu_Out++ = static_cast<WCHAR>((b << 6) + b1 - kan_Offsets[1]);
      qn_In += 2;
      continue;
    }
    if (e == 2) {
      uint32_t b1 = qn_In[1];
      uint32_t b2 = qn_In[2];
      if (b1 == 0 || b2 == 0) break;
      *qu_Out++ = static_cast<WCHAR>((b << 12) + (b1 << 6) + b2 - kan_Offsets[2]);
      qn_In += 3;
      continue;
    }
    // A byte 80..BF in lead position stands alone; longer sequences keep their low 16 bits.
    uint32_t v = b;
    bool b_Short = false;
    for (uint32_t k = 1; k <= e; ++k) {
      uint32_t n_Next = qn_In[k];
      if (n_Next == 0) {
        b_Short = true;
        break;
      }
      v = (v << 6) + n_Next;
    }
    if (b_Short) break;
    qn_In += e + 1;
    *qu_Out++ = static_cast<WCHAR>(v - kan_Offsets[e]);
  }
  return static_cast<uint32_t>(qu_Out - qu_Dest);
}
