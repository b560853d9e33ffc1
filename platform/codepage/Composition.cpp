// Composition and decomposition around the conversions, on ICU's normalization data.
#include "Composition.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

namespace codepage {
namespace {

bool Normalize(const UNormalizer2* form, std::u16string& text) {
  UErrorCode err = U_ZERO_ERROR;
  const UChar* source = reinterpret_cast<const UChar*>(text.data());
  // With no buffer this call only measures, so U_BUFFER_OVERFLOW_ERROR is the expected result and
  // n holds the length needed.
  int32_t n = unorm2_normalize(form, source, static_cast<int32_t>(text.size()), nullptr, 0, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return false;
  std::u16string result(n, u'\0');
  err = U_ZERO_ERROR;
  unorm2_normalize(form, source, static_cast<int32_t>(text.size()), reinterpret_cast<UChar*>(result.data()), n, &err);
  if (U_FAILURE(err)) return false;
  // The swap comes last, so a failure leaves the caller's text as it was.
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

}  // namespace

bool Decompose(std::u16string& text) {
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  return U_SUCCESS(err) && Normalize(nfd, text);
}

bool ApplyCompositeCheck(Converter* cnv, DWORD flags, std::u16string& text, char16_t defaultMark) {
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
  if (U_FAILURE(err)) return false;
  std::u16string result;
  result.reserve(text.size());
  // U_SENTINEL is negative, so no code point can be mistaken for "no base yet", the state in which
  // leading marks arrive.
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
    // Some non-spacing marks have class 0, so the class alone would wrongly start a new base at
    // them.
    if (cc == 0 && u_charType(c) != U_NON_SPACING_MARK) {
      flush();
      base = c;
      continue;
    }
    // A mark apart blocks a later one of the same or a higher class from the base.
    if (base != U_SENTINEL && (apart.empty() || lastApartClass < cc)) {
      UChar32 composed = unorm2_composePair(nfc, base, c);
      if (composed >= 0 && cnv->Represents(static_cast<char32_t>(composed))) {
        // The composed character becomes the base for the next mark: on 1252, a + U+0302 gives
        // U+00E2, but adding U+0301 would give U+1EA5, which the page lacks, so that mark goes on
        // to the test below.
        base = composed;
        continue;
      }
    }
    if (cnv->Represents(static_cast<char32_t>(c)) || !(flags & (WC_DISCARDNS | WC_DEFAULTCHAR))) {
      AppendCodePoint(apart, c);
      lastApartClass = cc;
    } else if (flags & WC_DEFAULTCHAR) {
      // WC_DEFAULTCHAR wins when both flags are set; with WC_DISCARDNS alone neither branch runs
      // and the mark is dropped. Marks already apart stay behind the new base.
      base = defaultMark;
    }
  }
  // A base is written only when the next one arrives, so the last needs its own flush.
  flush();
  text.swap(result);
  return true;
}

}  // namespace codepage
