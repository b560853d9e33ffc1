// The nine methods through the virtual table, as a C++ host calls them.
#include <gtest/gtest.h>

#include "TestPlatform.h"

#include <string>

#include "ComponentSupport.h"

using namespace component_test;

namespace {

// Checks what the nine methods return for date, time and number samples, picture lists and
// calendar names. The fixture creates a new object for each test, and its helpers make the call,
// expect S_OK with a non-null string, and hand back the text. Target locale and calendar mode live
// in the object, so a test sets them before it reads. Lists are compared with what Enumerated
// reports for the same locale, which keeps the expectations independent of the locale data
// installed.
constexpr LCID kEnglish = 1033, kGerman = 1031, kJapanese = 1041, kThai = 1054;
constexpr LCID kInvalid = 0x12345;
// The order matters where a test stores results by index, as first[k] below goes with kKinds[k].
constexpr ListKind kKinds[] = {ListKind::ShortDate, ListKind::LongDate, ListKind::Time};

class SubstitutionObject : public ::testing::Test {
 protected:
  void SetUp() override {
    object_ = CreateByProgId();
    // A fatal failure here keeps the test body from running, so the tests can use object_ without
    // checking it again.
    ASSERT_TRUE(object_);
  }
  std::basic_string<WCHAR> Date(const std::basic_string<WCHAR>& picture) {
    return Sample(&ISubstitution::GetDateSample, picture);
  }
  std::basic_string<WCHAR> Time(const std::basic_string<WCHAR>& picture) {
    return Sample(&ISubstitution::GetTimeSample, picture);
  }
  // Date and time samples have the same signature, so one helper serves both through a member
  // pointer, and the call still goes through the virtual table. The non-null check means that an
  // empty sample must be an allocated empty string.
  std::basic_string<WCHAR> Sample(HRESULT (STDMETHODCALLTYPE ISubstitution::*method)(BSTR, BSTR*),
                                  const std::basic_string<WCHAR>& picture) {
    Bstr in(picture), out;
    EXPECT_EQ((object_.get()->*method)(in.get(), out.out()), S_OK);
    EXPECT_NE(out.get(), nullptr);
    return out.text();
  }
  // Takes raw BSTRs so that a test can pass null. A temporary Bstr in the argument list lives
  // until the full expression ends, so its pointer stays valid during the call.
  std::basic_string<WCHAR> Number(BSTR digit, BSTR decimal) {
    Bstr out;
    EXPECT_EQ(object_->GetNumberSample(digit, decimal, out.out()), S_OK);
    EXPECT_NE(out.get(), nullptr);
    return out.text();
  }
  std::pair<std::basic_string<WCHAR>, std::basic_string<WCHAR>> CalendarNames() {
    Bstr first, second;
    EXPECT_EQ(object_->GetCalendarNames(first.out(), second.out()), S_OK);
    EXPECT_NE(first.get(), nullptr);
    EXPECT_NE(second.get(), nullptr);
    return {first.text(), second.text()};
  }

  Ptr<ISubstitution> object_;
};

TEST_F(SubstitutionObject, ListsAreEmptyArraysUntilTheLocaleIsSet) {
  for (ListKind kind : kKinds) EXPECT_TRUE(List(object_.get(), kind).empty());
  // Setting the calendar mode must not count as setting a locale, so the lists stay empty.
  object_->SetCalendar(1);
  for (ListKind kind : kKinds) EXPECT_TRUE(List(object_.get(), kind).empty());
}

TEST_F(SubstitutionObject, ListsHoldThePlatformsPicturesInItsOrder) {
  for (LCID locale : {kEnglish, kGerman, kJapanese, kThai}) {
    ASSERT_EQ(object_->SetTargetLocale(static_cast<LONG>(locale)), S_OK);
    for (ListKind kind : kKinds) {
      std::vector<std::basic_string<WCHAR>> expected = Enumerated(locale, kind);
      // Without this, two empty lists would compare equal and the test would prove nothing.
      ASSERT_FALSE(expected.empty()) << locale;
      EXPECT_EQ(List(object_.get(), kind), expected) << "locale " << locale << " list " << static_cast<int>(kind);
    }
  }
}

TEST_F(SubstitutionObject, PicturesBeyondAsciiAreWidenedWithTheAnsiCodePage) {
  SKIP_WITH_OTHER_LOCALE_DATA();
  ASSERT_EQ(object_->SetTargetLocale(kJapanese), S_OK);
  std::vector<std::basic_string<WCHAR>> pictures = List(object_.get(), ListKind::LongDate);
  ASSERT_FALSE(pictures.empty());
  // yyyy年M月d日: the year, month and day marks come through as the characters themselves.
  bool sawKanji = false;
  // One picture with the year mark is enough, since the list may also hold pictures without it.
  for (const std::basic_string<WCHAR>& picture : pictures)
    sawKanji |= picture.find(OLESTR('\u5E74')) != std::basic_string<WCHAR>::npos;
  EXPECT_TRUE(sawKanji) << Utf8(pictures.front());
}

TEST_F(SubstitutionObject, SettingTheLocaleAgainRebuildsTheSameLists) {
  object_->SetTargetLocale(kGerman);
  std::vector<std::basic_string<WCHAR>> first[3];
  // The copy is taken before the second call, so a list that was appended to instead of rebuilt
  // would come back twice as long and differ.
  for (int k = 0; k < 3; ++k) first[k] = List(object_.get(), kKinds[k]);
  object_->SetTargetLocale(kGerman);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(List(object_.get(), kKinds[k]), first[k]);
  // A locale of its own replaces every list; the calendar mode touches none.
  object_->SetTargetLocale(kEnglish);
  object_->SetCalendar(1);
  for (ListKind kind : kKinds) EXPECT_EQ(List(object_.get(), kind), Enumerated(kEnglish, kind));
}

TEST_F(SubstitutionObject, EachObjectKeepsTheListsOfItsOwnLocale) {
  Ptr<ISubstitution> other = CreateByProgId();
  ASSERT_TRUE(other);
  // Both locales are set before either object is read, so lists shared between objects would show
  // up as the wrong language.
  object_->SetTargetLocale(kGerman);
  other->SetTargetLocale(kJapanese);
  for (ListKind kind : kKinds) {
    EXPECT_EQ(List(object_.get(), kind), Enumerated(kGerman, kind));
    EXPECT_EQ(List(other.get(), kind), Enumerated(kJapanese, kind));
  }
  // Releasing one object leaves the other's lists as they were.
  other.reset();
  for (ListKind kind : kKinds) EXPECT_EQ(List(object_.get(), kind), Enumerated(kGerman, kind));
}

TEST_F(SubstitutionObject, AnInvalidLocaleGivesEmptyListsAndEmptySamples) {
  // The valid locale fills the lists first, so the empty lists below show that the invalid one
  // cleared them.
  object_->SetTargetLocale(kEnglish);
  object_->SetTargetLocale(kInvalid);
  for (ListKind kind : kKinds) EXPECT_TRUE(List(object_.get(), kind).empty());
  EXPECT_EQ(Date(OLESTR("yyyy")), OLESTR(""));
  EXPECT_EQ(Time(OLESTR("HH")), OLESTR(""));
  EXPECT_EQ(CalendarNames(), std::make_pair(std::basic_string<WCHAR>(), std::basic_string<WCHAR>()));
  // The number sample does not depend on the locale.
  EXPECT_EQ(Number(Bstr(OLESTR(",")).get(), Bstr(OLESTR(".")).get()), OLESTR("1,234,567.89"));
}

TEST_F(SubstitutionObject, DateSampleRendersTheCurrentDateWithThePicture) {
  object_->SetTargetLocale(kEnglish);
  // The year is read on both sides of the call, so the test still passes when the year changes in
  // between.
  const int before = CurrentYear();
  const std::basic_string<WCHAR> year = Date(OLESTR("yyyy"));
  const int after = CurrentYear();
  EXPECT_TRUE(year == U16(std::to_string(before)) || year == U16(std::to_string(after))) << Utf8(year);
  // Quoted text in a picture is copied literally, so the first five characters are known whatever
  // the year is.
  EXPECT_EQ(Date(OLESTR("'Year' yyyy")).substr(0, 5), OLESTR("Year "));
  EXPECT_EQ(Date(OLESTR("")), OLESTR(""));
}

TEST_F(SubstitutionObject, RenderingsThePlatformRefusesComeBackEmpty) {
  SKIP_ON_WINDOWS("Wine's GetDateFormat cuts a long result instead of failing");
  object_->SetTargetLocale(kEnglish);
  // Longer than the 255 characters the rendering may produce.
  std::basic_string<WCHAR> longPicture;
  // Each round renders nine digits and a space, the quotes being dropped: 30 rounds make 300
  // characters, over the limit of 255, while the 25 rounds below make 250 and fit.
  for (int i = 0; i < 30; ++i) longPicture += OLESTR("'012345678' ");
  EXPECT_EQ(Date(longPicture), OLESTR(""));
  EXPECT_EQ(Time(longPicture), OLESTR(""));
  // Just short enough still renders.
  std::basic_string<WCHAR> fits;
  for (int i = 0; i < 25; ++i) fits += OLESTR("'012345678' ");
  EXPECT_EQ(Date(fits).size(), 250u);
}

TEST_F(SubstitutionObject, CalendarModeChangesOnlyTheDateSample) {
  SKIP_ON_WINDOWS("Wine renders no Japanese era for DATE_USE_ALT_CALENDAR");
  object_->SetTargetLocale(kJapanese);
  // Mode 0 is set explicitly to get the baseline; the era mark gg is what makes the two calendars
  // differ in the text.
  object_->SetCalendar(0);
  const std::basic_string<WCHAR> gregorian = Date(OLESTR("gg yyyy"));
  const std::basic_string<WCHAR> number = Number(Bstr(OLESTR(",")).get(), Bstr(OLESTR(".")).get());
  const auto names = CalendarNames();
  object_->SetCalendar(1);
  const std::basic_string<WCHAR> alternative = Date(OLESTR("gg yyyy"));
  EXPECT_NE(alternative, gregorian);
  // The number sample and the calendar names were taken in mode 0 and must read the same in mode
  // 1.
  EXPECT_EQ(Number(Bstr(OLESTR(",")).get(), Bstr(OLESTR(".")).get()), number);
  EXPECT_EQ(CalendarNames(), names);
  object_->SetCalendar(0);
  EXPECT_EQ(Date(OLESTR("gg yyyy")), gregorian);
  // Any non-zero mode means the alternative calendar.
  object_->SetCalendar(-7);
  EXPECT_EQ(Date(OLESTR("gg yyyy")), alternative);
}

TEST_F(SubstitutionObject, NumberSampleUsesTheFirstCharacterOfEachSeparator) {
  struct Case {
    const WCHAR* digit;
    const WCHAR* decimal;
    const WCHAR* expected;
  };
  // The rows render 1234567.89. An empty digit separator removes the grouping, and an empty
  // decimal separator drops the fraction without rounding, so 567 stays 567. Of a longer separator
  // the first character counts, as the row with a comma and a space shows. The last row uses a
  // character made of two UTF-16 units, and both must survive.
  const Case cases[] = {
      {OLESTR(","), OLESTR("."), OLESTR("1,234,567.89")},
      {OLESTR("."), OLESTR(","), OLESTR("1.234.567,89")},
      {OLESTR(""), OLESTR("."), OLESTR("1234567.89")},
      {OLESTR(","), OLESTR(""), OLESTR("1,234,567")},
      {OLESTR(", "), OLESTR("."), OLESTR("1,234,567.89")},
      {OLESTR("'"), OLESTR("/"), OLESTR("1'234'567/89")},
      // A character that takes several bytes in the system code page is kept whole.
      {OLESTR("\u202F"), OLESTR(","), OLESTR("1\u202F234\u202F567,89")},
      {OLESTR("\u2019x"), OLESTR("."), OLESTR("1\u2019234\u2019567.89")},
      {OLESTR("\u066C"), OLESTR("\u066B"), OLESTR("1\u066C234\u066C567\u066B89")},
      {OLESTR(""), OLESTR("\U0001F600"), OLESTR("1234567\U0001F60089")},
  };
  // German has its own separators, so a row such as 1,234,567.89 shows that the arguments decide
  // and not the locale.
  object_->SetTargetLocale(kGerman);
  for (const Case& c : cases) {
    Bstr digit(c.digit), decimal(c.decimal);
    EXPECT_EQ(Number(digit.get(), decimal.get()), std::basic_string<WCHAR>(c.expected))
        << Utf8(c.digit) << Utf8(c.decimal);
  }
}

TEST_F(SubstitutionObject, CalendarNamesOfTheTargetLocale) {
  object_->SetTargetLocale(kEnglish);
  auto english = CalendarNames();
  EXPECT_EQ(english.first, OLESTR("Gregorian Calendar"));
  // A locale without an alternative calendar gives an allocated empty second name, not an error;
  // Japanese below gives two different names.
  EXPECT_EQ(english.second, OLESTR(""));
  object_->SetTargetLocale(kJapanese);
  auto japanese = CalendarNames();
  EXPECT_FALSE(japanese.first.empty());
  EXPECT_FALSE(japanese.second.empty());
  EXPECT_NE(japanese.first, japanese.second);
}

TEST_F(SubstitutionObject, LocaleZeroRendersInTheCallingThreadsLocale) {
  // The thread locale outlasts the test, so it is saved here and put back at the end for the tests
  // that follow on this thread.
  const LCID saved = GetThreadLocale();
  ASSERT_TRUE(SetThreadLocale(kGerman));
  Ptr<ISubstitution> german = CreateByProgId();
  german->SetTargetLocale(kGerman);
  object_->SetTargetLocale(0);
  // Day and month names depend on the language, so equal texts mean that locale 0 really followed
  // the thread.
  Bstr picture(OLESTR("dddd MMMM")), fromZero, fromGerman;
  EXPECT_EQ(object_->GetDateSample(picture.get(), fromZero.out()), S_OK);
  EXPECT_EQ(german->GetDateSample(picture.get(), fromGerman.out()), S_OK);
  EXPECT_EQ(fromZero.text(), fromGerman.text());
  SetThreadLocale(saved);
}

// Samples come back wide: a Russian text longer than the 255 bytes of the narrow buffer in
// UTF-8 still renders whole while it fits the 255 units of the wide one; beyond, it is empty.
TEST_F(SubstitutionObject, ASampleRendersWhileItFitsTheWideBuffer) {
  SKIP_ON_WINDOWS("Wine's GetDateFormat cuts a long result instead of failing");
  constexpr LCID kRussian = 1049;
  ASSERT_EQ(object_->SetTargetLocale(static_cast<LONG>(kRussian)), S_OK);
  std::basic_string<WCHAR> picture = OLESTR("dddd");
  bool longerThanNarrow = false;
  // The shortest Russian weekday has five letters, so each repeat adds at least six characters
  // with its space. The 256 units are passed well before 100 rounds, and the step past them still
  // fits the 512 units of wide.
  for (int repeats = 0; repeats < 100; ++repeats) {
    WCHAR wide[512];
    const int units = GetDateFormatW(kRussian, 0, nullptr, picture.c_str(), wide, 512);
    ASSERT_GT(units, 0);
    // The count includes the terminating null, so 256 units are 255 characters and still fit. The
    // loop leaves with the first picture that is too long, which the last check then uses.
    if (units > 256) break;
    // The byte count includes the null as well, so more than 256 means a text longer than 255
    // bytes in UTF-8.
    longerThanNarrow |= WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr) > 256;
    EXPECT_EQ(Date(picture), wide) << Utf8(picture);
    picture += OLESTR(" dddd");
  }
  // Confirms that the loop really met a text that is too long in bytes but short enough in wide
  // units.
  EXPECT_TRUE(longerThanNarrow);
  EXPECT_EQ(Date(picture), OLESTR("")) << Utf8(picture);
}

TEST_F(SubstitutionObject, NullArgumentsAreEmptyTextAndNullResultsArePointerErrors) {
  object_->SetTargetLocale(kEnglish);
  Bstr out;
  EXPECT_EQ(object_->GetDateSample(nullptr, out.out()), S_OK);
  EXPECT_EQ(out.text(), OLESTR(""));
  // The text of a null string might also read as empty, so the pointer is checked separately.
  EXPECT_NE(out.get(), nullptr);
  EXPECT_EQ(object_->GetTimeSample(nullptr, out.out()), S_OK);
  EXPECT_EQ(out.text(), OLESTR(""));
  // A null separator acts like an empty one: no grouping, and no fraction without a decimal
  // separator.
  EXPECT_EQ(Number(nullptr, nullptr), OLESTR("1234567"));
  EXPECT_EQ(Number(nullptr, Bstr(OLESTR(",")).get()), OLESTR("1234567,89"));

  Bstr picture(OLESTR("yyyy")), first, second;
  EXPECT_EQ(object_->GetDateSample(picture.get(), nullptr), E_POINTER);
  EXPECT_EQ(object_->GetTimeSample(picture.get(), nullptr), E_POINTER);
  EXPECT_EQ(object_->GetNumberSample(picture.get(), picture.get(), nullptr), E_POINTER);
  EXPECT_EQ(object_->GetShortDateList(nullptr), E_POINTER);
  EXPECT_EQ(object_->GetLongDateList(nullptr), E_POINTER);
  EXPECT_EQ(object_->GetTimeStyleList(nullptr), E_POINTER);
  // Either missing result fails the call, even though the other pointer is valid.
  EXPECT_EQ(object_->GetCalendarNames(nullptr, second.out()), E_POINTER);
  EXPECT_EQ(object_->GetCalendarNames(first.out(), nullptr), E_POINTER);
}

TEST_F(SubstitutionObject, ResultsThatCannotBeAllocatedFailWithoutLeaking) {
  SKIP_WITHOUT_PLATFORM_SWITCHES();
  object_->SetTargetLocale(kEnglish);
  Bstr picture(OLESTR("yyyy")), out, second;
  VARIANT list;
  VariantInit(&list);
  // While allocation fails, results go into plain variables and the checks wait until the switch
  // is back at -1. The pointer in out is copied between the calls because the second call reuses
  // out.
  PlatformSetHeapFailure(0);
  const HRESULT date = object_->GetDateSample(picture.get(), out.out());
  const BSTR dateOut = out.get();
  const HRESULT names = object_->GetCalendarNames(out.out(), second.out());
  const BSTR namesOut = out.get();
  const HRESULT shortList = object_->GetShortDateList(&list);
  PlatformSetHeapFailure(-1);
  EXPECT_EQ(date, E_OUTOFMEMORY);
  EXPECT_EQ(dateOut, nullptr);
  EXPECT_EQ(names, E_OUTOFMEMORY);
  EXPECT_EQ(namesOut, nullptr);
  // The two names succeed or fail together, so the caller has nothing to free after an error.
  EXPECT_EQ(second.get(), nullptr);
  EXPECT_EQ(shortList, E_OUTOFMEMORY);
  // The variant still reads as empty after the failure, so it holds no array to release.
  EXPECT_EQ(list.vt, VT_EMPTY);
  // Everything works again once memory is back.
  EXPECT_EQ(Date(OLESTR("yyyy")).size(), 4u);
  // The lists were built before the failure, and a failed read must not have damaged them.
  EXPECT_EQ(List(object_.get(), ListKind::ShortDate), Enumerated(kEnglish, ListKind::ShortDate));
}

TEST_F(SubstitutionObject, FillingWithTooLittleMemoryKeepsOnlyWholePicturesOrEmptyOnes) {
  SKIP_WITHOUT_PLATFORM_SWITCHES();
  const std::vector<std::basic_string<WCHAR>> expected = Enumerated(kJapanese, ListKind::ShortDate);
  // The value is the number of allocations that succeed before the failure starts, so the loop
  // moves the failing point through the filling one allocation at a time.
  for (LONG successes = 0; successes < 40; ++successes) {
    PlatformSetHeapFailure(successes);
    object_->SetTargetLocale(kJapanese);
    PlatformSetHeapFailure(-1);
    std::vector<std::basic_string<WCHAR>> got = List(object_.get(), ListKind::ShortDate);
    ASSERT_LE(got.size(), expected.size()) << successes;
    // Entries keep the platform's order; a picture that found no memory reads as empty.
    size_t next = 0;
    // Here next walks through expected. An empty entry uses up one place, and pictures that were
    // dropped are skipped. With expected A, B, C and got empty, C: the empty entry moves next to
    // 1, B is skipped, C matches at 2, and next ends at 3. An entry out of order runs off the end
    // and fails.
    for (const std::basic_string<WCHAR>& picture : got) {
      if (picture.empty()) {
        ++next;
        continue;
      }
      while (next < expected.size() && expected[next] != picture) ++next;
      ASSERT_LT(next, expected.size()) << Utf8(picture) << " after " << successes;
      ++next;
    }
  }
  // With memory available again, one more call must give the complete list, so a partial fill
  // leaves nothing lasting.
  object_->SetTargetLocale(kJapanese);
  EXPECT_EQ(List(object_.get(), ListKind::ShortDate), expected);
}

TEST_F(SubstitutionObject, ListVariantIsOverwrittenNotCleared) {
  object_->SetTargetLocale(kEnglish);
  VARIANT value;
  // The variant is filled by hand with an integer, which owns no memory, so overwriting it loses
  // nothing. The call must succeed whatever type was there before.
  value.vt = VT_I4;
  value.lVal = 42;
  ASSERT_EQ(object_->GetLongDateList(&value), S_OK);
  EXPECT_EQ(TakeList(&value), Enumerated(kEnglish, ListKind::LongDate));
}

}  // namespace
