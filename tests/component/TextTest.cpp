// Every locale's text reaches the client as the platform's wide calls give it, whatever the
// system's ANSI code page: the lists, the samples of their pictures and the calendar names.
// Built into the suite of each system code page (UTF-8, 1252, and Windows' own under Wine).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComponentSupport.h"

using namespace component_test;

namespace {

using Text = std::basic_string<WCHAR>;

// Pages other than 1252, two of them double-byte, and one locale with no ANSI code page.
constexpr struct {
  LCID locale;
  const char* name;
} kLocales[] = {{1041, "ja-JP"}, {2052, "zh-CN"}, {1049, "ru-RU"}, {1032, "el-GR"}, {1081, "hi-IN"}};

Text WideDate(LCID locale, const Text& picture) {
  WCHAR out[256];
  const int units = GetDateFormatW(locale, 0, nullptr, picture.c_str(), out, 256);
  return units > 0 ? Text(out, static_cast<size_t>(units - 1)) : Text();
}

thread_local Text* t_Name = nullptr;
BOOL CALLBACK TakeName(LPWSTR name) {
  *t_Name = name;
  return TRUE;
}

Text WideCalendarName(LCID locale) {
  WCHAR type[8] = {};
  if (GetLocaleInfoW(locale, LOCALE_ICALENDARTYPE, type, 8) == 0) return {};
  CALID calendar = 0;
  for (const WCHAR* digit = type; *digit >= '0' && *digit <= '9'; ++digit)
    calendar = calendar * 10 + CALID(*digit - '0');
  Text name;
  t_Name = &name;
  EnumCalendarInfoW(TakeName, locale, calendar, CAL_SCALNAME);
  t_Name = nullptr;
  return name;
}

bool BeyondAscii(const std::vector<Text>& texts) {
  for (const Text& text : texts)
    for (WCHAR unit : text)
      if (unit >= 0x80) return true;
  return false;
}

TEST(SubstitutionText, ListsSamplesAndCalendarNamesAreThePlatformsWideText) {
  Ptr<ISubstitution> object = CreateByProgId();
  ASSERT_TRUE(object);
  for (const auto& c : kLocales) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(object->SetTargetLocale(static_cast<LONG>(c.locale)), S_OK);
    std::vector<Text> dates;
    for (ListKind kind : {ListKind::ShortDate, ListKind::LongDate, ListKind::Time}) {
      const std::vector<Text> expected = Enumerated(c.locale, kind);
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(List(object.get(), kind), expected) << static_cast<int>(kind);
      if (kind != ListKind::Time) dates.insert(dates.end(), expected.begin(), expected.end());
    }
    // Date pictures give the same text all day: each sample is the wide call's.
    std::vector<Text> samples;
    for (const Text& picture : dates) {
      Bstr in(picture), out;
      ASSERT_EQ(object->GetDateSample(in.get(), out.out()), S_OK);
      EXPECT_EQ(out.text(), WideDate(c.locale, picture)) << Utf8(picture);
      samples.push_back(out.text());
    }
    // What a legacy page would have lost: month and day names in their own script.
    EXPECT_TRUE(BeyondAscii(samples));
    Bstr first, second;
    ASSERT_EQ(object->GetCalendarNames(first.out(), second.out()), S_OK);
    EXPECT_EQ(first.text(), WideCalendarName(c.locale));
    EXPECT_FALSE(first.text().empty());
  }
}

// A picture of characters outside the system's page renders them: it reaches the platform
// as the client wrote it.
TEST(SubstitutionText, PicturesPassWhole) {
  Ptr<ISubstitution> object = CreateByProgId();
  ASSERT_TRUE(object);
  ASSERT_EQ(object->SetTargetLocale(1033), S_OK);
  const Text picture = U16("'年 \xCE\xA9 \xE0\xA4\xB9 \xF0\x9F\x98\x80' yyyy");
  Bstr in(picture), date, time;
  ASSERT_EQ(object->GetDateSample(in.get(), date.out()), S_OK);
  EXPECT_EQ(date.text(), WideDate(1033, picture));
  EXPECT_EQ(date.text().substr(0, 8), U16("年 \xCE\xA9 \xE0\xA4\xB9 \xF0\x9F\x98\x80"));
  Bstr timePicture(U16("'\xE0\xA4\xB9'"));
  ASSERT_EQ(object->GetTimeSample(timePicture.get(), time.out()), S_OK);
  EXPECT_EQ(time.text(), U16("\xE0\xA4\xB9"));
}

}  // namespace
