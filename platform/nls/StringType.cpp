#include "Platform.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

namespace {

bool IsAsciiHexDigit(UChar32 c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Windows' decimal digits: Unicode's, and the superscripts one, two and three of Latin-1,
// which its ANSI pages have always counted as digits.
bool IsDigit(UChar32 c) { return u_isdigit(c) || c == 0x00B2 || c == 0x00B3 || c == 0x00B9; }

WORD n_Type1(UChar32 c) {
  if (!u_isdefined(c)) return 0;
  WORD n = C1_DEFINED;
  if (u_isupper(c)) n |= C1_UPPER;
  if (u_islower(c)) n |= C1_LOWER;
  if (IsDigit(c)) n |= C1_DIGIT;
  if (u_isUWhiteSpace(c)) n |= C1_SPACE;
  const int8_t n_Category = u_charType(c);
  // Symbols count as punctuation here, as in the classic character classes.
  if (u_ispunct(c) || n_Category == U_MATH_SYMBOL || n_Category == U_CURRENCY_SYMBOL ||
      n_Category == U_MODIFIER_SYMBOL || n_Category == U_OTHER_SYMBOL)
    n |= C1_PUNCT;
  if (n_Category == U_CONTROL_CHAR) n |= C1_CNTRL;
  if (u_isblank(c)) n |= C1_BLANK;
  // The hexadecimal digits are the ASCII ones and, as the wide forms share the classes of the
  // narrow ones, their fullwidth forms; no other script's digits.
  if (IsAsciiHexDigit(c) || (c >= 0xFF10 && IsAsciiHexDigit(c - 0xFEE0))) n |= C1_XDIGIT;
  if (u_isalpha(c) || n_Category == U_NON_SPACING_MARK || n_Category == U_COMBINING_SPACING_MARK) n |= C1_ALPHA;
  return n;
}

bool IsNonspacing(int8_t category) { return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK; }

// The marks that write a vowel: the dependent vowel signs of the Indic and South-East Asian
// scripts, and the vowel points of Hebrew and the short vowels of Arabic, which Unicode
// gives no vowel category.
bool IsVowelMark(UChar32 c) {
  const int32_t syllabic = u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY);
  if (syllabic == U_INSC_VOWEL_DEPENDENT || syllabic == U_INSC_VOWEL) return true;
  return (c >= 0x05B0 && c <= 0x05BB) || c == 0x05C7 || (c >= 0x064B && c <= 0x0650);
}

// Kana by script, and the signs of their blocks that Unicode leaves to both (the prolonged
// sound mark, the middle dot, the voiced sound marks and their halfwidth forms).
bool IsKana(UChar32 c, UScriptCode script) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode own = uscript_getScript(c, &status);
  if (U_FAILURE(status)) return false;
  if (own == script) return true;
  if (own != USCRIPT_COMMON && own != USCRIPT_INHERITED) return false;
  const UBlockCode block = ublock_getCode(c);
  if (script == USCRIPT_HIRAGANA) return block == UBLOCK_HIRAGANA;
  return block == UBLOCK_KATAKANA || block == UBLOCK_KATAKANA_PHONETIC_EXTENSIONS || c == 0xFF70 || c == 0xFF9E ||
         c == 0xFF9F;
}

constexpr UChar32 kKashida = 0x0640;

// Punctuation that belongs to the word it stands in: the kashida, the hyphens, the ordinal
// indicators and the equal sign, with their fullwidth and small forms.
bool IsLexical(UChar32 c) {
  switch (c) {
    case kKashida:
    case u'-':
    case u'=':
    case 0x00AA:
    case 0x00BA:
    case 0x2010:
    case 0x2011:
    case 0xFE63:
    case 0xFE66:
    case 0xFF0D:
    case 0xFF1D: return true;
    default: return false;
  }
}

WORD n_Type3(UChar32 c) {
  if (U_IS_LEAD(c)) return C3_HIGHSURROGATE;
  if (U_IS_TRAIL(c)) return C3_LOWSURROGATE;
  if (!u_isdefined(c)) return C3_NOTAPPLICABLE;
  WORD n = 0;
  const int8_t category = u_charType(c);
  if (IsNonspacing(category)) {
    n |= C3_NONSPACING;
    if (u_hasBinaryProperty(c, UCHAR_DIACRITIC)) n |= C3_DIACRITIC;
    if (IsVowelMark(c)) n |= C3_VOWELMARK;
  }
  const uint32_t mask = U_GET_GC_MASK(c);
  if (mask & (U_GC_P_MASK | U_GC_S_MASK)) n |= C3_SYMBOL;
  if (IsKana(c, USCRIPT_KATAKANA)) n |= C3_KATAKANA;
  if (IsKana(c, USCRIPT_HIRAGANA)) n |= C3_HIRAGANA;
  switch (u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_NARROW:
    case U_EA_HALFWIDTH: n |= C3_HALFWIDTH; break;
    case U_EA_WIDE:
    case U_EA_FULLWIDTH: n |= C3_FULLWIDTH; break;
    default: break;
  }
  if (u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC)) n |= C3_IDEOGRAPH;
  if (c == kKashida) n |= C3_KASHIDA;
  if (IsLexical(c)) n |= C3_LEXICAL;
  // Every linguistic character: letters, syllables, ideographs and the marks written on them.
  if (u_isalpha(c) || category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK) n |= C3_ALPHA;
  return n;
}

}  // namespace

extern "C" PLATFORM_API BOOL WINAPI GetStringTypeW(DWORD infoType, LPCWSTR source, INT count, LPWORD charTypes) {
  if (!source || !charTypes || count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (infoType != CT_CTYPE1 && infoType != CT_CTYPE3) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  WORD (*const classes)(UChar32) = infoType == CT_CTYPE1 ? n_Type1 : n_Type3;
  if (count < 0) {
    count = 0;
    while (source[count]) ++count;
    ++count;
  }
  for (INT n = 0; n < count; ++n) {
    const WCHAR u = source[n];
    if (U16_IS_LEAD(u) && n + 1 < count && U16_IS_TRAIL(source[n + 1])) {
      const WORD pair = classes(U16_GET_SUPPLEMENTARY(u, source[n + 1]));
      const bool type3 = infoType == CT_CTYPE3;
      charTypes[n] = pair | (type3 ? C3_HIGHSURROGATE : 0);
      charTypes[n + 1] = pair | (type3 ? C3_LOWSURROGATE : 0);
      ++n;
    } else {
      charTypes[n] = classes(u);
    }
  }
  return TRUE;
}
