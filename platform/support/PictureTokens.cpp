/*
 * Splits a picture into field runs and literal stretches, then turns a literal stretch into its
 * output text; both passes must read quotes alike.
 */
#include "PictureTokens.h"

namespace support {


PictureToken NextPictureToken(const char16_t* picture, size_t length, size_t begin, PictureFields fields) {
  const char16_t first = picture[begin];
  if (IsPictureField(fields, first)) {
    size_t end = begin + 1;
    while (end < length && picture[end] == first) ++end;
    return {first, begin, end};
  }
  // Literal text runs to the next field letter outside quotes.
  bool quoted = false;
  for (size_t i = begin; i < length; ++i) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      // Skips both quotes of a pair so the section stays open: in 'o''d' the d is literal, not a
      // day field.
      if (quoted && i + 1 < length && picture[i + 1] == u'\'') {
        ++i;
        continue;
      }
      quoted = !quoted;
    } else if (!quoted && IsPictureField(fields, c)) {
      return {0, begin, i};
    }
  }
  return {0, begin, length};
}

void AppendPictureLiteral(const char16_t* picture, const PictureToken& token, std::u16string* out) {
  bool quoted = false;
  for (size_t i = token.begin; i < token.end; ++i) {
    const char16_t c = picture[i];
    if (c != u'\'') {
      out->push_back(c);
    } else if (!quoted) {
      quoted = true;
    } else if (i + 1 < token.end && picture[i + 1] == u'\'') {
      // Four quotes in a row yield one: the first opens, the middle pair lands here, the last
      // closes.
      out->push_back(u'\'');
      ++i;
    } else {
      quoted = false;
    }
  }
}

}  // namespace support
