// The narrow paths under a legacy system ANSI code page (the program runs with
// PLATFORM_ACP=1252), as on such a Windows; TextTest.cpp runs here too, for the locales of
// other pages.
#include <gtest/gtest.h>

#include "ComponentSupport.h"

using namespace component_test;

namespace {

constexpr LCID kMaltese = 1082;

TEST(SubstitutionAnsi, PicturesAndSamplesCarryCodePage1252Characters) {
  ASSERT_EQ(GetACP(), 1252u);
  Ptr<ISubstitution> object = CreateByProgId();
  ASSERT_TRUE(object);
  object->SetTargetLocale(kMaltese);
  // The apostrophe of "ta’" is the byte 0x92 of code page 1252 (Windows leaves it outside the quotes).
  std::vector<std::u16string> pictures = List(object.get(), ListKind::LongDate);
  ASSERT_FALSE(pictures.empty());
  EXPECT_EQ(pictures.front(), u"dddd, d 'ta'\u2019 MMMM yyyy");

  Bstr picture(u"'ta\u2019 \u00E9t\u00E9'"), sample;
  ASSERT_EQ(object->GetDateSample(picture.get(), sample.out()), S_OK);
  EXPECT_EQ(sample.text(), u"ta\u2019 \u00E9t\u00E9");

  // A separator of one byte in this code page keeps its character.
  Bstr digit(u"\u00A0"), decimal(u"\u00B7"), number;
  ASSERT_EQ(object->GetNumberSample(digit.get(), decimal.get(), number.out()), S_OK);
  EXPECT_EQ(number.text(), u"1\u00A0234\u00A0567\u00B789");
}

}  // namespace
