// The lexical rules of the date and time picture language, in one place for everything
// that reads a picture: the formatters and the facts drawn from a locale's default
// pictures. A picture is a sequence of fields (a run of one field letter, "dd", "MMMM")
// and literal text; in literal text a quote opens or closes a quoted section, two quotes
// inside a section stand for one quote, and a section left open runs to the end.
#pragma once

#include <cstddef>
#include <string>

namespace support {

enum class PictureFields {
  Date,  // d, M, y, g
  Time,  // h, H, m, s, t
};

inline bool IsPictureField(PictureFields fields, char16_t c) {
  if (fields == PictureFields::Date) return c == u'd' || c == u'M' || c == u'y' || c == u'g';
  return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't';
}

// One token: a field when letter is not 0 (its run is end - begin letters long), literal
// text as written, quotes included, when letter is 0.
struct PictureToken {
  char16_t letter;
  size_t begin, end;
};

// The token that starts at `begin` (< length).
PictureToken NextPictureToken(const char16_t* picture, size_t length, size_t begin, PictureFields fields);

// Appends the text a literal token stands for.
void AppendPictureLiteral(const char16_t* picture, const PictureToken& token, std::u16string* out);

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
