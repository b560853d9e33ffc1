/*
 * Checks how locale identifiers and locale names are validated, listed, converted into each other
 * and resolved from neutral to specific. Most tests run a table of literal identifiers through the
 * API and compare the return value, then the thread's last error where a failure is expected. The
 * enumeration tests share one global list that the callback CollectLocale appends to, so each test
 * that reads it clears it first. Thread locale is the other state touched, and its test sets it
 * back to the user default at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NlsTestSupport.h"

using namespace nlstest;

namespace {

// An identifier holds the primary language in its low 10 bits, the sublanguage in the next 6, a
// sort in bits 16 to 19, and reserved bits above. So 0x0C12 is language 0x12 with sublanguage 3,
// and 0x10407 is 0x0407 with sort 1. The rows vary one part at a time, and the default
// placeholders count as invalid because they are not resolved first.
TEST(IsValidLocale, Identifiers) {
  const struct {
    LCID locale;
    BOOL valid;
  } cases[] = {
      {0x0409, TRUE},
      {0x0411, TRUE},
      {0x0404, TRUE},
      {0x241A, TRUE},
      {0x10407, TRUE},  // sort bits ignored
      {0x0009, TRUE},
      {LOCALE_INVARIANT, TRUE},
      {0, FALSE},
      {LOCALE_USER_DEFAULT, FALSE},
      {LOCALE_SYSTEM_DEFAULT, FALSE},
      {0x0C12, FALSE},  // Korean has no third sublanguage
      {0x7C09, FALSE},
      {0xFFFF, FALSE},
      {0x03FF, FALSE},
      {0x047F, FALSE},
      {0x7C7F, FALSE},  // the invariant language has no sublanguages
      {0x048C, TRUE},
      {0x088C, FALSE},  // nor Dari a second one
      {0x00100409, FALSE},
      {0x80000409, FALSE},
      {0x00F00000, FALSE},  // reserved bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidLocale(c.locale, LCID_SUPPORTED), c.valid) << std::hex << c.locale;
    EXPECT_EQ(IsValidLocale(c.locale, LCID_INSTALLED), c.valid) << std::hex << c.locale;
  }
  // An unknown flag fails even for a locale that is otherwise valid, so the flags are checked as
  // well as the identifier.
  EXPECT_FALSE(IsValidLocale(0x0409, 0x80));
}

TEST(IsValidLocale, UnknownLocaleFailsEverywhere) {
  // Well formed, with no sort or reserved bits set, so the calls below can only reject it because
  // no such locale exists.
  const LCID unknown = 0x0C12;
  WCHAR out[64];
  char narrow[64];
  SYSTEMTIME time = Time(2026, 12, 22);
  auto lastError = [] { return GetLastError(); };
  // The last error is cleared before each call. All the calls expect the same code, so a value
  // left by the previous one would otherwise satisfy the check.
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(unknown, LOCALE_SNAME, out, 64), 0);
  EXPECT_EQ(lastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoA(unknown, LOCALE_ICALENDARTYPE, narrow, 64), 0);
  EXPECT_EQ(lastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(GetDateFormatA(unknown, 0, &time, "d", narrow, 64), 0);
  EXPECT_EQ(lastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(GetTimeFormatA(unknown, 0, &time, "h", narrow, 64), 0);
  EXPECT_EQ(lastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Has no captures, so it converts to the plain function pointer the enumerators take. It is a
  // valid callback, which leaves the locale as the only bad argument.
  auto ignore = [](LPWSTR) -> BOOL { return TRUE; };
  SetLastError(0);
  EXPECT_FALSE(EnumDateFormatsW(ignore, unknown, DATE_SHORTDATE));
  EXPECT_EQ(lastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(EnumTimeFormatsW(ignore, unknown, 0));
  EXPECT_EQ(lastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(EnumCalendarInfoW(ignore, unknown, ENUM_ALL_CALENDARS, CAL_SCALNAME));
  EXPECT_EQ(lastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(SetThreadLocale(unknown));
  EXPECT_EQ(lastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(LCIDToLocaleName(unknown, out, 64, 0), 0);
  EXPECT_EQ(lastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The callback receives no context argument, so results have to travel through a variable outside
// the test.
std::vector<std::string> g_Enumerated;

// Returning TRUE asks for the next locale. The text is copied into a string, so nothing depends on
// the buffer after the callback returns.
BOOL CALLBACK CollectLocale(LPSTR text) {
  g_Enumerated.push_back(text);
  return TRUE;
}

TEST(EnumSystemLocales, EightHexDigitsOfValidLocales) {
  g_Enumerated.clear();
  ASSERT_TRUE(EnumSystemLocalesA(CollectLocale, LCID_SUPPORTED));
  ASSERT_GT(g_Enumerated.size(), 100u);
  std::set<LCID> seen;
  for (const auto& text : g_Enumerated) {
    // These two checks assert rather than expect because std::stoul below throws on text that is
    // not a number. Eight hex digits also guarantee that the value fits the 32 bits of an LCID.
    ASSERT_EQ(text.size(), 8u) << text;
    ASSERT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
    LCID locale = static_cast<LCID>(std::stoul(text, nullptr, 16));
    EXPECT_TRUE(IsValidLocale(locale, LCID_SUPPORTED)) << text;
    // insert reports false in second when the value is already in the set, which is how a locale
    // listed twice shows up.
    EXPECT_TRUE(seen.insert(locale).second) << "twice: " << text;
  }
  for (LCID expected : {0x0409u, 0x0407u, 0x0411u, 0x040Du, 0x041Eu, 0x0401u, 0x0804u, 0x0404u})
    EXPECT_TRUE(seen.count(expected)) << std::hex << expected;

  SetLastError(0);
  // The last error is not cleared again between the two failures. They expect different codes, so
  // the first cannot pass for the second.
  EXPECT_FALSE(EnumSystemLocalesA(CollectLocale, 0x10));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_FALSE(EnumSystemLocalesA(nullptr, LCID_SUPPORTED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The callback stops the enumeration.
  static int calls;
  // Static so that the lambda can use it without a capture, and reset here because a static keeps
  // its value when the test is repeated in one process.
  calls = 0;
  // The callback returns TRUE for calls 1 and 2 and FALSE for call 3, so exactly three calls are
  // made. Stopping early is not a failure: the function still returns TRUE.
  EXPECT_TRUE(EnumSystemLocalesW([](LPWSTR) -> BOOL { return ++calls < 3; }, LCID_INSTALLED));
  EXPECT_EQ(calls, 3);
}

// No flag lists the supported locales; the alternate sorts come alone or after them.
TEST(EnumSystemLocales, FlagsAndAlternateSorts) {
  // Returns a copy of the global list, so a later call that clears it leaves earlier results
  // intact.
  auto collect = [](DWORD flags) {
    g_Enumerated.clear();
    EXPECT_TRUE(EnumSystemLocalesA(CollectLocale, flags)) << flags;
    return g_Enumerated;
  };
  const std::vector<std::string> supported = collect(LCID_SUPPORTED);
  // Vector equality compares order as well as content, so passing no flag must give the same
  // sequence.
  EXPECT_EQ(collect(0), supported);
  const std::vector<std::string> sorts = collect(LCID_ALTERNATE_SORTS);
  ASSERT_FALSE(sorts.empty());
  // Sort bits, or Spanish's traditional sort, which has the first sublanguage instead.
  for (const std::string& text : sorts) {
    const LCID id = static_cast<LCID>(std::stoul(text, nullptr, 16));
    // 0x00010407 & 0xF0000 is 0x10000, so it passes on its sort bits. 0x040A has none and must be
    // named explicitly.
    EXPECT_TRUE((id & 0xF0000) != 0 || id == 0x040A) << text;
  }
  EXPECT_NE(std::find(sorts.begin(), sorts.end(), "00010407"), sorts.end());
  std::vector<std::string> both = supported;
  both.insert(both.end(), sorts.begin(), sorts.end());
  // Both flags together must give the supported list followed by the sorts, in that order and with
  // nothing merged.
  EXPECT_EQ(collect(LCID_SUPPORTED | LCID_ALTERNATE_SORTS), both);
  EXPECT_EQ(collect(LCID_INSTALLED | LCID_ALTERNATE_SORTS).size(), both.size());
  SetLastError(0);
  // LCID_INSTALLED and LCID_SUPPORTED are each accepted alone but exclude each other.
  EXPECT_FALSE(EnumSystemLocalesA(CollectLocale, LCID_INSTALLED | LCID_SUPPORTED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

// Locales Windows records that ICU holds no data of: valid, named both ways, listed.
TEST(IsValidLocale, LocalesOnlyWindowsRecords) {
  const struct {
    const char* name;
    LCID id;
  } cases[] = {
      {"arn-CL", 0x047A},     {"ba-RU", 0x046D},  {"co-FR", 0x0483},  {"dv-MV", 0x0465},  {"gn-PY", 0x0474},
      {"iu-Cans-CA", 0x045D}, {"moh-CA", 0x047C}, {"nso-ZA", 0x046C}, {"oc-FR", 0x0482},  {"quc-Latn-GT", 0x0486},
      {"sma-NO", 0x183B},     {"smj-SE", 0x143B}, {"quz-PE", 0x0C6B}, {"quz-BO", 0x046B},
  };
  g_Enumerated.clear();
  ASSERT_TRUE(EnumSystemLocalesA(CollectLocale, LCID_SUPPORTED));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(IsValidLocale(c.id, LCID_SUPPORTED));
    EXPECT_EQ(Lcid(c.name), c.id);
    WCHAR name[LOCALE_NAME_MAX_LENGTH];
    ASSERT_GT(LCIDToLocaleName(c.id, name, LOCALE_NAME_MAX_LENGTH, 0), 0);
    EXPECT_EQ(U8(name), c.name);
    char text[9];
    // Builds the text the enumeration hands out, such as 0000047A for 0x047A: eight digits padded
    // with zeros, plus the terminator, which fills the nine bytes.
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(c.id));
    EXPECT_NE(std::find(g_Enumerated.begin(), g_Enumerated.end(), text), g_Enumerated.end());
  }
  // The neutral Quechua names its specific locale unless neutral names are allowed.
  EXPECT_EQ(LocaleNameToLCID(u"quz", LOCALE_ALLOW_NEUTRAL_NAMES), 0x006Bu);
  // 0x046B is language 0x6B with sublanguage 1, the identifier the table gives for quz-BO.
  EXPECT_EQ(LocaleNameToLCID(u"quz", 0), 0x046Bu);
}

// Neutral Spanish answers for the locale es-ES names (the modern sort), not the traditional one.
TEST(ConvertDefaultLocale, NeutralSpanishIsModernSpain) {
  const LCID spain = Lcid("es-ES");
  // Sublanguage 3, not the usual 1. Setting sublanguage 1 on 0x000A would give 0x040A, which is
  // the traditional sort.
  EXPECT_EQ(spain, 0x0C0Au);
  EXPECT_EQ(ConvertDefaultLocale(0x000A), spain);
  EXPECT_EQ(Info(0x000A, LOCALE_SLONGDATE), Info(spain, LOCALE_SLONGDATE));
}

TEST(ThreadLocale, StartsAsUserDefaultAndStaysPerThread) {
  LCID user = GetUserDefaultLCID();
  EXPECT_TRUE(IsValidLocale(user, LCID_SUPPORTED));
  EXPECT_EQ(GetSystemDefaultLCID(), user);
  LCID seenByOther = 0;
  // The other thread records its starting locale and then changes it. Joining before the checks
  // makes seenByOther safe to read and ensures the change has happened when this thread confirms
  // its own locale did not move. A failed ASSERT in the lambda leaves only the lambda.
  std::thread([&] {
    seenByOther = GetThreadLocale();
    ASSERT_TRUE(SetThreadLocale(0x0411));
    EXPECT_EQ(GetThreadLocale(), 0x0411u);
  }).join();
  EXPECT_EQ(seenByOther, user);
  EXPECT_EQ(GetThreadLocale(), user);
  ASSERT_TRUE(SetThreadLocale(0x0407));
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
  // A rejected identifier must leave the previous setting in place, hence the second look at
  // 0x0407.
  EXPECT_FALSE(SetThreadLocale(0xFFFF));
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
  // The placeholder is resolved: reading back gives the real user identifier, not
  // LOCALE_USER_DEFAULT. This also undoes the change for tests that run later on this thread.
  ASSERT_TRUE(SetThreadLocale(LOCALE_USER_DEFAULT));
  EXPECT_EQ(GetThreadLocale(), user);
}

TEST(LocaleNames, NamesAndIdentifiers) {
  // A locale of 0 marks a name that must be refused, since 0 is what LocaleNameToLCID returns on
  // failure. The flag decides what a bare language means: "en" gives 0x0409 without it and the
  // neutral 0x0009 with it.
  const struct {
    const char* name;
    DWORD flags;
    LCID locale;
  } cases[] = {
      {"de-DE", 0, 0x0407},
      {"en-US", 0, 0x0409},
      {"zh-CN", 0, 0x0804},
      {"zh-TW", 0, 0x0404},
      {"sr-Latn-RS", 0, 0x241A},
      {"sr-Cyrl-RS", 0, 0x281A},
      {"he-IL", 0, 0x040D},
      {"ar-SA", 0, 0x0401},
      {"de_DE", 0, 0x0407},
      {"en", 0, 0x0409},
      {"en", LOCALE_ALLOW_NEUTRAL_NAMES, 0x0009},
      {"", 0, LOCALE_INVARIANT},
      {"xx-QQ", 0, 0},
      {"not a name", 0, 0},
      {"de-DE-x-private-stuff-", 0, 0},
      // A region, script or variant that ICU does not know names no locale, however well
      // it knows the language.
      {"de-XX", 0, 0},
      {"de-XX", LOCALE_ALLOW_NEUTRAL_NAMES, 0},
      {"en-ZZ", 0, 0},
      {"de-Cyrl", 0, 0},
      {"de-DE-1996", 0, 0},
      {"en-US-POSIX", 0, 0},
      {"root", 0, 0},
      {"und", 0, 0},
      {"de-Latn-DE", 0, 0x0407},
      {"ca-ES-valencia", 0, 0x0803},
      {"es-419", 0, 0x580A},
      {"zh-Hant", LOCALE_ALLOW_NEUTRAL_NAMES, 0x7C04},
      // Alternate sorts keep their own identifiers.
      {"de-DE_phoneb", 0, 0x10407},
      {"es-ES_tradnl", 0, 0x040A},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LocaleNameToLCID(W(c.name).c_str(), c.flags), c.locale) << c.name;
    if (!c.locale) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name;
    }
  }
  EXPECT_EQ(LocaleNameToLCID(nullptr, 0), GetUserDefaultLCID());

  // The way back is not always the inverse. 0x10407 yields de-DE without its sort, and that name
  // maps to 0x0407.
  const struct {
    LCID locale;
    const char16_t* name;
  } names[] = {{0x0409, u"en-US"},          {0x0404, u"zh-TW"},     {0x0804, u"zh-CN"},  {0x241A, u"sr-Latn-RS"},
               {0x281A, u"sr-Cyrl-RS"},     {0x0004, u"zh-Hans"},   {0x10407, u"de-DE"}, {0x040D, u"he-IL"},
               {0x0803, u"ca-ES-valencia"}, {LOCALE_INVARIANT, u""}};
  for (const auto& n : names) {
    WCHAR out[LOCALE_NAME_MAX_LENGTH];
    ASSERT_GT(LCIDToLocaleName(n.locale, out, LOCALE_NAME_MAX_LENGTH, 0), 0) << std::hex << n.locale;
    EXPECT_EQ(std::u16string(out), n.name);
  }
  WCHAR small[3];
  // A size of 0 asks for the length needed: five characters of en-US plus the terminator. Three
  // characters are then too few, and the call returns 0 instead of truncating.
  EXPECT_EQ(LCIDToLocaleName(0x0409, nullptr, 0, 0), 6);
  EXPECT_EQ(LCIDToLocaleName(0x0409, small, 3, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(ConvertDefaultLocale(LOCALE_USER_DEFAULT), GetUserDefaultLCID());
  EXPECT_EQ(ConvertDefaultLocale(0x0007), 0x0407u);
  EXPECT_EQ(ConvertDefaultLocale(0x0809), 0x0809u);
}

// A neutral identifier answers for its language's default specific locale: the default
// sublanguage where it is written in the neutral's script, the likely locale otherwise.
TEST(NeutralLocale, AnswersForItsDefaultSpecificLocale) {
  // Usually the specific locale is the neutral with sublanguage 1, so 0x0009 + 0x0400 gives
  // 0x0409. Chinese differs: 0x0404 is zh-TW, so 0x0004 goes to 0x0804. Sort bits survive, as
  // 0x10007 shows.
  const struct {
    LCID neutral;
    LCID specific;
    const char16_t* name;
  } cases[] = {
      {0x0009, 0x0409, u"en-US"}, {0x0001, 0x0401, u"ar-SA"}, {0x0007, 0x0407, u"de-DE"},
      {0x000C, 0x040C, u"fr-FR"}, {0x0016, 0x0416, u"pt-BR"}, {0x0019, 0x0419, u"ru-RU"},
      {0x0004, 0x0804, u"zh-CN"}, {0x0011, 0x0411, u"ja-JP"}, {0x10007, 0x10407, u"de-DE"},
  };
  WCHAR out[128];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.neutral);
    EXPECT_EQ(ConvertDefaultLocale(c.neutral), c.specific);
    ASSERT_GT(GetLocaleInfoW(c.neutral, LOCALE_SNAME, out, 128), 0);
    EXPECT_EQ(std::u16string(out), c.name);
  }
  // Thirteen characters and the terminator.
  EXPECT_EQ(GetLocaleInfoW(0x0009, LOCALE_SCOUNTRY, out, 128), 14);
  EXPECT_EQ(std::u16string(out), u"United States");
  EXPECT_GT(GetLocaleInfoW(0x0009, LOCALE_SLANGUAGE, out, 128), 0);
  EXPECT_EQ(std::u16string(out), u"English (United States)");
  EXPECT_GT(GetLocaleInfoW(0x0009, LOCALE_ILANGUAGE, out, 128), 0);
  EXPECT_EQ(std::u16string(out), u"0409");
  DWORD number = 0;
  // With LOCALE_RETURN_NUMBER the buffer receives a binary DWORD instead of text. Its size is
  // still counted in WCHARs, so four bytes are passed and reported as 2.
  EXPECT_EQ(GetLocaleInfoW(0x0009, LOCALE_ILANGUAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number), 2), 2);
  EXPECT_EQ(number, 0x0409u);
  // The name of the identifier itself stays the neutral one.
  ASSERT_GT(LCIDToLocaleName(0x0009, out, 128, 0), 0);
  EXPECT_EQ(std::u16string(out), u"en");

  // One rule for every language: each neutral answers as the locale it converts to.
  const SYSTEMTIME when = Time(2026, 12, 22, 15, 4, 5);
  int neutrals = 0;
  // Walks the whole 10-bit primary language range with the sublanguage bits at zero, which covers
  // every possible neutral without a sort. The invariant locale falls in this range and is valid,
  // but has no sublanguage to resolve to.
  for (LCID neutral = 1; neutral < 0x400; ++neutral) {
    if (neutral == LOCALE_INVARIANT || !IsValidLocale(neutral, LCID_SUPPORTED)) continue;
    SCOPED_TRACE(neutral);
    ++neutrals;
    const LCID specific = ConvertDefaultLocale(neutral);
    // The mask selects the sublanguage bits, so a zero here would mean the neutral was handed back
    // unresolved.
    EXPECT_NE(specific & 0xFC00, 0u);
    for (LCTYPE type : {LOCALE_SNAME, LOCALE_ILANGUAGE, LOCALE_SLANGUAGE, LOCALE_SCOUNTRY, LOCALE_SSHORTDATE}) {
      EXPECT_EQ(Info(neutral, type), Info(specific, type)) << type;
    }
    EXPECT_EQ(Date(neutral, DATE_LONGDATE, when, nullptr), Date(specific, DATE_LONGDATE, when, nullptr));
  }
  // Keeps the loop from passing on nothing if validation began to refuse neutrals.
  EXPECT_GT(neutrals, 50);
}

}  // namespace
