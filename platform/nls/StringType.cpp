/*
 * Classifies UTF-16 text by mapping ICU's character properties to the C1_ bits. GetStringTypeW
 * checks its arguments, joins surrogate pairs and asks n_Type1 for the class of each code point.
 * It writes one WORD per UTF-16 unit, so charTypes needs as many entries as there are units.
 */
#include "Platform.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace {
WORD n_Type1(UChar32 c) {
  // An unassigned code point gets no bits at all, not even C1_DEFINED.
  if (!u_isdefined(c)) return 0;
  WORD n = C1_DEFINED;
  if (u_isupper(c)) n |= C1_UPPER;
  if (u_islower(c)) n |= C1_LOWER;
  if (u_isdigit(c)) n |= C1_DIGIT;
  if (u_isUWhiteSpace(c)) n |= C1_SPACE;
  const int8_t n_Category = u_charType(c);
  // Symbols count as punctuation here, as in the classic character classes.
  if (u_ispunct(c) || n_Category == U_MATH_SYMBOL || n_Category == U_CURRENCY_SYMBOL ||
      n_Category == U_MODIFIER_SYMBOL || n_Category == U_OTHER_SYMBOL)
    n |= C1_PUNCT;
  if (n_Category == U_CONTROL_CHAR) n |= C1_CNTRL;
  if (u_isblank(c)) n |= C1_BLANK;
  if (u_isxdigit(c)) n |= C1_XDIGIT;
  // Combining marks count as letters, so an accented letter in decomposed form is alphabetic
  // throughout.
  if (u_isalpha(c) || n_Category == U_NON_SPACING_MARK || n_Category == U_COMBINING_SPACING_MARK) n |= C1_ALPHA;
  return n;
}
}  // namespace

extern "C" PLATFORM_API BOOL WINAPI GetStringTypeW(DWORD infoType, LPCWSTR source, INT count, LPWORD charTypes) {
  if (!source || !charTypes || count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (infoType != CT_CTYPE1) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  if (count < 0) {
    count = 0;
    while (source[count]) ++count;
    // With a negative count the terminator is classified too: "ab" fills three entries.
    ++count;
  }
  for (INT n = 0; n < count; ++n) {
    const WCHAR u = source[n];
    if (U16_IS_LEAD(u) && n + 1 < count && U16_IS_TRAIL(source[n + 1])) {
      // Both halves get the class of the whole character; a surrogate without its partner is
      // classified by itself.
      charTypes[n] = charTypes[n + 1] = n_Type1(U16_GET_SUPPLEMENTARY(u, source[n + 1]));
      ++n;
    } else {
      charTypes[n] = n_Type1(u);
    }
  }
  return TRUE;
}
