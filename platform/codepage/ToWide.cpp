// MultiByteToWideChar: the arguments and flags, text below 0x80, the page's own tables straight
// into the caller's buffer, and the converter with the glyph and composite flags.
#include <unicode/utf16.h>

#include <cstring>

#include "Composition.h"
#include "Conversion.h"
#include "Converters.h"
#include "Guard.h"
#include "Platform.h"

namespace {

using codepage::Converter;
using codepage::Fail;

// The glyphs that the IBM PC pages show for their control bytes 01..1F and 7F.
constexpr char16_t kControlGlyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

void ShowControlGlyphs(char16_t* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const char16_t u = text[i];
    if (u >= 0x01 && u < 0x20)
      text[i] = kControlGlyphs[u];
    else if (u == 0x7F)
      text[i] = 0x2302;
  }
}

// The flags of a conversion from page cp, checked and, for a page named by 0 to 3, cut to what
// the page takes. 0, or the error to fail with.
DWORD CheckWideFlags(UINT cp, bool symbolic, DWORD& flags) {
  constexpr DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  if ((flags & ~known) || ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE))) return ERROR_INVALID_FLAGS;
  if (!codepage::TakesNoFlags(cp)) return 0;
  const DWORD allowed = codepage::TakesInvalidCharsFlag(cp) ? MB_ERR_INVALID_CHARS : 0;
  // A caller that names the system page by 0 to 3 does not know it is a UTF page: its
  // composition and glyph flags have nothing to do there and are let through.
  if (symbolic) flags &= ~(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS);
  return (flags & ~allowed) ? ERROR_INVALID_FLAGS : 0;
}

// Text below 0x80, a unit a byte; control glyphs and decomposition change nothing there.
INT WidenAsciiText(const char* text, size_t length, LPWSTR out, INT count) {
  const INT needed = static_cast<INT>(length);
  if (count == 0) return needed;
  if (needed > count) {
    kernels::WidenAscii(text, static_cast<size_t>(count), reinterpret_cast<char16_t*>(out));
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  kernels::WidenAscii(text, length, reinterpret_cast<char16_t*>(out));
  return needed;
}

// A buffer too short takes the whole characters that fit, and the call fails.
INT ShortOfWideRoom(const char16_t* wide, LPWSTR out, INT room) {
  size_t fits = static_cast<size_t>(room);
  if (U16_IS_LEAD(wide[fits - 1]) && U16_IS_TRAIL(wide[fits])) --fits;
  std::memcpy(out, wide, fits * sizeof(WCHAR));
  return Fail(ERROR_INSUFFICIENT_BUFFER);
}

// The converter, into the thread's buffer, then into the caller's.
INT WidenByConverter(Converter* cnv, DWORD flags, bool glyphs, const char* text, size_t length, LPWSTR out, INT count) {
  std::u16string& wide = codepage::ThreadBuffers().wide;
  wide.clear();
  codepage::ToWideOptions options;
  options.strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  if (options.strict && cnv->HasUndefinedByte(text, length)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (!cnv->ToWide(text, length, options, wide)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (glyphs) ShowControlGlyphs(wide.data(), wide.size());
  if ((flags & MB_COMPOSITE) && !codepage::Decompose(wide)) return Fail(ERROR_NOT_ENOUGH_MEMORY);

  if (wide.size() > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
  const INT needed = static_cast<INT>(wide.size());
  if (count == 0) return needed;
  if (needed > count) return ShortOfWideRoom(wide.data(), out, count);
  std::memcpy(out, wide.data(), wide.size() * sizeof(WCHAR));
  return needed;
}

INT ToWide(UINT codePage, DWORD flags, LPCSTR multiByteStr, INT multiByteCount, LPWSTR wideCharStr, INT wideCharCount) {
  if (!multiByteStr || multiByteCount == 0 || wideCharCount < 0 || (!wideCharStr && wideCharCount != 0) ||
      (wideCharStr && static_cast<const void*>(wideCharStr) == static_cast<const void*>(multiByteStr)))
    return Fail(ERROR_INVALID_PARAMETER);
  const UINT cp = codepage::ResolvePage(codePage);
  Converter* cnv = codepage::ThreadConverter(cp);
  if (!cnv) return Fail(ERROR_INVALID_PARAMETER);
  if (DWORD error = CheckWideFlags(cp, codePage <= CP_THREAD_ACP, flags)) return Fail(error);

  // Any negative count means a terminated text.
  const size_t length = multiByteCount < 0 ? std::strlen(multiByteStr) + 1 : static_cast<size_t>(multiByteCount);
  const bool glyphs = (flags & MB_USEGLYPHCHARS) && codepage::HasControlGlyphs(cp);
  if (codepage::AsciiTransparent(cp) && !glyphs && length <= 0x7FFFFFFF && codepage::AllAscii(multiByteStr, length))
    return WidenAsciiText(multiByteStr, length, wideCharStr, wideCharCount);
  // With room for a unit a byte (no page gives more), the page's own tables write straight
  // into the caller's buffer; a text they do not cover goes to the converter.
  size_t direct = 0;
  if (wideCharStr && static_cast<size_t>(wideCharCount) >= length && !(flags & (MB_ERR_INVALID_CHARS | MB_COMPOSITE)) &&
      cnv->DirectNarrowRoom() != 0 &&
      cnv->DirectToWide(multiByteStr, length, reinterpret_cast<char16_t*>(wideCharStr), &direct)) {
    if (glyphs) ShowControlGlyphs(reinterpret_cast<char16_t*>(wideCharStr), direct);
    return static_cast<INT>(direct);
  }
  return WidenByConverter(cnv, flags, glyphs, multiByteStr, length, wideCharStr, wideCharCount);
}

}  // namespace

extern "C" {

INT WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByteStr, INT multiByteCount, LPWSTR wideCharStr,
                               INT wideCharCount) {
  return support::GuardLastError<INT>(
      0, [&] { return ToWide(codePage, flags, multiByteStr, multiByteCount, wideCharStr, wideCharCount); });
}

}  // extern "C"
