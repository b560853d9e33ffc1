// The two routes of a rendering, compared request by request: the wide call, and the narrow
// call in the locale's ANSI code page. The suite runs under the default UTF-8 system code
// page (foundation_time_test) and under 1252 (foundation_time_legacy_test), which is the page
// of the locales that have none.
#include <gtest/gtest.h>

#include "TestPlatform.h"

#include <time.h>

#include <random>
#include <string>
#include <vector>

#include "CString.h"
#include "ErrorManager.h"
#include "Language.h"
#include "Platform.h"
#include "Probe.h"
#include "Time.h"
#include "UString.h"

namespace {
using Text = std::basic_string<WCHAR>;

constexpr uint32_t kn_AltCalendar = 4;  // DATE_USE_ALT_CALENDAR

// English, German, Russian, Japanese, Hindi (no page of its own), Arabic (Hijri), Thai
// (Buddhist era), Hebrew, Korean, Greek, Maltese.
const uint32_t kan_Locales[] = {1033, 1031, 1049, 1041, 1081, 1025, 1054, 1037, 1042, 1032, 1082};

Text s_Text(const WCHAR* qcuz) { return Text(qcuz); }

// Pictures written out, with literals of many pages, one no page but UTF-8 carries, and a
// lone surrogate.
std::vector<Text> so_Pictures() {
  std::vector<Text> so = {
      s_Text(OLESTR("dddd, MMMM dd, yyyy")),
      s_Text(OLESTR("ddd d MMM yy gg")),
      s_Text(OLESTR("d/M/y H:m:s")),
      s_Text(OLESTR("hh:mm:ss tt")),
      s_Text(OLESTR("HH 'h' mm")),
      s_Text(OLESTR("'['MMMM']' t")),
      s_Text(OLESTR("yyyy'\u5E74'M'\u6708'd'\u65E5'")),
      s_Text(OLESTR("d' ta\u2019 'MMMM")),
      s_Text(OLESTR("dddd '\u20AC \u00E9t\u00E9 \u0436'")),
      s_Text(OLESTR("'\U0001F600' yyyy")),
      s_Text(OLESTR("")),
  };
  so.push_back(Text(1, WCHAR(0xD800)) + OLESTR(" d"));
  // Whole in the wide buffer, too long for the narrow one in a page of two or three bytes a
  // character (where Wine cuts the text instead of failing).
  if (!test_platform::kOnWindows) {
    Text s_Names;
    for (int n = 0; n < 8; ++n) s_Names += OLESTR("dddd MMMM ");
    so.push_back(s_Names);
  }
  return so;
}

// Pictures drawn from the tokens of both kinds, the same ones on every run.
std::vector<Text> so_RandomPictures(size_t n_Count) {
  const WCHAR* const aqcuz_Tokens[] = {
      OLESTR("d"),   OLESTR("dd"),   OLESTR("ddd"), OLESTR("dddd"),     OLESTR("M"),        OLESTR("MM"),
      OLESTR("MMM"), OLESTR("MMMM"), OLESTR("y"),   OLESTR("yy"),       OLESTR("yyyy"),     OLESTR("gg"),
      OLESTR("h"),   OLESTR("HH"),   OLESTR("mm"),  OLESTR("ss"),       OLESTR("t"),        OLESTR("tt"),
      OLESTR(" "),   OLESTR(", "),   OLESTR("'x'"), OLESTR("'\u00B7'"), OLESTR("'\u3000'"), OLESTR("''"),
  };
  std::mt19937 co_Random(33);
  std::uniform_int_distribution<size_t> co_Token(0, sizeof aqcuz_Tokens / sizeof aqcuz_Tokens[0] - 1);
  std::uniform_int_distribution<int> co_Length(1, 10);
  std::vector<Text> so;
  for (size_t n = 0; n < n_Count; ++n) {
    Text s;
    for (int n_Token = co_Length(co_Random); n_Token > 0; --n_Token) s += aqcuz_Tokens[co_Token(co_Random)];
    so.push_back(s);
  }
  return so;
}

Text s_Wide(const CT_UString& co) { return Text(co.qcuz_Get(), co.vn_GetLength()); }

// The platform's own conversions, which the narrow calls make.
Text s_Widened(const char* qccz_Text, uint32_t n_Page) {
  WCHAR au_Text[4 * CT_Time::kn_RenderRoom];
  const int n = MultiByteToWideChar(n_Page, 0, qccz_Text, -1, au_Text, int(sizeof au_Text / sizeof au_Text[0]));
  return n > 0 ? Text(au_Text, size_t(n - 1)) : Text();
}

std::string s_Narrowed(const Text& s_Text, uint32_t n_Page) {
  if (s_Text.empty()) return std::string();
  const int n = WideCharToMultiByte(n_Page, 0, s_Text.data(), int(s_Text.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(n_Page, 0, s_Text.data(), int(s_Text.size()), &s[0], n, nullptr, nullptr);
  return s;
}

struct st_Request {
  bool b_Date;
  uint32_t n_Locale;
  uint32_t n_Flags;
  const Text* ps_Picture;
};

std::string s_Describe(const st_Request& so) {
  std::string s = (so.b_Date ? "date " : "time ") + std::to_string(so.n_Locale) + " flags " +
                  std::to_string(so.n_Flags) + " picture";
  for (WCHAR u : *so.ps_Picture) s += " " + std::to_string(unsigned(u));
  return s;
}

void v_Render(const CT_Time& co_Time, const st_Request& so, CT_String* pco_Result, const CT_String* pcco_Picture) {
  if (so.b_Date)
    co_Time.v_FormatDate(pco_Result, pcco_Picture, so.n_Locale, so.n_Flags);
  else
    co_Time.v_FormatTime(pco_Result, pcco_Picture, so.n_Locale);
}

template <typename Body>
void v_ForEachRequest(const std::vector<Text>& so_Pictures, Body fn_Body) {
  for (uint32_t n_Locale : kan_Locales)
    for (const Text& s_Picture : so_Pictures) {
      fn_Body(st_Request{true, n_Locale, 0, &s_Picture});
      fn_Body(st_Request{true, n_Locale, kn_AltCalendar, &s_Picture});
      fn_Body(st_Request{false, n_Locale, 0, &s_Picture});
    }
}

class RouteTest : public ::testing::Test {
 protected:
  void SetUp() override { test_platform::SetTimeZone("EST5"); }
  void TearDown() override {
    PlatformResetVersion();
    sv_ProbePlatform();
  }

  // The narrow route is the wide route between two conversions: the picture narrowed with
  // the locale's page as the class library narrows it (UTF-8 a unit at a time, so that no
  // character beyond U+FFFF survives) and read with the platform's conversion, and the
  // wide text narrowed with the platform's conversion, unless that takes more bytes than
  // the narrow call may give; then the narrow call fails, leaving its result as it was.
  static void v_CompareRoutes(const st_Request& so) {
    const CT_Time co_Time;
    const uint32_t n_Page = CT_Language::sn_GetAnsiCodePage(so.n_Locale);
    const CT_UString co_Picture(so.ps_Picture->c_str(), uint32_t(so.ps_Picture->size()));
    CT_CString co_PagePicture(n_Page);
    co_PagePicture.vv_Set(&co_Picture);
    const CT_UString co_Carried(s_Widened(co_PagePicture.qccz_Get(), n_Page).c_str(), CT_String::kn_All);

    CT_UString co_Wide;
    v_Render(co_Time, so, &co_Wide, &co_Carried);
    const std::string s_Expected = s_Narrowed(s_Wide(co_Wide), n_Page);

    CT_CString co_Narrow("kept", CT_String::kn_All, 1252);
    v_Render(co_Time, so, &co_Narrow, &co_Picture);
    if (s_Expected.size() >= size_t(CT_Time::kn_RenderRoom)) {
      EXPECT_STREQ(co_Narrow.qccz_Get(), "kept") << s_Describe(so);
      return;
    }
    EXPECT_EQ(std::string(co_Narrow.qccz_Get()), s_Expected) << s_Describe(so);
    EXPECT_EQ(co_Narrow.n_GetCodePage(), n_Page) << s_Describe(so);
    // Where the page holds the text whole, reading it back gives the wide text.
    if (s_Widened(s_Expected.c_str(), n_Page) == s_Wide(co_Wide)) {
      EXPECT_EQ(s_Wide(CT_UString(&co_Narrow)), s_Wide(co_Wide)) << s_Describe(so);
    }
  }

  // The sample (the current moment into a wide buffer) renders what a wide result of the
  // current moment's value renders, by whichever route the platform family takes.
  static void v_CompareSample(const st_Request& so) {
    // Wine's wide date call (its 32-bit one at least) looks for a day after a month's full name
    // in steps of the name's length, on past the picture's end, and names the month by what it
    // meets there: both calls get the picture followed by the same NULs.
    const Text s_Picture = *so.ps_Picture + Text(test_platform::kOnWindows ? 8 : 0, WCHAR(0));
    const CT_UString co_Picture(s_Picture.c_str(), uint32_t(s_Picture.size()));
    WCHAR au_Sample[CT_Time::kn_RenderRoom];
    uint32_t n_Sample = 0;
    CT_UString co_Value;
    for (int n_Try = 0; n_Try < 5; ++n_Try) {  // again when a second passes in between
      const time_t n_Before = time(nullptr);
      n_Sample = so.b_Date ? CT_Time::sn_FormatCurrentDate(au_Sample, s_Picture.c_str(), so.n_Locale, so.n_Flags)
                           : CT_Time::sn_FormatCurrentTime(au_Sample, s_Picture.c_str(), so.n_Locale);
      co_Value = CT_UString();
      v_Render(CT_Time(CT_Time::ke_Current), so, &co_Value, &co_Picture);
      if (time(nullptr) == n_Before) break;
    }
    EXPECT_EQ(Text(au_Sample, n_Sample), s_Wide(co_Value)) << s_Describe(so);
  }
};

TEST_F(RouteTest, TheNarrowRouteGivesTheWideTextInTheLocalesPage) {
  SKIP_ON_WINDOWS(
      "Wine's 8-bit calls are not its wide ones between conversions: its date names ru-RU's months "
      "in the nominative, and its time call reads the picture in another page than the locale's");
  const std::vector<Text> so_Written = so_Pictures();
  v_ForEachRequest(so_Written, v_CompareRoutes);
  const std::vector<Text> so_Drawn = so_RandomPictures(40);
  v_ForEachRequest(so_Drawn, v_CompareRoutes);
}

TEST_F(RouteTest, TheSampleRendersWhatTheValueRendersOnEitherRoute) {
  const std::vector<Text> so_Written = so_Pictures();
  v_ForEachRequest(so_Written, v_CompareSample);
  SKIP_WITHOUT_PLATFORM_SWITCHES();
  // A family without the wide calls takes the narrow route for the sample too.
  PlatformSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
  sv_ProbePlatform();
  ASSERT_LT(sn_GetPlatformFamily(), 7);
  v_ForEachRequest(so_Written, v_CompareSample);
}

// A null picture is the empty one, and a rendering the platform refuses gives no text and
// is reported as the value's rendering reports it.
TEST_F(RouteTest, TheSampleOfNothingAndOfARefusal) {
  WCHAR au_Out[CT_Time::kn_RenderRoom];
  EXPECT_EQ(CT_Time::sn_FormatCurrentDate(au_Out, nullptr, 1033, 0), 0u);
  EXPECT_EQ(CT_Time::sn_FormatCurrentTime(au_Out, OLESTR(""), 1033), 0u);
  Text s_Long;
  for (int n = 0; n < 30; ++n) s_Long += OLESTR("'012345678' ");
  if (!test_platform::kOnWindows) {  // Wine cuts the text instead
    EXPECT_EQ(CT_Time::sn_FormatCurrentDate(au_Out, s_Long.c_str(), 1033, 0), 0u);
  }
  EXPECT_EQ(CT_Time::sn_FormatCurrentTime(au_Out, OLESTR("HH"), 0x7409), 0u);  // no such locale
  EXPECT_TRUE(CT_ErrorManager::spco_Get()->b_IsSetError());
}
}  // namespace
