// What of the UTF-7 converter's text a buffer too short for all of it takes: the bytes of
// whole units, a run's last digit and "-" with the unit after it.
#include <gtest/gtest.h>

#include <string>

#include "ConverterKinds.h"
#include "Converters.h"
#include "Platform.h"

namespace {

TEST(Utf7Fit, WholeUnitsOnly) {
  using namespace std::string_literals;
  const struct {
    std::u16string text;
    size_t room;
    std::string fits;
  } cases[] = {
      {u"\u4F60\0"s, 4, "+T2"},  // "+T2A-" and the zero: the last digit goes with "-" and the zero
      {u"\u4F60\0"s, 5, "+T2"},
      {u"\u4F60\0"s, 2, ""},
      {u"\u4F60\0"s, 6, "+T2A-\0"s},
      {u"\u4F60"s, 4, "+T2"},
      {u"\u4F60"s, 5, "+T2A-"},
      {u"\u4F60\u597D\u5417", 4, "+T2"},
      {u"\u4F60\u597D\u5417", 6, "+T2BZf"},
      {u"\u4F60\u597D\u5417", 9, "+T2BZfVQX"},  // 48 bits: no digit is left for the "-"
      {u"\u00E9+", 6, "+AO"},                   // "+AOk-+-": the close and "+-" go together
      {u"\u00E9+", 7, "+AOk-+-"},
      {u"a+b", 2, "a"},
      {u"a+b", 3, "a+-"},
      {u"a b", 2, "a "},
      {u"Hi\u263A!", 6, "Hi+Jj"},  // "Hi+JjoAIQ-"
      {u"Hi\u263A!", 9, "Hi+JjoAI"},
      {u"Hi\u263A!", 10, "Hi+JjoAIQ-"},
      {u"", 0, ""},
  };
  codepage::Converter* cnv = codepage::ThreadConverter(CP_UTF7);
  ASSERT_NE(cnv, nullptr);
  for (const auto& c : cases) {
    std::string bytes;
    bool used = false;
    ASSERT_TRUE(cnv->ToNarrow(c.text.data(), c.text.size(), {}, bytes, &used));
    SCOPED_TRACE(testing::PrintToString(bytes));
    SCOPED_TRACE(c.room);
    EXPECT_EQ(bytes.substr(0, codepage::Utf7Fit(bytes.data(), bytes.size(), c.room)), c.fits);
  }
}

// Every cut is a prefix the decoder reads as a prefix of the text, and grows with the room.
TEST(Utf7Fit, EveryCutReadsAsAPrefix) {
  codepage::Converter* cnv = codepage::ThreadConverter(CP_UTF7);
  ASSERT_NE(cnv, nullptr);
  const std::u16string text = u"a\u00E9+b \u65E5\u672C!\u8A9E-c~\xD800z";
  std::string bytes;
  bool used = false;
  ASSERT_TRUE(cnv->ToNarrow(text.data(), text.size(), {}, bytes, &used));
  size_t last = 0;
  for (size_t room = 0; room <= bytes.size(); ++room) {
    const size_t fits = codepage::Utf7Fit(bytes.data(), bytes.size(), room);
    EXPECT_LE(fits, room);
    EXPECT_GE(fits, last);
    last = fits;
    std::u16string back;
    ASSERT_TRUE(cnv->ToWide(bytes.data(), fits, {}, back));
    EXPECT_EQ(back, text.substr(0, back.size())) << room;
  }
  EXPECT_EQ(last, bytes.size());
}

}  // namespace
