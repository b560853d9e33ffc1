// WideCharToMultiByte by step: the arguments and flags, text below 0x80, the composite check,
// the page's own tables straight into the caller's buffer, and the converter.
#include <bitset>
#include <cstring>
#include <string>

#include "Composition.h"
#include "ConverterKinds.h"
#include "Conversion.h"
#include "Converters.h"
#include "Guard.h"
#include "Platform.h"

namespace {

using codepage::Converter;
using codepage::Fail;

// The length of the page character that starts at bytes[i]; the stateful pages and UTF-7
// are read byte by byte.
size_t NarrowCharacterLength(UINT cp, const std::bitset<256>& lead, const std::string& bytes, size_t i) {
  const unsigned char byte = static_cast<unsigned char>(bytes[i]);
  if (byte < 0x80) return 1;
  if (cp == CP_UTF8) return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
  if (cp == 54936)
    return i + 1 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '9' ? 4
           : byte == 0x80 || byte == 0xFF                                     ? 1
                                                                              : 2;
  if (cp == 20932 || cp == 51932) return byte == 0x8F ? 3 : 2;
  if (cp == 51936 || cp == 51949) return 2;
  return lead[byte] ? 2 : 1;
}

INT ShortOfNarrowRoom(UINT cp, const std::string& narrow, LPSTR out, INT room) {
  const std::bitset<256> lead = codepage::LeadBytes(cp);
  size_t fits = 0;
  // UTF-7 keeps whole units: a cut inside a base64 run would read as another character.
  if (cp == CP_UTF7) fits = codepage::Utf7Fit(narrow.data(), narrow.size(), static_cast<size_t>(room));
  while (cp != CP_UTF7 && fits < narrow.size()) {
    const size_t n = NarrowCharacterLength(cp, lead, narrow, fits);
    if (fits + n > static_cast<size_t>(room)) break;
    fits += n;
  }
  std::memcpy(out, narrow.data(), fits);
  return Fail(ERROR_INSUFFICIENT_BUFFER);
}

// The flags of a conversion to page cp, checked and, for a page named by 0 to 3, cut to what
// the page takes; the UTF pages lose the default character. 0, or the error to fail with.
DWORD CheckNarrowFlags(UINT cp, bool symbolic, DWORD& flags, LPCSTR& defaultChar, LPBOOL usedDefaultChar) {
  constexpr DWORD known =
      WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS | WC_NO_BEST_FIT_CHARS;
  constexpr DWORD compositeModes = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR;
  // The UTF pages have no default character. UTF-7 refuses one before it looks at the flags;
  // named by 0 to 3, the request is the legacy one and the arguments are ignored instead.
  const bool refusesDefault = (cp == CP_UTF7 || cp == CP_UTF8) && !symbolic && (defaultChar || usedDefaultChar);
  if (refusesDefault && cp == CP_UTF7) return ERROR_INVALID_PARAMETER;
  DWORD modes = flags & compositeModes;
  if ((flags & ~known) || (modes & (modes - 1)) || (modes && !(flags & WC_COMPOSITECHECK))) return ERROR_INVALID_FLAGS;
  if (codepage::TakesNoFlags(cp)) {
    if (symbolic) flags &= ~(known & ~WC_ERR_INVALID_CHARS);
    DWORD allowed = codepage::TakesInvalidCharsFlag(cp) ? WC_ERR_INVALID_CHARS : 0;
    if (flags & ~allowed) return ERROR_INVALID_FLAGS;
  } else if (flags & WC_ERR_INVALID_CHARS) {
    return ERROR_INVALID_FLAGS;
  }
  if (refusesDefault) return ERROR_INVALID_PARAMETER;
  if (cp == CP_UTF7 || cp == CP_UTF8) defaultChar = nullptr;
  return 0;
}

// Text below 0x80 has nothing to compose, nothing to default and nothing invalid.
INT NarrowAsciiText(const char16_t* text, size_t length, LPSTR out, INT count, LPBOOL usedDefaultChar) {
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  const INT needed = static_cast<INT>(length);
  if (count == 0) return needed;
  if (needed > count) {
    kernels::NarrowAscii(text, static_cast<size_t>(count), out);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  kernels::NarrowAscii(text, length, out);
  return needed;
}

// WC_COMPOSITECHECK: the text composed into `composed`, its marks with the default character
// decoded as the page gives it (or "?").
bool ComposeForNarrow(Converter* cnv, DWORD flags, LPCSTR defaultChar, const char16_t* text, size_t length,
                      std::u16string& composed) {
  composed.assign(text, length);
  char16_t mark = u'?';
  if (defaultChar) {
    std::u16string decoded;
    if (cnv->ToWide(defaultChar, cnv->CharacterLength(defaultChar), {}, decoded) && decoded.size() == 1)
      mark = decoded[0];
  }
  return codepage::ApplyCompositeCheck(cnv, flags, composed, mark);
}

codepage::ToNarrowOptions NarrowOptions(Converter* cnv, DWORD flags, LPCSTR defaultChar) {
  codepage::ToNarrowOptions options;
  options.strict = (flags & WC_ERR_INVALID_CHARS) != 0;
  options.bestFit = (flags & WC_NO_BEST_FIT_CHARS) == 0;
  if (defaultChar) {
    options.defaultChar = defaultChar;
    options.defaultLength = cnv->CharacterLength(defaultChar);
  }
  return options;
}

// The page's own tables, straight into the caller's buffer: where it has room for the most a
// unit can give, or after they measured the text (a size query, or a buffer short of that
// most), with the answers and their order of the converter. False: the converter answers
// (a text the tables do not cover, or a buffer too short, where the converter writes what fits).
bool NarrowDirect(Converter* cnv, const char16_t* text, size_t length, const codepage::ToNarrowOptions& options,
                  bool utf, LPSTR out, INT count, LPBOOL usedDefaultChar, INT* result) {
  const size_t room = cnv->DirectNarrowRoom();
  if (room == 0 || options.strict) return false;
  bool used = false;
  size_t direct = 0;
  if (out && length <= static_cast<size_t>(count) / room &&
      cnv->DirectToNarrow(text, length, options, out, &direct, &used)) {
    if (usedDefaultChar) *usedDefaultChar = (used && !utf) ? TRUE : FALSE;
    *result = static_cast<INT>(direct);
    return true;
  }
  if (!cnv->DirectNarrowLength(text, length, options, &direct, &used) ||
      (count != 0 && direct > static_cast<size_t>(count)))
    return false;
  if (usedDefaultChar) *usedDefaultChar = (used && !utf) ? TRUE : FALSE;
  if (direct > 0x7FFFFFFF) {
    *result = Fail(ERROR_INVALID_PARAMETER);
    return true;
  }
  if (count == 0) {
    *result = static_cast<INT>(direct);
    return true;
  }
  size_t written = 0;
  bool again = false;
  if (cnv->DirectToNarrow(text, length, options, out, &written, &again) && written == direct) {
    *result = static_cast<INT>(written);
    return true;
  }
  return false;
}

// The converter, into the thread's buffer, then into the caller's.
INT NarrowByConverter(Converter* cnv, UINT cp, const char16_t* text, size_t length,
                      const codepage::ToNarrowOptions& options, std::string& narrow, LPSTR out, INT count,
                      LPBOOL usedDefaultChar) {
  bool used = false;
  narrow.clear();
  if (!cnv->ToNarrow(text, length, options, narrow, &used)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (narrow.size() > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
  INT needed = static_cast<INT>(narrow.size());
  if (count != 0 && needed > count) {
    // A call that fails for want of room used no default character.
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    return ShortOfNarrowRoom(cp, narrow, out, count);
  }
  const bool utf = cp == CP_UTF7 || cp == CP_UTF8;
  if (usedDefaultChar) *usedDefaultChar = (used && !utf) ? TRUE : FALSE;
  if (count == 0) return needed;
  std::memcpy(out, narrow.data(), narrow.size());
  return needed;
}

INT ToNarrow(UINT codePage, DWORD flags, LPCWSTR wideCharStr, INT wideCharCount, LPSTR multiByteStr, INT multiByteCount,
             LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!wideCharStr || wideCharCount == 0 || multiByteCount < 0 || (!multiByteStr && multiByteCount != 0) ||
      (multiByteStr && static_cast<const void*>(wideCharStr) == static_cast<const void*>(multiByteStr)))
    return Fail(ERROR_INVALID_PARAMETER);
  const bool symbolic = codePage <= CP_THREAD_ACP;
  UINT cp = codepage::ResolvePage(codePage);
  Converter* cnv = codepage::ThreadConverter(cp);
  if (!cnv) return Fail(ERROR_INVALID_PARAMETER);
  if (DWORD error = CheckNarrowFlags(cp, symbolic, flags, defaultChar, usedDefaultChar)) return Fail(error);

  size_t length =
      wideCharCount < 0 ? std::char_traits<char16_t>::length(wideCharStr) + 1 : static_cast<size_t>(wideCharCount);
  if (codepage::AsciiTransparent(cp) && length <= 0x7FFFFFFF && codepage::AllAscii(wideCharStr, length))
    return NarrowAsciiText(wideCharStr, length, multiByteStr, multiByteCount, usedDefaultChar);
  const char16_t* text = wideCharStr;
  codepage::Buffers& buffers = codepage::ThreadBuffers();
  if (flags & WC_COMPOSITECHECK) {
    if (!ComposeForNarrow(cnv, flags, defaultChar, wideCharStr, length, buffers.wide))
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    text = buffers.wide.data();
    length = buffers.wide.size();
  }
  const codepage::ToNarrowOptions options = NarrowOptions(cnv, flags, defaultChar);
  INT result = 0;
  if (NarrowDirect(cnv, text, length, options, cp == CP_UTF7 || cp == CP_UTF8, multiByteStr, multiByteCount,
                   usedDefaultChar, &result))
    return result;
  return NarrowByConverter(cnv, cp, text, length, options, buffers.narrow, multiByteStr, multiByteCount,
                           usedDefaultChar);
}

}  // namespace

extern "C" {

INT WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideCharStr, INT wideCharCount, LPSTR multiByteStr,
                               INT multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  return support::GuardLastError<INT>(0, [&] {
    return ToNarrow(codePage, flags, wideCharStr, wideCharCount, multiByteStr, multiByteCount, defaultChar,
                    usedDefaultChar);
  });
}

}  // extern "C"
