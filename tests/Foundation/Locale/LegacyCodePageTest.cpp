// Runs with a legacy system ANSI code page (PLATFORM_ACP=1252): every locale then reports its
// own legacy ANSI code page, and narrow platform text travels in it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "CString.h"
#include "Calendar.h"
#include "Language.h"
#include "Platform.h"
#include "Probe.h"
#include "Time.h"
#include "UString.h"

namespace {
std::u16string s_Wide(const CT_String* pcco) {
  CT_UString co_Wide;
  co_Wide.vv_Set(pcco);
  return co_Wide.qcuz_Get();
}

TEST(LegacyCodePageTest, LocalesReportTheirOwnAnsiCodePage) {
  ASSERT_STREQ(getenv("PLATFORM_ACP"), "1252");
  struct {
    uint32_t n_Locale, n_CodePage;
  } const aso_Cases[] = {
      {0x0409, 1252},
      {0x0407, 1252},
      {0x0411, 932},
      {0x041E, 874},
      {0x0401, 1256},
      {0x040D, 1255},
      {0x0419, 1251},
      {0x0405, 1250},
      {0x0404, 950},
      {0x0804, 936},
      // Unicode-only: code page 0, which narrow strings read as the system ANSI code page.
      {0x0439, 0},
  };
  for (const auto& so : aso_Cases) {
    EXPECT_EQ(CT_Language::sn_GetAnsiCodePage(so.n_Locale), so.n_CodePage) << std::hex << so.n_Locale;
    uint32_t n_Cached = 99;
    EXPECT_TRUE(CT_Language::sb_GetCachedCodePage(so.n_Locale, &n_Cached));
    EXPECT_EQ(n_Cached, so.n_CodePage);
  }
}

// Narrow renderings are in the locale's code page and tagged with it, so that they convert
// back to the platform's wide rendering; a wide result gets the same text on either path.
TEST(LegacyCodePageTest, RenderingsCarryTheLocalesCodePage) {
  struct {
    uint32_t n_Locale;
    const char* qccz_Picture;
    uint32_t n_CodePage;
    const char* qccz_Bytes;
    const char16_t* qcuz_Text;
  } const aso_Cases[] = {
      {0x0411, "dddd", 932, "\x90\x85\x97\x6A\x93\xFA", u"水曜日"},
      {0x041E, "MMMM", 874, "\xC1\xA1\xC3\xD2\xA4\xC1", u"มกราคม"},
      {0x0407, "dddd", 1252, "Mittwoch", u"Mittwoch"},
  };
  for (const auto& so : aso_Cases) {
    CT_CString co_Picture(so.qccz_Picture, CT_String::kn_All, 0);
    CT_CString co_Narrow;
    CT_Time().v_FormatDate(&co_Narrow, &co_Picture, so.n_Locale, 0);
    EXPECT_STREQ(co_Narrow.qccz_Get(), so.qccz_Bytes) << std::hex << so.n_Locale;
    EXPECT_EQ(co_Narrow.n_GetCodePage(), so.n_CodePage);
    EXPECT_EQ(s_Wide(&co_Narrow), so.qcuz_Text);

    for (DWORD n_Platform : {VER_PLATFORM_WIN32_NT, VER_PLATFORM_WIN32_WINDOWS}) {
      PlatformSetVersion(n_Platform, 4, 10);
      sv_ProbePlatform();
      CT_UString co_Wide;
      CT_Time().v_FormatDate(&co_Wide, &co_Picture, so.n_Locale, 0);
      EXPECT_EQ(std::u16string(co_Wide.qcuz_Get()), so.qcuz_Text) << std::hex << so.n_Locale << " " << n_Platform;
    }
    PlatformResetVersion();
    sv_ProbePlatform();
  }
}

TEST(LegacyCodePageTest, CalendarNamesCarryTheLocalesCodePage) {
  CT_CString co_Name;
  ASSERT_TRUE(CT_Calendar::b_GetCalendarName(0x041E, &co_Name));
  EXPECT_EQ(co_Name.n_GetCodePage(), 874u);
  EXPECT_EQ(s_Wide(&co_Name), u"ปฏิทินพุทธ");

  CT_CString co_Alternative;
  ASSERT_TRUE(CT_Calendar::b_GetAlternativeCalendarName(0x040D, &co_Alternative));
  EXPECT_EQ(co_Alternative.n_GetCodePage(), 1255u);
  EXPECT_EQ(s_Wide(&co_Alternative), u"לוח השנה העברי");
}
}  // namespace
