// The lexical rules of the picture language, shared by the formatters and the locale facts.
#include "PictureTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using support::PictureFields;

// Each token as a field run ("dd") or its literal text in brackets ("[, ]").
std::vector<std::u16string> Tokens(const std::u16string& picture, PictureFields fields) {
  std::vector<std::u16string> tokens;
  support::ForEachPictureToken(picture.data(), picture.size(), fields, [&](const support::PictureToken& token) {
    if (token.letter) {
      tokens.push_back(picture.substr(token.begin, token.end - token.begin));
      EXPECT_EQ(tokens.back(), std::u16string(token.end - token.begin, token.letter));
    } else {
      std::u16string text;
      support::AppendPictureLiteral(picture.data(), token, &text);
      tokens.push_back(u"[" + text + u"]");
    }
  });
  return tokens;
}

TEST(PictureTokens, SplitFieldsFromLiteralText) {
  const struct {
    std::u16string picture;
    PictureFields fields;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u"dddd, MMMM dd, yyyy", PictureFields::Date, {u"dddd", u"[, ]", u"MMMM", u"[ ]", u"dd", u"[, ]", u"yyyy"}},
      {u"dMyg", PictureFields::Date, {u"d", u"M", u"y", u"g"}},
      {u"h:mm:ss tt", PictureFields::Time, {u"h", u"[:]", u"mm", u"[:]", u"ss", u"[ ]", u"tt"}},
      // Letters of the other kind are literal text.
      {u"HH 'h' MM", PictureFields::Date, {u"[HH h ]", u"MM"}},
      {u"H 'h' mm", PictureFields::Time, {u"H", u"[ h ]", u"mm"}},
      // Quotes: a quoted field letter is text, two quotes inside a section are one quote,
      // two quotes outside one open and close an empty section, an open section runs on.
      {u"d 'de' MMMM", PictureFields::Date, {u"d", u"[ de ]", u"MMMM"}},
      {u"'it''s' d", PictureFields::Date, {u"[it's ]", u"d"}},
      {u"d''M", PictureFields::Date, {u"d", u"[]", u"M"}},
      {u"d 'open yyyy", PictureFields::Date, {u"d", u"[ open yyyy]"}},
      {u"''''", PictureFields::Date, {u"[']"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture.begin(), c.picture.end()));
    EXPECT_EQ(Tokens(c.picture, c.fields), c.tokens);
  }
}

}  // namespace
