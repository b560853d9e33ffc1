#include "StringConvert.h"

#include <string.h>

#include "CodePageRegistry.h"
#include "ErrorManager.h"
#include "TextKernels.h"

namespace {
constexpr uint32_t kn_Utf7 = 65000;
constexpr uint32_t kn_Utf8 = 65001;
// From this many units (a block of 128 KiB or more) a text for a platform page is measured
// before its block is made.
constexpr uint32_t kn_MeasureFirst = 32768;

size_t n_WideLength(const WCHAR* qcu_Text) {
  size_t n = 0;
  while (qcu_Text[n]) ++n;
  return n;
}

// The bytes the UTF-8 encoder writes for the units before the first zero: one below 0x80,
// two below 0x800, three from there (each surrogate on its own).
size_t n_Utf8Length(const WCHAR* qcu_Text, size_t n_Units) {
  size_t i = 0;
  size_t n_Bytes = kernels::Utf8ExtraBytes<kernels::Stop::kZero>(qcu_Text, n_Units, &i) + i;
  for (; i < n_Units; ++i) {
    const uint32_t u = qcu_Text[i];
    if (u == 0) break;
    n_Bytes += 1 + (u >= 0x80) + (u >= 0x800);
  }
  return n_Bytes;
}

// Pages that give every unit below 0x80 as the same byte, flags 0 and no default asked
// for: the UTF-8 codec's page and the platform's ASCII-based single-byte pages. The
// system page (CP_ACP) counts when it is one of them.
bool b_AsciiIdentity(uint32_t n_Page) {
  if (n_Page == CP_ACP) n_Page = GetACP();
  return n_Page == kn_Utf8 || (n_Page >= 1250 && n_Page <= 1258) || n_Page == 20127 || n_Page == 28591;
}

// True when every unit of the text lies in 1 .. 0x7F: a zero unit is left to the codecs,
// some of which end the text there.
bool b_AllAscii(const WCHAR* qcu_Text, uint32_t n_Count) {
  return kernels::AsciiPrefix<true>(qcu_Text, n_Count) == n_Count;
}

// The units of an ASCII text as bytes.
void v_NarrowAscii(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count) {
  kernels::NarrowAscii(qcu_Text, n_Count, qc_Dest);
}

// Makes the string's block private and at least n_Size bytes large, content discarded when
// it has to grow. False when the heap could not supply it; the buffer is then as it was.
bool b_PrepareBlock(CT_Buffer* pco_Text, uint64_t n8_Size) {
  if (n8_Size > 0xFFFFFFF0u) return false;
  uint32_t n_Size = static_cast<uint32_t>(n8_Size);
  if (pco_Text->n_GetUseCount() > 1) pco_Text->v_Detach();
  if (pco_Text->qcv_Get() == nullptr || pco_Text->n_GetMaximumSize() < n_Size) pco_Text->v_SetSize(n_Size, 0);
  return pco_Text->qcv_Get() != nullptr && pco_Text->n_GetMaximumSize() >= n_Size && pco_Text->n_GetUseCount() == 1;
}
}  // namespace

CT_StringConvert& CT_StringConvert::operator=(const CT_StringConvert&) { return *this; }

// The registry is asked about every code page, the UTF ones too, so that it learns each
// page ever converted; the UTF pages go to the codecs whatever it says.
uint32_t CT_StringConvert::sn_Route(uint32_t n_CodePage) {
  BOOL b_Valid = CT_CodePageRegistry::sb_IsValidCodePage(n_CodePage);
  if (n_CodePage == kn_Utf7 || n_CodePage == kn_Utf8) return n_CodePage;
  return b_Valid ? n_CodePage : CP_ACP;
}

uint32_t CT_StringConvert::sn_ToUnicode(WCHAR* qu_Dest, const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage) {
  qu_Dest[0] = 0;
  if (n_Count == 0) return 0;
  if (n_Count == kn_ZeroTerminated) n_Count = static_cast<uint32_t>(strlen(qcc_Text)) + 1;
  uint32_t n_Page = sn_Route(n_CodePage);
  if (n_Page == kn_Utf7) return sn_Utf7ToUnicode(qu_Dest, qcc_Text, n_Count);
  if (n_Page == kn_Utf8) return sn_Utf8ToUnicode(qu_Dest, qcc_Text, n_Count);
  int32_t n = MultiByteToWideChar(n_Page, MB_PRECOMPOSED, qcc_Text, static_cast<INT>(n_Count), qu_Dest,
                                  static_cast<INT>(n_Count));
  // A lone terminator converted: the caller sees one character, so it must not be empty.
  if (n == 1 && qu_Dest[0] == 0) qu_Dest[0] = u'?';
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

uint32_t CT_StringConvert::sn_ToUnicode(CT_Buffer* pco_Text, const char* qcc_Text, uint32_t n_Count,
                                        uint32_t n_CodePage) {
  if (n_Count == kn_ZeroTerminated) n_Count = static_cast<uint32_t>(strlen(qcc_Text));
  if (!b_PrepareBlock(pco_Text, 2 * static_cast<uint64_t>(n_Count) + 2)) return 0;
  WCHAR* qu_Units = reinterpret_cast<WCHAR*>(pco_Text->qn_Data);
  uint32_t n = sn_ToUnicode(qu_Units, qcc_Text, n_Count, n_CodePage);
  qu_Units[n] = 0;
  pco_Text->v_SetUsedSize(2 * n + 2);
  return n;
}

uint32_t CT_StringConvert::sn_FromUnicodeRoom(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count,
                                              uint32_t n_CodePage, const char* qcc_Default, BOOL* pb_UsedDefault,
                                              size_t n_Room, uint32_t n_Page) {
  qc_Dest[0] = 0;
  if (n_Count == 0) return 0;
  if (n_Count == kn_ZeroTerminated) n_Count = static_cast<uint32_t>(n_WideLength(qcu_Text)) + 1;
  if (n_Page == kn_NotRouted) n_Page = sn_Route(n_CodePage);
  uint32_t n = 0;
  if (n_Page == kn_Utf7) {
    n = sn_UnicodeToUtf7(qc_Dest, qcu_Text, n_Count, n_Room);
  } else if (n_Page == kn_Utf8) {
    n = sn_UnicodeToUtf8(qc_Dest, qcu_Text, n_Count, n_Room);
  } else {
    uint64_t n8_Platform = n_Room;
    int32_t n_Result = WideCharToMultiByte(n_Page, 0, qcu_Text, static_cast<INT>(n_Count), qc_Dest,
                                           n8_Platform > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<INT>(n8_Platform),
                                           qcc_Default, pb_UsedDefault);
    n = n_Result > 0 ? static_cast<uint32_t>(n_Result) : 0;
  }
  if (n == 0) {
    qc_Dest[0] = 0;
    sv_ReportFailure(qccz_File, kn_LineFromUnicode);
  }
  return n;
}

uint32_t CT_StringConvert::sn_FromUnicode(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_CodePage,
                                          const char* qcc_Default, BOOL* pb_UsedDefault) {
  uint32_t n_Resolved = n_Count == kn_ZeroTerminated ? static_cast<uint32_t>(n_WideLength(qcu_Text)) + 1 : n_Count;
  return sn_FromUnicodeRoom(qc_Dest, qcu_Text, n_Resolved, n_CodePage, qcc_Default, pb_UsedDefault,
                            2 * static_cast<size_t>(n_Resolved));
}

uint32_t CT_StringConvert::sn_FromUnicode(CT_Buffer* pco_Text, const WCHAR* qcu_Text, uint32_t n_Count,
                                          uint32_t n_CodePage, const char* qcc_Default, BOOL* pb_UsedDefault) {
  return sn_FromUnicodeBlock(pco_Text, qcu_Text, n_Count, n_CodePage, qcc_Default, pb_UsedDefault, false);
}

uint32_t CT_StringConvert::sn_FromUnicodeToFit(CT_Buffer* pco_Text, const WCHAR* qcu_Text, uint32_t n_Count,
                                               uint32_t n_CodePage, const char* qcc_Default, BOOL* pb_UsedDefault) {
  return sn_FromUnicodeBlock(pco_Text, qcu_Text, n_Count, n_CodePage, qcc_Default, pb_UsedDefault, true);
}

uint32_t CT_StringConvert::sn_FromUnicodeBlock(CT_Buffer* pco_Text, const WCHAR* qcu_Text, uint32_t n_Count,
                                               uint32_t n_CodePage, const char* qcc_Default, BOOL* pb_UsedDefault,
                                               bool b_Fit) {
  if (n_Count == kn_ZeroTerminated) n_Count = static_cast<uint32_t>(n_WideLength(qcu_Text));
  // Room for the whole text and its terminator: the codecs need up to 3 bytes a unit, UTF-7
  // 2 more to close a run; a platform page up to 4 (code page 0 is UTF-8 by default, and
  // GB18030 writes 4 bytes for some single units).
  const uint64_t n8_Count = n_Count;
  uint64_t n8_Room = n_CodePage == kn_Utf7   ? 3 * n8_Count + 3
                     : n_CodePage == kn_Utf8 ? 3 * n8_Count + 1
                                             : 4 * n8_Count + 1;
  if (n8_Room < 2 * n8_Count + 2) n8_Room = 2 * n8_Count + 2;
  uint32_t n_Page = kn_NotRouted;
  // A short ASCII text for a page that keeps ASCII as it is: its length is its count, so
  // the block is made the size the string keeps and the units are copied as bytes, which is
  // what the codec or the platform would write.
  if (b_Fit && n_Count != 0 && n_Count < kn_MeasureFirst && !qcc_Default && !pb_UsedDefault &&
      b_AllAscii(qcu_Text, n_Count)) {
    n_Page = sn_Route(n_CodePage);
    if (b_AsciiIdentity(n_Page)) {
      if (!b_PrepareBlock(pco_Text, n8_Count + 1)) return 0;
      char* qc_Bytes = reinterpret_cast<char*>(pco_Text->qn_Data);
      v_NarrowAscii(qc_Bytes, qcu_Text, n_Count);
      qc_Bytes[n_Count] = 0;
      pco_Text->v_SetUsedSize(n_Count + 1);
      return n_Count;
    }
  }
  // A long text in UTF-8 is measured first, where that is cheap, so that the block is made
  // the size the string keeps: a block of the most the text could need, shrunk afterwards,
  // would be mapped afresh by the C heap each time.
  if (b_Fit && n_Count >= kn_MeasureFirst && n_CodePage == kn_Utf8) {
    const size_t n_Needed = n_Utf8Length(qcu_Text, n_Count);
    if (n_Needed > 0 && n_Needed + 1 < n8_Room) n8_Room = n_Needed + 1;
  }
#ifndef _WIN32
  // The system page when that is UTF-8 (four bytes of room a unit, where it gives one to
  // three): the platform measures it without converting.
  if (b_Fit && n_Count >= kn_MeasureFirst && n_CodePage != kn_Utf7 && n_CodePage != kn_Utf8) {
    n_Page = sn_Route(n_CodePage);
    if (n_Page == CP_ACP && GetACP() == kn_Utf8) {
      const int32_t n_Needed =
          WideCharToMultiByte(n_Page, 0, qcu_Text, static_cast<INT>(n_Count), nullptr, 0, qcc_Default, nullptr);
      if (n_Needed > 0 && static_cast<uint64_t>(n_Needed) + 1 < n8_Room) n8_Room = static_cast<uint64_t>(n_Needed) + 1;
    }
  }
#endif
  if (!b_PrepareBlock(pco_Text, n8_Room)) return 0;
  char* qc_Bytes = reinterpret_cast<char*>(pco_Text->qn_Data);
  uint32_t n = sn_FromUnicodeRoom(qc_Bytes, qcu_Text, n_Count, n_CodePage, qcc_Default, pb_UsedDefault,
                                  static_cast<size_t>(n8_Room), n_Page);
  qc_Bytes[n] = 0;
  pco_Text->v_SetUsedSize(n + 1);
  return n;
}

// When the platform converts nothing (the UTF pages refuse the precomposed flag, a lead
// byte alone has no character) or gives a zero for a character that is not one (20127
// reads 0x80 as its low seven bits), an ASCII value stands for itself and anything else
// for the replacement character, so that character access never invents a terminator.
WCHAR CT_StringConvert::su_ToUnicode(char c_Char, uint32_t n_CodePage) {
  uint32_t n_Page = CT_CodePageRegistry::sb_IsValidCodePage(n_CodePage) ? n_CodePage : CP_ACP;
  WCHAR u_Result = 0;
  if (MultiByteToWideChar(n_Page, MB_PRECOMPOSED, &c_Char, 1, &u_Result, 1) == 1 && (u_Result != 0 || c_Char == 0))
    return u_Result;
  unsigned char n_Byte = static_cast<unsigned char>(c_Char);
  return n_Byte < 0x80 ? static_cast<WCHAR>(n_Byte) : u'\uFFFD';
}

char CT_StringConvert::sc_FromUnicode(WCHAR u_Char, uint32_t n_CodePage) {
  uint32_t n_Page = CT_CodePageRegistry::sb_IsValidCodePage(n_CodePage) ? n_CodePage : CP_ACP;
  char c_Result = 0;
  if (WideCharToMultiByte(n_Page, 0, &u_Char, 1, &c_Result, 1, nullptr, nullptr) == 1 && (c_Result != 0 || u_Char == 0))
    return c_Result;
  return u_Char < 0x80 ? static_cast<char>(u_Char) : '?';
}
