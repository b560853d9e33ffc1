#include <gtest/gtest.h>

#include "TestPlatform.h"

#include <string.h>

#include <thread>
#include <vector>

#include "Language.h"
#include "Platform.h"
#include "Probe.h"

namespace {
// An identifier of the given primary language with a sublanguage that no locale has.
constexpr uint32_t n_Unknown(uint32_t n_Primary) { return (0x1Du << 10) | n_Primary; }

TEST(LanguageTest, PartsOfAnIdentifier) {
  struct {
    uint32_t n_Locale, n_Primary, n_Sub;
  } const aso_Cases[] = {
      {0x0409, 0x09, 1},     {0x0C04, 0x04, 3},         {0x0812, 0x12, 2}, {0x0007, 0x07, 0},
      {0x00020407, 0x07, 1}, {0xFFFFFFFF, 0x3FF, 0x3F}, {0, 0, 0},
  };
  for (const auto& so : aso_Cases) {
    EXPECT_EQ(CT_Language::sn_GetPrimaryLanguage(so.n_Locale), so.n_Primary) << std::hex << so.n_Locale;
    EXPECT_EQ(CT_Language::sn_GetSubLanguage(so.n_Locale), so.n_Sub) << std::hex << so.n_Locale;
  }
}

TEST(LanguageTest, TableRows) {
  const auto& aso = CT_Language::saso_Languages;
  for (uint32_t n = 1; n < CT_Language::kn_Languages; ++n) EXPECT_LT(aso[n - 1].n_Id, aso[n].n_Id) << n;
  for (uint32_t n = 0; n <= 47; ++n) EXPECT_EQ(aso[n].n_Id, n);
  EXPECT_STREQ(aso[13].qccz_Name, "Hebrew");
  EXPECT_STREQ(aso[13].qccz_Code, "IW");
  EXPECT_STREQ(aso[54].qccz_Name, "Gaelic");
  EXPECT_EQ(aso[54].n_Id, 0x3Cu);
  EXPECT_STREQ(aso[48].qccz_Code, "TS");
  uint32_t n_WithVariants = 0, n_Variants = 0;
  for (const auto& so : aso) {
    if (so.n_Variants) ++n_WithVariants;
    n_Variants += so.n_Variants;
  }
  // Arabic 16, Spanish 20, English 11, German and French 5, Chinese 4, Gaelic 3, nine with 2.
  EXPECT_EQ(n_WithVariants, 16u);
  EXPECT_EQ(n_Variants, 16u + 20 + 11 + 5 + 5 + 4 + 3 + 9 * 2);
}

// The search by halving against a plain scan, for every primary language.
TEST(LanguageTest, LanguageIndexOfEveryPrimaryLanguage) {
  for (uint32_t p = 0; p <= 0x3FF; ++p) {
    uint32_t n_Expected = 0;
    for (uint32_t n = 0; n < CT_Language::kn_Languages; ++n)
      if (CT_Language::saso_Languages[n].n_Id == p) n_Expected = n;
    EXPECT_EQ(CT_Language::sn_GetLanguageIndex(p | 0x0400), n_Expected) << std::hex << p;
  }
  EXPECT_EQ(CT_Language::sn_GetLanguageIndex(0x040D), 13u);
  EXPECT_EQ(CT_Language::sn_GetLanguageIndex(0x3C), 54u);
  EXPECT_EQ(CT_Language::sn_GetLanguageIndex(0x30), 0u);
  EXPECT_EQ(CT_Language::sn_GetLanguageIndex(0x3D), 0u);
}

TEST(LanguageTest, FallbackTable) {
  struct {
    uint32_t n_Locale, n_CodePage;
  } const aso_Cases[] = {
      {0x0401, 1256}, {0x0429, 1256}, {0x0402, 1251}, {0x0419, 1251}, {0x0422, 1251}, {0x0423, 1251}, {0x0404, 950},
      {0x0C04, 950},  {0x0804, 936},  {0x1004, 936},  {0x1404, 936},  {0x0004, 936},  {0x0405, 1250}, {0x040E, 1250},
      {0x0415, 1250}, {0x0418, 1250}, {0x081A, 1250}, {0x041B, 1250}, {0x0424, 1250}, {0x0438, 1250}, {0x0408, 1253},
      {0x040D, 1255}, {0x0411, 932},  {0x0412, 949},  {0x0812, 1361}, {0x0C12, 949},  {0x041E, 874},  {0x041F, 1254},
      {0x0425, 1257}, {0x0426, 1257}, {0x0427, 1257}, {0x042A, 1258}, {0x0409, 1252}, {0x0407, 1252}, {0x0000, 1252},
      {0x0030, 1252}, {0x0439, 1252}, {0xFFFF, 1252},
  };
  for (const auto& so : aso_Cases)
    EXPECT_EQ(CT_Language::sn_GetFallbackCodePage(so.n_Locale), so.n_CodePage) << std::hex << so.n_Locale;
}

// Identifiers the platform has no information for take the code page of their language,
// which the cache then keeps under the identifier.
TEST(LanguageTest, UnknownLocalesTakeTheFallbackAndKeepIt) {
  struct {
    uint32_t n_Locale, n_CodePage;
  } const aso_Cases[] = {
      {n_Unknown(0x01), 1256}, {0x0829, 1256},          {n_Unknown(0x02), 1251}, {0x0C19, 1251},
      {n_Unknown(0x04), 936},  {0x4004, 936},           {n_Unknown(0x05), 1250}, {n_Unknown(0x38), 1250},
      {0x0C18, 1250},          {n_Unknown(0x08), 1253}, {n_Unknown(0x0D), 1255}, {n_Unknown(0x11), 932},
      {n_Unknown(0x12), 949},  {0x0C12, 949},           {n_Unknown(0x1E), 874},  {n_Unknown(0x1F), 1254},
      {n_Unknown(0x26), 1257}, {n_Unknown(0x2A), 1258}, {n_Unknown(0x09), 1252}, {0x03FF, 1252},
      {0x7777, 1252},
  };
  for (const auto& so : aso_Cases) {
    char ac_Info[8];
    ASSERT_EQ(GetLocaleInfoA(so.n_Locale, 0x1004, ac_Info, sizeof ac_Info), 0) << std::hex << so.n_Locale;
    ASSERT_FALSE(CT_Language::sb_IsValidLocale(so.n_Locale)) << std::hex << so.n_Locale;
    uint32_t n_Cached = 0;
    EXPECT_FALSE(CT_Language::sb_GetCachedCodePage(so.n_Locale, &n_Cached));
    EXPECT_EQ(CT_Language::sn_GetAnsiCodePage(so.n_Locale), so.n_CodePage) << std::hex << so.n_Locale;
    ASSERT_TRUE(CT_Language::sb_GetCachedCodePage(so.n_Locale, &n_Cached));
    EXPECT_EQ(n_Cached, so.n_CodePage);
    EXPECT_EQ(CT_Language::sn_GetAnsiCodePage(so.n_Locale), so.n_CodePage);
  }
}

TEST(LanguageTest, CodePageOfKnownLocalesComesFromThePlatform) {
  SKIP_WITH_OTHER_LOCALE_DATA();
  // The platform's default system code page is UTF-8, which every locale then reports.
  for (uint32_t n_Locale : {0x0409u, 0x0407u, 0x0411u, 0x041Eu, 0x0401u}) {
    char ac_Info[8] = {};
    ASSERT_NE(GetLocaleInfoA(n_Locale, 0x1004, ac_Info, sizeof ac_Info), 0);
    EXPECT_EQ(CT_Language::sn_GetAnsiCodePage(n_Locale), uint32_t(atoi(ac_Info))) << std::hex << n_Locale;
    EXPECT_EQ(CT_Language::sn_GetAnsiCodePage(n_Locale), 65001u) << std::hex << n_Locale;
  }
}

TEST(LanguageTest, NumericLocaleInformation) {
  int32_t n_Value = -7;
  EXPECT_TRUE(CT_Language::sb_GetLocaleNumber(0x0409, 0x1009, &n_Value));
  EXPECT_EQ(n_Value, 1);
  n_Value = -7;
  EXPECT_TRUE(CT_Language::sb_GetLocaleNumber(0x0409, 0x0011, &n_Value));  // digits after the point
  EXPECT_EQ(n_Value, 2);
  EXPECT_TRUE(CT_Language::sb_GetLocaleNumber(0x0407, 0x0001, &n_Value));  // the language, as hex text "0407"
  EXPECT_EQ(n_Value, 407);

  // Not a numeric type, or a locale the platform does not know: nothing is written.
  n_Value = -7;
  EXPECT_FALSE(CT_Language::sb_GetLocaleNumber(0x0409, 0x0002, &n_Value));
  EXPECT_FALSE(CT_Language::sb_GetLocaleNumber(0x0409, 0x1003, &n_Value));
  EXPECT_FALSE(CT_Language::sb_GetLocaleNumber(n_Unknown(0x09), 0x1009, &n_Value));
  EXPECT_EQ(n_Value, -7);

  char ac_Text[64];
  EXPECT_FALSE(CT_Language::sb_GetLocaleInfo(n_Unknown(0x09), 0x0002, ac_Text, sizeof ac_Text));
  ASSERT_TRUE(CT_Language::sb_GetLocaleInfo(0x0409, 0x1009, ac_Text, sizeof ac_Text));
  EXPECT_STREQ(ac_Text, "1");
}

TEST(LanguageTest, DecimalTextReadsAsAtoiReadsIt) {
  struct {
    const char* qccz_Text;
    int32_t n_Value;
  } const aso_Cases[] = {
      {"1252", 1252}, {"  42", 42}, {"\t-3x", -3}, {"+8", 8}, {"", 0}, {"x1", 0}, {"0", 0}, {"65001 ", 65001},
  };
  for (const auto& so : aso_Cases) EXPECT_EQ(CT_Language::sn_ParseDecimal(so.qccz_Text), so.n_Value) << so.qccz_Text;
}

// Both families: the NT family asks the platform each time and leaves the locale list alone;
// the others enumerate the platform's locales once and search that list.
TEST(LanguageTest, ValidityOnBothPlatformFamilies) {
  ASSERT_GE(sn_GetPlatformFamily(), 7);
  const uint32_t an_Locales[] = {0x0409, 0x0407, 0x0411, 0x041E, 0x040D, 0x0401, 0x0C04};
  for (uint32_t n : an_Locales) EXPECT_TRUE(CT_Language::sb_IsValidLocale(n)) << std::hex << n;
  EXPECT_FALSE(CT_Language::sb_IsValidLocale(n_Unknown(0x09)));
  EXPECT_FALSE(CT_Language::sb_IsValidLocale(0));
  EXPECT_EQ(CT_Language::sn_GetSystemLocaleCount(), 0u);

  SKIP_WITHOUT_PLATFORM_SWITCHES();
  PlatformSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
  sv_ProbePlatform();
  ASSERT_EQ(sn_GetPlatformFamily(), 4);
  for (uint32_t n : an_Locales) EXPECT_TRUE(CT_Language::sb_IsValidLocale(n)) << std::hex << n;
  EXPECT_FALSE(CT_Language::sb_IsValidLocale(n_Unknown(0x09)));
  EXPECT_FALSE(CT_Language::sb_IsValidLocale(0));
  const uint32_t n_Count = CT_Language::sn_GetSystemLocaleCount();
  EXPECT_GT(n_Count, 50u);
  // Every listed locale is one the platform supports, and the list is not enumerated twice.
  for (uint32_t n = 1; n <= n_Count; ++n) {
    uint32_t n_Locale = 0;
    CT_Language::sso_SystemLocales.co_Locales.v_GetAt(&n_Locale, n);
    EXPECT_NE(IsValidLocale(n_Locale, 2), 0) << std::hex << n_Locale;
  }
  int32_t n_Calendar = 0;
  EXPECT_TRUE(CT_Language::sb_GetLocaleNumber(0x041E, 0x1009, &n_Calendar));
  EXPECT_EQ(CT_Language::sn_GetSystemLocaleCount(), n_Count);

  PlatformResetVersion();
  sv_ProbePlatform();
  EXPECT_GE(sn_GetPlatformFamily(), 7);
}

// Many threads asking at once for code pages of locales nobody asked for before, and checking
// the locale list while another fills it: every answer is the one a single thread gets.
TEST(LanguageTest, ConcurrentUseKeepsEveryAnswer) {
  SKIP_WITHOUT_PLATFORM_SWITCHES();
  PlatformSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 0);
  sv_ProbePlatform();
  constexpr int kn_Threads = 8;
  std::vector<std::thread> aco_Threads;
  std::vector<int> an_Wrong(kn_Threads, 0);
  for (int t = 0; t < kn_Threads; ++t) {
    aco_Threads.emplace_back([t, &an_Wrong] {
      for (uint32_t n = 0; n < 400; ++n) {
        // Shared by all threads: half of the identifiers, so that lookups race insertions.
        // The platform ignores the sort bits, the cache does not: 800 identifiers, all unknown.
        const uint32_t n_Locale = n_Unknown(0x12) | (((n + uint32_t(t) * 200) % 800) << 16);
        if (CT_Language::sn_GetAnsiCodePage(n_Locale) != 949) ++an_Wrong[t];
        if (n % 50 == 0 && !CT_Language::sb_IsValidLocale(0x0409)) ++an_Wrong[t];
      }
    });
  }
  for (auto& co : aco_Threads) co.join();
  for (int t = 0; t < kn_Threads; ++t) EXPECT_EQ(an_Wrong[t], 0) << t;
  PlatformResetVersion();
  sv_ProbePlatform();
}
}  // namespace
