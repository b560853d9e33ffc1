// The host's text helpers: what reaches the terminal and the JSON document.
#include "Text.h"

#include <gtest/gtest.h>

#include "Json.h"

namespace {

TEST(HostText, JsonStringsReadBackAsTheTextTheyCarry) {
  // The zero case passes its length, 8, because a string built from the pointer alone would end
  // after "nul".
  const std::string cases[] = {
      "plain",
      "quote \" and backslash \\",
      "tab\tnew line\nreturn\r",
      std::string("nul\0byte", 8),
      "\x01\x1f\x7f",
      "März 令和 𝄞",
      "line\xE2\x80\xA8separator",
      "",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    const std::string literal = host::JsonString(text);
    // A JSON string may not hold raw control characters, so each must come out escaped. The cast
    // keeps UTF-8 bytes from 0x80 up from comparing as negative where char is signed.
    for (char c : literal) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << literal;
    json::Value value;
    std::string error;
    ASSERT_TRUE(json::Parse(literal, &value, &error)) << error << ": " << literal;
    EXPECT_EQ(value.kind, json::Value::String);
    EXPECT_EQ(value.text, text);
  }
}

// Text that is not UTF-8, or UTF-16 with a lone surrogate, still gives valid output.
TEST(HostText, MalformedInputBecomesReplacementCharacters) {
  EXPECT_EQ(host::ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(host::ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
  EXPECT_EQ(host::ToUtf8(u"\xD834\xDD1E"), "𝄞");
  // 0xE2 opens a three-byte sequence that z cannot continue: one replacement, and z survives.
  EXPECT_EQ(host::ToUtf16("a\xE2z"), u"a\xFFFDz");
  EXPECT_EQ(host::ToUtf16("\xC0\xAF"), u"\xFFFD\xFFFD");  // an overlong slash
  EXPECT_EQ(host::ToUtf16("𝄞"), u"\xD834\xDD1E");
  EXPECT_EQ(host::JsonString("\xFF"), "\"\xEF\xBF\xBD\"");
}

// East Asian characters take two columns, combining and direction marks none: "yyyy年M月d日" is
// 4+2+1+2+1+2 = 12.
TEST(HostText, DisplayWidthCountsColumns) {
  const struct {
    const char* text;
    size_t width;
  } cases[] = {
      {"", 0},          {"dd.MM.yyyy", 10},     {"März", 4}, {"yyyy年M月d日", 12}, {"令和8", 5},
      {"e\xCC\x81", 1}, {"d\xE2\x80\x8F/M", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(host::DisplayWidth(c.text), c.width) << c.text;
}

}  // namespace
