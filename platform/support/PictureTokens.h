// The lexical rules of the date and time picture language, in one place for everything
// that reads a picture: the formatters and the facts drawn from a locale's default
// pictures. A picture is a sequence of fields (a run of one field letter, "dd", "MMMM")
// and literal text; in literal text a quote opens or closes a quoted section, two quotes
// inside a section stand for one quote, and a section left open runs to the end.
//
// The scanner is inline and takes the field set as a template argument: the formatters call
// it for every token of every rendering, and a call and a run-time test of the set for each
// character cost more than the rendering around them.
#pragma once

#include <cstddef>
#include <string>

namespace support {

enum class PictureFields {
  Date,  // d, M, y, g
  Time,  // h, H, m, s, t
};

template <PictureFields kFields>
constexpr bool IsPictureField(char16_t c) {
  if constexpr (kFields == PictureFields::Date)
    return c == u'd' || c == u'M' || c == u'y' || c == u'g';
  else
    return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't';
}

inline bool IsPictureField(PictureFields fields, char16_t c) {
  return fields == PictureFields::Date ? IsPictureField<PictureFields::Date>(c)
                                       : IsPictureField<PictureFields::Time>(c);
}

// One token: a field when letter is not 0 (its run is end - begin letters long), literal
// text as written, quotes included, when letter is 0.
struct PictureToken {
  char16_t letter;
  size_t begin, end;
};

// The token that starts at `begin` (< length).
template <PictureFields kFields>
inline PictureToken NextPictureToken(const char16_t* picture, size_t length, size_t begin) {
  const char16_t first = picture[begin];
  if (IsPictureField<kFields>(first)) {
    size_t end = begin + 1;
    while (end < length && picture[end] == first) ++end;
    return {first, begin, end};
  }
  // Literal text runs to the next field letter outside quotes.
  bool quoted = false;
  for (size_t i = begin; i < length; ++i) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      if (quoted && i + 1 < length && picture[i + 1] == u'\'') {
        ++i;
        continue;
      }
      quoted = !quoted;
    } else if (!quoted && IsPictureField<kFields>(c)) {
      return {0, begin, i};
    }
  }
  return {0, begin, length};
}

inline PictureToken NextPictureToken(const char16_t* picture, size_t length, size_t begin, PictureFields fields) {
  return fields == PictureFields::Date ? NextPictureToken<PictureFields::Date>(picture, length, begin)
                                       : NextPictureToken<PictureFields::Time>(picture, length, begin);
}

// Appends the text a literal token stands for.
inline void AppendPictureLiteral(const char16_t* picture, const PictureToken& token, std::u16string* out) {
  bool quoted = false;
  for (size_t i = token.begin; i < token.end; ++i) {
    const char16_t c = picture[i];
    if (c != u'\'') {
      out->push_back(c);
    } else if (!quoted) {
      quoted = true;
    } else if (i + 1 < token.end && picture[i + 1] == u'\'') {
      out->push_back(u'\'');
      ++i;
    } else {
      quoted = false;
    }
  }
}

// Calls visit(token) for each token of the picture in order.
template <class Visit>
void ForEachPictureToken(const char16_t* picture, size_t length, PictureFields fields, Visit&& visit) {
  for (size_t i = 0; i < length;) {
    const PictureToken token = NextPictureToken(picture, length, i, fields);
    visit(token);
    i = token.end;
  }
}

}  // namespace support
