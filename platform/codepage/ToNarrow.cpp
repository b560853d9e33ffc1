#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <bitset>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "ConverterKinds.h"
#include "Converters.h"
#include "codepage/AsciiPath.h"
#include "Guard.h"
#include "PerThread.h"
#include "Platform.h"
#include "TextKernels.h"
#include "ThreadCodePage.h"

namespace {

using codepage::Converter;

// Pages whose conversion takes no flags (the UTF pages and the stateful ones); 54936 and
// 65001 take the flag that asks for invalid input to fail.
bool TakesNoFlags(UINT cp) {
  return cp == 65000 || cp == 65001 || cp == 54936 || cp == 52936 || (cp >= 50220 && cp <= 50229) ||
         (cp >= 57002 && cp <= 57011);
}
bool TakesInvalidCharsFlag(UINT cp) { return cp == 65001 || cp == 54936; }

UINT ParseAcp() {
  const char* setting = std::getenv("PLATFORM_ACP");
  if (!setting || !*setting) return CP_UTF8;
  char* end = nullptr;
  unsigned long value = std::strtoul(setting, &end, 10);
  // UTF-7 cannot be an ANSI code page; anything unreadable keeps the UTF-8 default.
  if (*end != 0 || value <= CP_THREAD_ACP || value > 0xFFFF || value == CP_UTF7) return CP_UTF8;
  UINT cp = static_cast<UINT>(value);
  return codepage::IsConvertible(cp) ? cp : CP_UTF8;
}

struct LocalePages {
  const char* language;
  const char* region;  // null: every region of the language
  UINT oem;
  UINT mac;
};

// OEM and Macintosh code pages by language of the system locale; the first row that
// matches wins, so a region row stands before its language's general row.
constexpr LocalePages kLocalePages[] = {
    {"en", "US", 437, 10000}, {"en", nullptr, 850, 10000}, {"fr", "CA", 863, 10000}, {"fr", nullptr, 850, 10000},
    {"de", nullptr, 850, 10000}, {"it", nullptr, 850, 10000}, {"es", nullptr, 850, 10000},
    {"pt", "PT", 860, 10000},   {"pt", nullptr, 850, 10000}, {"nl", nullptr, 850, 10000},
    {"da", nullptr, 850, 10000}, {"nb", nullptr, 850, 10000}, {"sv", nullptr, 850, 10000},
    {"fi", nullptr, 850, 10000}, {"is", nullptr, 861, 10079}, {"ru", nullptr, 866, 10007},
    {"uk", nullptr, 866, 10017}, {"be", nullptr, 866, 10007}, {"bg", nullptr, 866, 10007},
    {"pl", nullptr, 852, 10029}, {"cs", nullptr, 852, 10029}, {"sk", nullptr, 852, 10029},
    {"hu", nullptr, 852, 10029}, {"sl", nullptr, 852, 10029}, {"hr", nullptr, 852, 10029},
    {"ro", nullptr, 852, 10029}, {"el", nullptr, 737, 10006}, {"tr", nullptr, 857, 10081},
    {"he", nullptr, 862, 10000}, {"ar", nullptr, 720, 10000}, {"lt", nullptr, 775, 10029},
    {"lv", nullptr, 775, 10029}, {"et", nullptr, 775, 10029}, {"th", nullptr, 874, 10000},
    {"ja", nullptr, 932, 10000}, {"zh", "TW", 950, 10000},   {"zh", "HK", 950, 10000},
    {"zh", nullptr, 936, 10000}, {"ko", nullptr, 949, 10000}, {"vi", nullptr, 1258, 10000},
};

const LocalePages& SystemLocalePages() {
  static const LocalePages* pages = [] {
    char language[16] = {0};
    char region[16] = {0};
    UErrorCode err = U_ZERO_ERROR;
    uloc_getLanguage(uloc_getDefault(), language, sizeof language - 1, &err);
    err = U_ZERO_ERROR;
    uloc_getCountry(uloc_getDefault(), region, sizeof region - 1, &err);
    for (const LocalePages& row : kLocalePages) {
      if (std::strcmp(row.language, language) != 0) continue;
      if (row.region && std::strcmp(row.region, region) != 0) continue;
      return &row;
    }
    return &kLocalePages[0];
  }();
  return *pages;
}

UINT MacCodePage() {
  // With the UTF-8 default every narrow path is UTF-8, the OEM and Macintosh ones too, so
  // that no text of the system locale is lost on them.
  if (GetACP() == CP_UTF8) return CP_UTF8;
  return SystemLocalePages().mac;
}

// Without the national-language services the thread has no locale of its own: the system's page.
UINT ThreadAnsiCodePage() {
  const UINT cp = support::ThreadAnsiPage();
  return cp == 0 ? GetACP() : cp;
}

UINT ResolvePage(UINT cp) {
  switch (cp) {
    case CP_ACP:
      return GetACP();
    case CP_OEMCP:
      return GetOEMCP();
    case CP_MACCP:
      return MacCodePage();
    case CP_THREAD_ACP:
      return ThreadAnsiCodePage();
    default:
      return cp;
  }
}

// The glyphs that the IBM PC pages show for their control bytes 01..1F and 7F.
constexpr char16_t kControlGlyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

bool Normalize(const UNormalizer2* form, std::u16string& text) {
  UErrorCode err = U_ZERO_ERROR;
  const UChar* source = reinterpret_cast<const UChar*>(text.data());
  int32_t n = unorm2_normalize(form, source, static_cast<int32_t>(text.size()), nullptr, 0, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return false;
  std::u16string result(n, u'\0');
  err = U_ZERO_ERROR;
  unorm2_normalize(form, source, static_cast<int32_t>(text.size()), reinterpret_cast<UChar*>(result.data()), n,
                   &err);
  if (U_FAILURE(err)) return false;
  text.swap(result);
  return true;
}

void AppendCodePoint(std::u16string& text, UChar32 c) {
  if (c > 0xFFFF) {
    text.push_back(static_cast<char16_t>(U16_LEAD(c)));
    text.push_back(static_cast<char16_t>(U16_TRAIL(c)));
  } else {
    text.push_back(static_cast<char16_t>(c));
  }
}

// WC_COMPOSITECHECK: a base and the marks after it are composed where the page has the
// composed character. A mark that stays apart and that the page cannot show is dropped
// (WC_DISCARDNS), turns its base into the default character (WC_DEFAULTCHAR), or goes on
// alone and becomes the default character itself (WC_SEPCHARS, the default).
bool ApplyCompositeCheck(Converter* cnv, DWORD flags, std::u16string& text, const char16_t defaultMark) {
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
  if (U_FAILURE(err)) return false;
  std::u16string result;
  result.reserve(text.size());
  UChar32 base = U_SENTINEL;
  std::u16string apart;  // marks after the base that stay apart, in order
  uint8_t lastApartClass = 0;
  auto flush = [&] {
    if (base != U_SENTINEL) AppendCodePoint(result, base);
    result += apart;
    base = U_SENTINEL;
    apart.clear();
    lastApartClass = 0;
  };
  size_t i = 0;
  while (i < text.size()) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    uint8_t cc = u_getCombiningClass(c);
    if (cc == 0 && u_charType(c) != U_NON_SPACING_MARK) {
      flush();
      base = c;
      continue;
    }
    // A mark apart blocks a later one of the same or a higher class from the base.
    if (base != U_SENTINEL && (apart.empty() || lastApartClass < cc)) {
      UChar32 composed = unorm2_composePair(nfc, base, c);
      if (composed >= 0 && cnv->Represents(static_cast<char32_t>(composed))) {
        base = composed;
        continue;
      }
    }
    if (cnv->Represents(static_cast<char32_t>(c)) || !(flags & (WC_DISCARDNS | WC_DEFAULTCHAR))) {
      AppendCodePoint(apart, c);
      lastApartClass = cc;
    } else if (flags & WC_DEFAULTCHAR) {
      base = defaultMark;
    }
  }
  flush();
  text.swap(result);
  return true;
}

// The thread's conversion buffers, kept from call to call so that their blocks are reused.
struct Buffers {
  std::u16string wide;
  std::string narrow;
};
constinit thread_local support::PerThread<Buffers> t_Buffers;

INT Fail(DWORD code) {
  SetLastError(code);
  return 0;
}

// A buffer too short takes the whole characters that fit, and the call fails.
INT ShortOfWideRoom(const char16_t* wide, LPWSTR out, INT room) {
  size_t fits = static_cast<size_t>(room);
  if (U16_IS_LEAD(wide[fits - 1]) && U16_IS_TRAIL(wide[fits])) --fits;
  std::memcpy(out, wide, fits * sizeof(WCHAR));
  return Fail(ERROR_INSUFFICIENT_BUFFER);
}

// The length of the page character that starts at bytes[i]; the stateful pages and UTF-7
// are read byte by byte.
size_t NarrowCharacterLength(UINT cp, const std::bitset<256>& lead, const std::string& bytes, size_t i) {
  const unsigned char byte = static_cast<unsigned char>(bytes[i]);
  if (byte < 0x80) return 1;
  if (cp == CP_UTF8) return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
  if (cp == 54936)
    return i + 1 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '9' ? 4 : byte == 0x80 || byte == 0xFF ? 1 : 2;
  if (cp == 20932 || cp == 51932) return byte == 0x8F ? 3 : 2;
  if (cp == 51936 || cp == 51949) return 2;
  return lead[byte] ? 2 : 1;
}

INT ShortOfNarrowRoom(UINT cp, const std::string& narrow, LPSTR out, INT room) {
  const std::bitset<256> lead = codepage::LeadBytes(cp);
  size_t fits = 0;
  while (fits < narrow.size()) {
    const size_t n = NarrowCharacterLength(cp, lead, narrow, fits);
    if (fits + n > static_cast<size_t>(room)) break;
    fits += n;
  }
  std::memcpy(out, narrow.data(), fits);
  return Fail(ERROR_INSUFFICIENT_BUFFER);
}

// Pages whose converters give every byte below 0x80 as the same code unit and back: text
// of such bytes alone is copied without the converter, as the converter would give it.
bool AsciiTransparent(UINT cp) {
  return cp == CP_UTF8 || cp == 20127 || cp == 874 || (cp >= 1250 && cp <= 1258) || (cp >= 28591 && cp <= 28605);
}

template <class Unit>
bool AllAscii(const Unit* text, size_t length) {
  return kernels::AsciiPrefix(text, length) == length;
}

// The page for a conversion without flags that takes the ASCII path of ToWide and ToNarrow
// below, or 0: one that keeps ASCII as it is and that the thread can convert.
UINT AsciiKeepingPage(UINT codePage) {
  const UINT cp = ResolvePage(codePage);
  if (!AsciiTransparent(cp)) return 0;
  return support::GuardValue<UINT>(0, [&]() -> UINT { return codepage::ThreadConverter(cp) ? cp : 0; });
}

}  // namespace

namespace codepage {

bool KeepsAscii(UINT codePage) { return AsciiKeepingPage(codePage) != 0; }

bool WidenAsciiRun(const char* text, size_t length, char16_t* out) {
  if (length > 0x7FFFFFFF || !AllAscii(text, length)) return false;
  kernels::WidenAscii(text, length, out);
  return true;
}

bool NarrowAsciiRun(const char16_t* text, size_t length, char* out) {
  if (length > 0x7FFFFFFF || !AllAscii(text, length)) return false;
  if (out) kernels::NarrowAscii(text, length, out);
  return true;
}

bool WidenIfAscii(UINT codePage, const char* text, size_t length, char16_t* out) {
  if (length > 0x7FFFFFFF || !AllAscii(text, length) || !AsciiKeepingPage(codePage)) return false;
  kernels::WidenAscii(text, length, out);
  return true;
}

bool NarrowIfAscii(UINT codePage, const char16_t* text, size_t length, char* out) {
  if (length > 0x7FFFFFFF || !AllAscii(text, length) || !AsciiKeepingPage(codePage)) return false;
  if (out) kernels::NarrowAscii(text, length, out);
  return true;
}

}  // namespace codepage

extern "C" {

UINT WINAPI GetACP(void) {
  // Without memory to check the setting, the default answers until it can be checked.
  return support::Guard(
      [] {
        static const UINT acp = ParseAcp();
        return acp;
      },
      [](bool) -> UINT { return CP_UTF8; });
}

UINT WINAPI GetOEMCP(void) {
  if (GetACP() == CP_UTF8) return CP_UTF8;
  return SystemLocalePages().oem;
}

BOOL WINAPI IsValidCodePage(UINT codePage) {
  // 0 to 3 name the system's pages; they are no code pages of their own.
  if (codePage <= CP_THREAD_ACP) return FALSE;
  return support::Guard([&]() -> BOOL { return codepage::IsConvertible(codePage) ? TRUE : FALSE; },
                        [](bool) -> BOOL { return FALSE; });
}

}  // extern "C"

namespace {

INT ToWide(UINT codePage, DWORD flags, LPCSTR multiByteStr, INT multiByteCount, LPWSTR wideCharStr,
           INT wideCharCount) {
  if (!multiByteStr || multiByteCount == 0 || wideCharCount < 0 ||
      (!wideCharStr && wideCharCount != 0) ||
      (wideCharStr && static_cast<const void*>(wideCharStr) == static_cast<const void*>(multiByteStr)))
    return Fail(ERROR_INVALID_PARAMETER);
  const bool symbolic = codePage <= CP_THREAD_ACP;
  UINT cp = ResolvePage(codePage);
  Converter* cnv = codepage::ThreadConverter(cp);
  if (!cnv) return Fail(ERROR_INVALID_PARAMETER);

  constexpr DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  if ((flags & ~known) || ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE))) return Fail(ERROR_INVALID_FLAGS);
  if (TakesNoFlags(cp)) {
    DWORD allowed = TakesInvalidCharsFlag(cp) ? MB_ERR_INVALID_CHARS : 0;
    // A caller that names the system page by 0 to 3 does not know it is a UTF page: its
    // composition and glyph flags have nothing to do there and are let through.
    if (symbolic) flags &= ~(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS);
    if (flags & ~allowed) return Fail(ERROR_INVALID_FLAGS);
  }

  // Any negative count means a terminated text.
  size_t length = multiByteCount < 0 ? std::strlen(multiByteStr) + 1 : static_cast<size_t>(multiByteCount);
  // Control glyphs and decomposition change nothing below 0x80 but the control bytes.
  if (AsciiTransparent(cp) && !((flags & MB_USEGLYPHCHARS) && codepage::HasControlGlyphs(cp)) &&
      length <= 0x7FFFFFFF && AllAscii(multiByteStr, length)) {
    const INT needed = static_cast<INT>(length);
    if (wideCharCount == 0) return needed;
    if (needed > wideCharCount) {
      kernels::WidenAscii(multiByteStr, static_cast<size_t>(wideCharCount), reinterpret_cast<char16_t*>(wideCharStr));
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    kernels::WidenAscii(multiByteStr, length, reinterpret_cast<char16_t*>(wideCharStr));
    return needed;
  }
  const bool glyphs = (flags & MB_USEGLYPHCHARS) && codepage::HasControlGlyphs(cp);
  // With room for a unit a byte (no page gives more), the page's own tables write straight
  // into the caller's buffer; a text they do not cover goes to the converter below.
  size_t direct = 0;
  if (wideCharStr && static_cast<size_t>(wideCharCount) >= length && !(flags & (MB_ERR_INVALID_CHARS | MB_COMPOSITE)) &&
      cnv->DirectNarrowRoom() != 0 &&
      cnv->DirectToWide(multiByteStr, length, reinterpret_cast<char16_t*>(wideCharStr), &direct)) {
    if (glyphs) {
      for (size_t i = 0; i < direct; ++i) {
        char16_t u = wideCharStr[i];
        if (u >= 0x01 && u < 0x20)
          wideCharStr[i] = kControlGlyphs[u];
        else if (u == 0x7F)
          wideCharStr[i] = 0x2302;
      }
    }
    return static_cast<INT>(direct);
  }
  std::u16string& wide = t_Buffers.Get().wide;
  wide.clear();
  codepage::ToWideOptions options;
  options.strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  if (options.strict && cnv->HasUndefinedByte(multiByteStr, length)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (!cnv->ToWide(multiByteStr, length, options, wide)) return Fail(ERROR_NO_UNICODE_TRANSLATION);

  if (glyphs) {
    for (char16_t& u : wide) {
      if (u >= 0x01 && u < 0x20)
        u = kControlGlyphs[u];
      else if (u == 0x7F)
        u = 0x2302;
    }
  }
  if (flags & MB_COMPOSITE) {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
    if (U_FAILURE(err) || !Normalize(nfd, wide)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }

  if (wide.size() > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
  INT needed = static_cast<INT>(wide.size());
  if (wideCharCount == 0) return needed;
  if (needed > wideCharCount) return ShortOfWideRoom(wide.data(), wideCharStr, wideCharCount);
  std::memcpy(wideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
  return needed;
}

// The flags of a conversion to page cp, checked and, for a page named by 0 to 3, cut to what
// the page takes; the UTF pages lose the default character. 0, or the error to fail with.
DWORD CheckNarrowFlags(UINT cp, bool symbolic, DWORD& flags, LPCSTR& defaultChar, LPBOOL usedDefaultChar) {
  constexpr DWORD known =
      WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS | WC_NO_BEST_FIT_CHARS;
  constexpr DWORD compositeModes = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR;
  DWORD modes = flags & compositeModes;
  if ((flags & ~known) || (modes & (modes - 1)) || (modes && !(flags & WC_COMPOSITECHECK))) return ERROR_INVALID_FLAGS;
  if (TakesNoFlags(cp)) {
    if (symbolic) flags &= ~(known & ~WC_ERR_INVALID_CHARS);
    DWORD allowed = TakesInvalidCharsFlag(cp) ? WC_ERR_INVALID_CHARS : 0;
    if (flags & ~allowed) return ERROR_INVALID_FLAGS;
  } else if (flags & WC_ERR_INVALID_CHARS) {
    return ERROR_INVALID_FLAGS;
  }
  if (cp == CP_UTF7 || cp == CP_UTF8) {
    // The UTF pages have no default character. Named by 0 to 3, the request is the legacy
    // one and the arguments are ignored instead.
    if ((defaultChar || usedDefaultChar) && !symbolic) return ERROR_INVALID_PARAMETER;
    defaultChar = nullptr;
  }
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
  return ApplyCompositeCheck(cnv, flags, composed, mark);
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

INT ToNarrow(UINT codePage, DWORD flags, LPCWSTR wideCharStr, INT wideCharCount, LPSTR multiByteStr,
             INT multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!wideCharStr || wideCharCount == 0 || multiByteCount < 0 ||
      (!multiByteStr && multiByteCount != 0) ||
      (multiByteStr && static_cast<const void*>(wideCharStr) == static_cast<const void*>(multiByteStr)))
    return Fail(ERROR_INVALID_PARAMETER);
  const bool symbolic = codePage <= CP_THREAD_ACP;
  UINT cp = ResolvePage(codePage);
  Converter* cnv = codepage::ThreadConverter(cp);
  if (!cnv) return Fail(ERROR_INVALID_PARAMETER);
  if (DWORD error = CheckNarrowFlags(cp, symbolic, flags, defaultChar, usedDefaultChar)) return Fail(error);

  size_t length = wideCharCount < 0 ? std::char_traits<char16_t>::length(wideCharStr) + 1
                                    : static_cast<size_t>(wideCharCount);
  if (AsciiTransparent(cp) && length <= 0x7FFFFFFF && AllAscii(wideCharStr, length))
    return NarrowAsciiText(wideCharStr, length, multiByteStr, multiByteCount, usedDefaultChar);
  const char16_t* text = wideCharStr;
  Buffers& buffers = t_Buffers.Get();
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

INT WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByteStr, INT multiByteCount,
                               LPWSTR wideCharStr, INT wideCharCount) {
  return support::GuardLastError<INT>(
      0, [&] { return ToWide(codePage, flags, multiByteStr, multiByteCount, wideCharStr, wideCharCount); });
}

INT WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideCharStr, INT wideCharCount,
                               LPSTR multiByteStr, INT multiByteCount, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar) {
  return support::GuardLastError<INT>(0, [&] {
    return ToNarrow(codePage, flags, wideCharStr, wideCharCount, multiByteStr, multiByteCount, defaultChar,
                    usedDefaultChar);
  });
}

}  // extern "C"
