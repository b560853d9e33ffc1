// The composition the conversions apply on request: MB_COMPOSITE's decomposition after the
// page is read, WC_COMPOSITECHECK's composition before it is written.
#pragma once

#include <string>

#include "Converters.h"

namespace codepage {

// The text decomposed (NFD); false when that could not be done.
bool Decompose(std::u16string& text);

// WC_COMPOSITECHECK: a base and the marks after it are composed where the page has the
// composed character. A mark that stays apart and that the page cannot show is dropped
// (WC_DISCARDNS), turns its base into defaultMark (WC_DEFAULTCHAR), or goes on alone and
// becomes the default character itself (WC_SEPCHARS, the default).
bool ApplyCompositeCheck(Converter* cnv, DWORD flags, std::u16string& text, char16_t defaultMark);

}  // namespace codepage
