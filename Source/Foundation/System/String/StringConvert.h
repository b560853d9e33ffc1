#pragma once

#include <stddef.h>
#include <stdint.h>

#include "Buffer.h"
#include "Export.h"
#include "Platform.h"

// Conversion between narrow text tagged with a Windows code page and UTF-16, the only place
// that interprets a code page. 65000 and 65001 go to the library's own UTF-7 and UTF-8
// codecs, a page the registry knows as valid to the platform, anything else to the platform
// as the system ANSI code page (0). Stateless; every member is static.
//
// Room: no conversion writes past the room its caller provides. The caller-storage forms
// get count + 1 units (to UTF-16) or 2 x count bytes (from UTF-16) as their callers give
// them, and the codecs are bounded by that room: an encoding that does not fit stops at the
// last whole character that leaves room for closing a UTF-7 run and the zero byte, and is
// reported. The into-string forms reserve what the codec can need (3 bytes a unit, plus 2
// for UTF-7, plus the zero byte), so a whole text always fits there. Inside the room, the
// bytes after an encoder's terminator are not kept.
class CT_StringConvert {
 public:
  FOUNDATION_EXPORT CT_StringConvert& operator=(const CT_StringConvert& co_Other);

  static uint32_t sn_ToUnicode(WCHAR* qu_Dest, const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage);
  static uint32_t sn_ToUnicode(CT_Buffer* pco_Text, const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage);
  static uint32_t sn_FromUnicode(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_CodePage,
                                 const char* qcc_Default, BOOL* pb_UsedDefault);
  static uint32_t sn_FromUnicode(CT_Buffer* pco_Text, const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_CodePage,
                                 const char* qcc_Default, BOOL* pb_UsedDefault);
  // As the one above, for a caller that fits the block to the text afterwards: a long text
  // may be measured first and its block made that size.
  static uint32_t sn_FromUnicodeToFit(CT_Buffer* pco_Text, const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_CodePage,
                                      const char* qcc_Default, BOOL* pb_UsedDefault);
  static WCHAR su_ToUnicode(char c_Char, uint32_t n_CodePage);
  static char sc_FromUnicode(WCHAR u_Char, uint32_t n_CodePage);

  // The codecs. A count of -1 runs to the zero terminator, which is not counted. The
  // decoders write at most one unit a byte (UTF-7 then a zero unit); the encoders without a
  // room argument trust the destination to hold 3 bytes a unit (plus 2 for UTF-7) and the
  // zero byte after them; with one they never write more than n_Room bytes, zero included.
  static uint32_t sn_Utf7ToUnicode(WCHAR* qu_Dest, const char* qcc_Text, uint32_t n_Count);
  static uint32_t sn_UnicodeToUtf7(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count);
  static uint32_t sn_UnicodeToUtf7(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count, size_t n_Room);
  static uint32_t sn_Utf8ToUnicode(WCHAR* qu_Dest, const char* qcc_Text, uint32_t n_Count);
  static uint32_t sn_UnicodeToUtf8(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count);
  static uint32_t sn_UnicodeToUtf8(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count, size_t n_Room);
  static void sv_InitUtf7Tables();

  static constexpr uint32_t kn_ZeroTerminated = 0xFFFFFFFFu;
  // The failure sites' file text; the error manager keeps the pointer.
  static constexpr const char* qccz_File = "s:\\32\\Source\\Foundation\\System\\String\\StringConvert";
  static constexpr int32_t kn_LineFromUnicode = 198;
  static constexpr int32_t kn_LineUtf7 = 424;
  static constexpr int32_t kn_LineUtf8 = 569;

  // UTF-7 tables, built once at start-up (defined with the module's static objects):
  // 1 for a character that must be base64-encoded, and each base64 digit's value or -1.
  static uint8_t san_Utf7Shift[128];
  static int16_t san_Base64Value[128];

 private:
  // n_Page: the page sn_Route gave for n_CodePage, or kn_NotRouted to ask it here.
  static constexpr uint32_t kn_NotRouted = 0xFFFFFFFFu;
  static uint32_t sn_FromUnicodeRoom(char* qc_Dest, const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_CodePage,
                                     const char* qcc_Default, BOOL* pb_UsedDefault, size_t n_Room,
                                     uint32_t n_Page = kn_NotRouted);
  static uint32_t sn_Route(uint32_t n_CodePage);
  static uint32_t sn_FromUnicodeBlock(CT_Buffer* pco_Text, const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_CodePage,
                                      const char* qcc_Default, BOOL* pb_UsedDefault, bool b_Fit);
};
