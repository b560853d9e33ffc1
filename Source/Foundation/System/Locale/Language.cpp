/*
 * Answers questions about locales from the platform, from a constant table and from two
 * process-wide stores. Numeric queries pass a type check, then the validity check, then the
 * platform, whose decimal text is parsed here. Code pages take a path of their own: the thread's
 * recent answers, the shared cache, the platform and at last a fallback derived from the language.
 * The list of system locales is filled under its lock on the first validity check that needs it,
 * through a thread-local pointer that the enumeration callback reads.
 */
#include "Language.h"

#include <utility>

#include "Probe.h"
#include "RecentAnswers.h"

namespace {
constexpr DWORD kn_LocalesSupported = 2;
constexpr uint32_t kn_InfoAnsiCodePage = 0x1004;
constexpr uint32_t kn_NumberBufferSize = 64;
constexpr uint32_t kn_CodePageBufferSize = 8;

// The numeric locale information types, ascending.
constexpr uint32_t kan_NumericTypes[] = {0x0001, 0x0005, 0x0009, 0x000A, 0x000B, 0x000D, 0x0011, 0x0012,
                                         0x0019, 0x001A, 0x001B, 0x001C, 0x0021, 0x0022, 0x0023, 0x0024,
                                         0x0025, 0x0026, 0x0027, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056,
                                         0x0057, 0x1004, 0x1005, 0x1009, 0x100B, 0x100C, 0x100D, 0x1010};

// A type outside the list is refused before the platform is asked, since textual information would
// parse to a meaningless number.
bool b_IsNumericType(uint32_t n_Type) {
  for (uint32_t n : kan_NumericTypes)
    if (n == n_Type) return true;
  return false;
}

int n_HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The list the enumeration on this thread is filling; the platform's callback takes no
// context of its own.
thread_local CT_VoidArray* tpco_Filling = nullptr;

// Reads the identifier from hexadecimal text, four bits a digit, up to the first other character:
// "00000409" gives 0x409. Returning TRUE keeps the enumeration going.
BOOL CALLBACK b_AddSystemLocale(LPSTR qcz_Locale) {
  uint32_t n_Locale = 0;
  for (const char* q = qcz_Locale; q && n_HexDigit(*q) >= 0; ++q) n_Locale = (n_Locale << 4) | uint32_t(n_HexDigit(*q));
  if (tpco_Filling) tpco_Filling->v_Add(&n_Locale);
  return TRUE;
}
}  // namespace

// Rows must stay in ascending order of n_Id, because sn_GetLanguageIndex searches by halving. Row
// 0 doubles as its answer for unknown languages, and Hebrew must stay at kn_HebrewRow. Up to 0x2F
// the row number equals the identifier; after that the identifiers have gaps, so the identifier
// cannot serve as an index.
const CT_Language::st_Language CT_Language::saso_Languages[kn_Languages] = {
    {0x00, "NE", "Neutral", 0},    {0x01, "AR", "Arabic", 16},    {0x02, "BG", "Bulgarian", 0},
    {0x03, "CA", "Catalan", 0},    {0x04, "ZH", "Chinese", 4},    {0x05, "CS", "Czech", 0},
    {0x06, "DA", "Danish", 0},     {0x07, "DE", "German", 5},     {0x08, "EL", "Greek", 0},
    {0x09, "EN", "English", 11},   {0x0A, "ES", "Spanish", 20},   {0x0B, "FI", "Finnish", 0},
    {0x0C, "FR", "French", 5},     {0x0D, "IW", "Hebrew", 0},     {0x0E, "HU", "Hungarian", 0},
    {0x0F, "IS", "Icelandic", 0},  {0x10, "IT", "Italian", 2},    {0x11, "JA", "Japanese", 0},
    {0x12, "KO", "Korean", 2},     {0x13, "NL", "Dutch", 2},      {0x14, "NO", "Norwegian", 2},
    {0x15, "PL", "Polish", 0},     {0x16, "PT", "Portuguese", 2}, {0x17, "RM", "Rhaeto-Romance", 0},
    {0x18, "RO", "Romanian", 2},   {0x19, "RU", "Russian", 2},    {0x1A, "SH", "Serbo-Croatian", 2},
    {0x1B, "SK", "Slovak", 0},     {0x1C, "SQ", "Albanian", 0},   {0x1D, "SV", "Swedish", 2},
    {0x1E, "TH", "Thai", 0},       {0x1F, "TR", "Turkish", 0},    {0x20, "UR", "Urdu", 0},
    {0x21, "IN", "Indonesian", 0}, {0x22, "UK", "Ukrainian", 0},  {0x23, "BE", "Byelorussian", 0},
    {0x24, "SL", "Slovenian", 0},  {0x25, "ET", "Estonian", 0},   {0x26, "LV", "Latvian-Lettish", 0},
    {0x27, "LT", "Lithuanian", 0}, {0x28, "MI", "Maori", 0},      {0x29, "FA", "Persian", 0},
    {0x2A, "VI", "Vietnamese", 0}, {0x2B, "LO", "Laothian", 0},   {0x2C, "KA", "Kampuchean", 0},
    {0x2D, "EU", "Basque", 0},     {0x2E, "SO", "Sorbian", 0},    {0x2F, "MK", "Macedonian", 0},
    {0x31, "TS", "Tsonga", 0},     {0x34, "XH", "Xhosa", 0},      {0x35, "ZU", "Zulu", 0},
    {0x36, "AF", "Afrikaans", 0},  {0x38, "FO", "Faeroese", 0},   {0x3A, "MT", "Maltese", 0},
    {0x3C, "GA", "Gaelic", 3},
};

uint32_t CT_Language::sn_GetPrimaryLanguage(uint32_t n_Locale) { return n_Locale & 0x3FF; }

// The mask drops the bits above the language part, such as the sort order: 0x0C04 gives
// sublanguage 3 with primary language 4.
uint32_t CT_Language::sn_GetSubLanguage(uint32_t n_Locale) { return (n_Locale & 0xFFFF) >> 10; }

BOOL CT_Language::sb_IsValidLocale(uint32_t n_Locale) {
  if (sn_GetPlatformFamily() >= 7) return IsValidLocale(n_Locale, kn_LocalesSupported) != 0;
  st_LocaleList& so_List = sso_SystemLocales;
  std::lock_guard<std::mutex> co_Guard(so_List.co_Lock);
  // Filled on first use; an enumeration that delivered nothing is tried again next time.
  if (so_List.co_Locales.n_GetCount() == 0) {
    // The callback runs on this thread before the enumeration returns, so the pointer is needed
    // just for the call, and the lock held here covers the additions.
    tpco_Filling = &so_List.co_Locales;
    EnumSystemLocalesA(&b_AddSystemLocale, kn_LocalesSupported);
    tpco_Filling = nullptr;
  }
  // The whole identifier is compared, and indexes start at 1, so 0 means the locale is not in the
  // list.
  return so_List.co_Locales.n_Find(&n_Locale) != 0;
}

// With a size of 0 the platform returns the length it needs and writes nothing, so TRUE does not
// then mean that the buffer was filled.
BOOL CT_Language::sb_GetLocaleInfo(uint32_t n_Locale, uint32_t n_Type, char* qc_Buffer, uint32_t n_Size) {
  if (!sb_IsValidLocale(n_Locale)) return FALSE;
  return GetLocaleInfoA(n_Locale, n_Type, qc_Buffer, int(n_Size)) != 0;
}

// The text must not be null. Wrapping works modulo 2 to the power 32: "4294967297" gives 1.
int32_t CT_Language::sn_ParseDecimal(const char* qccz_Text) {
  const char* q = qccz_Text;
  while (*q == ' ' || (*q >= '\t' && *q <= '\r')) ++q;
  const bool b_Negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  // Unsigned arithmetic: an overlong number wraps instead of overflowing.
  uint32_t n_Value = 0;
  for (; *q >= '0' && *q <= '9'; ++q) n_Value = n_Value * 10 + uint32_t(*q - '0');
  return int32_t(b_Negative ? 0u - n_Value : n_Value);
}

// On failure the value at pn_Value stays as it was, so a caller can preset a default, as the
// calendar code does with 0.
BOOL CT_Language::sb_GetLocaleNumber(uint32_t n_Locale, uint32_t n_Type, int32_t* pn_Value) {
  if (!b_IsNumericType(n_Type)) return FALSE;
  char ac_Buffer[kn_NumberBufferSize] = {};
  if (!sb_GetLocaleInfo(n_Locale, n_Type, ac_Buffer, kn_NumberBufferSize)) return FALSE;
  ac_Buffer[kn_NumberBufferSize - 1] = 0;
  *pn_Value = sn_ParseDecimal(ac_Buffer);
  return TRUE;
}

// Works from the language bits alone and always gives a page; languages without a case of their
// own get 1252.
uint32_t CT_Language::sn_GetFallbackCodePage(uint32_t n_Locale) {
  const uint32_t n_Sub = sn_GetSubLanguage(n_Locale);
  switch (sn_GetPrimaryLanguage(n_Locale)) {
    case 0x01:
    case 0x29: return 1256;
    case 0x02:
    case 0x19:
    case 0x22:
    case 0x23: return 1251;
    // Chinese depends on the sublanguage: 0x0404 and 0x0C04 give 950, while 0x0804 gives 936.
    case 0x04: return n_Sub == 1 || n_Sub == 3 ? 950 : 936;
    case 0x05:
    case 0x0E:
    case 0x15:
    case 0x18:
    case 0x1A:
    case 0x1B:
    case 0x24:
    case 0x38: return 1250;
    case 0x08: return 1253;
    case 0x0D: return 1255;
    case 0x11: return 932;
    case 0x12: return n_Sub == 2 ? 1361 : 949;
    case 0x1E: return 874;
    case 0x1F: return 1254;
    case 0x25:
    case 0x26:
    case 0x27: return 1257;
    case 0x2A: return 1258;
    default: return 1252;
  }
}

namespace {
// Apart from sn_GetAnsiCodePage, whose cached answers then run without a stack guard: the
// buffer would give the whole function one.
[[gnu::noinline]] uint32_t n_AskAnsiCodePage(uint32_t n_Locale) {
  char ac_Buffer[kn_CodePageBufferSize] = {};
  // The fallback serves when the call fails. An answer of "0", for a locale without an ANSI page,
  // is a success and is returned as 0.
  if (GetLocaleInfoA(n_Locale, kn_InfoAnsiCodePage, ac_Buffer, int(kn_CodePageBufferSize)) == 0)
    return CT_Language::sn_GetFallbackCodePage(n_Locale);
  ac_Buffer[kn_CodePageBufferSize - 1] = 0;
  return uint32_t(CT_Language::sn_ParseDecimal(ac_Buffer));
}
}  // namespace

uint32_t CT_Language::sn_GetAnsiCodePage(uint32_t n_Locale) {
  // The thread's answers for the locales it asked about last: a locale's code page never
  // changes once cached, and a thread keeps asking about the few locales it works in.
  static constinit thread_local internal::RecentAnswers<uint32_t> tco_Last;
  internal::RecentAnswers<uint32_t>& co_Last = tco_Last;
  if (const uint32_t* pn_CodePage = co_Last.Find(n_Locale)) return *pn_CodePage;
  // The platform is asked outside the lock; when two threads race, the first answer stays.
  const uint32_t n_CodePage = sso_CodePageCache.Get(n_Locale, [n_Locale] { return n_AskAnsiCodePage(n_Locale); });
  // Kept for this thread, so that its next question about the locale can be answered by the lookup
  // above without the shared cache.
  co_Last.Keep(n_Locale, n_CodePage);
  return n_CodePage;
}

// Binary search by primary language; the sublanguage plays no part. For 0x0D it tries row 27, then
// row 13, and stops there.
uint32_t CT_Language::sn_GetLanguageIndex(uint32_t n_Locale) {
  const uint32_t p = sn_GetPrimaryLanguage(n_Locale);
  uint32_t n_Low = 0;
  uint32_t n_High = kn_Languages - 1;
  uint32_t n_Mid = n_High / 2;
  for (;;) {
    const uint32_t n_Id = saso_Languages[n_Mid].n_Id;
    if (n_Id == p) return n_Mid;
    if (n_Id < p) {
      if (n_Mid == n_Low) return 0;
      n_Low = n_Mid;
      // Rounding up here and down in the other branch lets the search reach both ends of the
      // table. An absent identifier ends between two neighbours: 0x30 goes from row 47 to row 48,
      // which is already the upper bound, and gives 0.
      n_Mid = (n_Mid + n_High + 1) / 2;
    } else {
      if (n_Mid == n_High) return 0;
      n_High = n_Mid;
      n_Mid = (n_Mid + n_Low) / 2;
    }
  }
}

// Looks in the shared cache without asking the platform or adding an entry. A null pn_CodePage
// just tests for presence.
BOOL CT_Language::sb_GetCachedCodePage(uint32_t n_Locale, uint32_t* pn_CodePage) {
  const uint32_t* pn_Cached = sso_CodePageCache.Find(n_Locale);
  if (!pn_Cached) return FALSE;
  if (pn_CodePage) *pn_CodePage = *pn_Cached;
  return TRUE;
}

// Stays 0 until a validity check has filled the list, which does not happen where IsValidLocale is
// used instead.
uint32_t CT_Language::sn_GetSystemLocaleCount() {
  std::lock_guard<std::mutex> co_Guard(sso_SystemLocales.co_Lock);
  return sso_SystemLocales.co_Locales.n_GetCount();
}
