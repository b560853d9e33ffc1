/*
 * Checks the text sv_FormatNumber writes for a scaled integer: the value carries its decimals as
 * trailing digits, so 123456789 with 2 decimals reads 1,234,567.89. The cases vary the separators,
 * the number of decimals and the field width, first through s_Format on a narrow string and at the
 * end directly on narrow and wide results.
 */
#include <gtest/gtest.h>

#include <string>

#include "CString.h"
#include "Number.h"
#include "UString.h"

namespace {
// Returns a copy of the text, since the string it comes from is destroyed on return.
std::string s_Format(int32_t n_Value, uint32_t n_Width, char c_Group, char c_Decimal, uint32_t n_Decimals) {
  CT_CString co_Result;
  sv_FormatNumber(&co_Result, n_Value, n_Width, c_Group, c_Decimal, n_Decimals);
  return co_Result.qccz_Get();
}

// As a width, gives the text without the leading blanks that a wider fixed field adds.
constexpr uint32_t kn_Free = UINT32_MAX;

// A zero group separator joins the digits; a zero decimal separator drops the decimals along with
// the separator, so the 89 is lost.
TEST(NumberTest, SeparatorsOfTheSample) {
  struct {
    char c_Group, c_Decimal;
    const char* qccz_Expected;
  } const aso_Cases[] = {
      {',', '.', "1,234,567.89"}, {'.', ',', "1.234.567,89"}, {' ', ',', "1 234 567,89"}, {'\'', '.', "1'234'567.89"},
      {0, '.', "1234567.89"},     {',', 0, "1,234,567"},      {0, 0, "1234567"},
  };
  for (const auto& so : aso_Cases)
    EXPECT_EQ(s_Format(123456789, kn_Free, so.c_Group, so.c_Decimal, 2), so.qccz_Expected)
        << int(so.c_Group) << " " << int(so.c_Decimal);
}

// Zeros fill up to one digit before the separator: 5 with 2 decimals becomes 0.05. INT32_MIN is a
// case of its own because its magnitude, 2147483648, does not fit in an int32_t.
TEST(NumberTest, DigitsDecimalsAndSigns) {
  struct {
    int32_t n_Value;
    uint32_t n_Decimals;
    const char* qccz_Expected;
  } const aso_Cases[] = {
      {5, 2, "0.05"},
      {45, 2, "0.45"},
      {0, 2, "0.00"},
      {123, 3, "0.123"},
      {0, 0, "0"},
      {123456789, 0, "123,456,789"},
      {123456, 0, "123,456"},
      {-1234, 0, "-1,234"},
      {-123, 0, "-123"},
      {-123456, 2, "-1,234.56"},
      {-123456789, 0, "-123,456,789"},
      // Every digit a decimal place: the sign still stands in front.
      {-5, 2, "-0.05"},
      {-45, 2, "-0.45"},
      {-123, 3, "-0.123"},
      {-1, 1, "-0.1"},
      {INT32_MIN, 0, "-2,147,483,648"},
      {INT32_MAX, 3, "2,147,483.647"},
      {7, 12, "0.000000000007"},
  };
  for (const auto& so : aso_Cases)
    EXPECT_EQ(s_Format(so.n_Value, kn_Free, ',', '.', so.n_Decimals), so.qccz_Expected)
        << so.n_Value << " with " << so.n_Decimals;
}

// The field keeps the rightmost characters: 1,234,567.89 has 12, so width 8 leaves 4,567.89 and
// width 14 adds two blanks.
TEST(NumberTest, FixedWidthAlignsRightAndCutsOnTheLeft) {
  struct {
    int32_t n_Value;
    uint32_t n_Width, n_Decimals;
    const char* qccz_Expected;
  } const aso_Cases[] = {
      {123456789, 14, 2, "  1,234,567.89"},
      {123456789, 12, 2, "1,234,567.89"},
      {123456789, 8, 2, "4,567.89"},
      // The field fills up right after a group separator.
      {123456789, 7, 2, ",567.89"},
      {123456789, 9, 2, "34,567.89"},
      {123456789, 3, 2, ".89"},
      {123456789, 1, 2, "9"},
      {123456789, 0, 2, ""},
      {-5, 6, 2, " -0.05"},
      // A full field drops the sign with the digits that did not fit.
      {-1234, 5, 0, "1,234"},
      {-1234, 6, 0, "-1,234"},
  };
  for (const auto& so : aso_Cases) {
    const std::string s_Text = s_Format(so.n_Value, so.n_Width, ',', '.', so.n_Decimals);
    EXPECT_EQ(s_Text, so.qccz_Expected) << so.n_Value << " in " << so.n_Width;
  }
  // The free width is a field of 16 characters.
  EXPECT_EQ(s_Format(INT32_MIN, kn_Free, ',', '.', 0), "-2,147,483,648");
  EXPECT_EQ(s_Format(INT32_MIN, kn_Free, '\'', '.', 1), "-214'748'364.8");
  // Ten digits and three group separators.
  EXPECT_EQ(s_Format(1234567890, kn_Free, ',', '.', 0).size(), 13u);
}

// The result is the 14-character field less its separator and two decimals: 11 characters, still
// with two leading blanks.
TEST(NumberTest, ZeroDecimalSeparatorCutsAFixedField) { EXPECT_EQ(s_Format(123456789, 14, ',', 0, 2), "  1,234,567"); }

TEST(NumberTest, ResultKeepsItsOwnClassAndCodePage) {
  CT_CString co_Narrow(1252);
  sv_FormatNumber(&co_Narrow, 123456789, kn_Free, '.', ',', 2);
  EXPECT_STREQ(co_Narrow.qccz_Get(), "1.234.567,89");
  EXPECT_EQ(co_Narrow.n_GetCodePage(), 1252u);

  CT_UString co_Wide;
  sv_FormatNumber(&co_Wide, -123456, kn_Free, ',', '.', 2);
  EXPECT_EQ(std::basic_string<WCHAR>(reinterpret_cast<const WCHAR*>(co_Wide.qcuz_Get())), OLESTR("-1,234.56"));

  // Earlier text is replaced, not appended to.
  sv_FormatNumber(&co_Wide, 0, kn_Free, ',', '.', 0);
  EXPECT_EQ(std::basic_string<WCHAR>(reinterpret_cast<const WCHAR*>(co_Wide.qcuz_Get())), OLESTR("0"));
}
}  // namespace
