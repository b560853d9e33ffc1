// The system's pages as the settings choose them; built twice, once in the UTF-8 default
// mode and once with the legacy ANSI code page 1252 for an English system locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform.h"

namespace {

bool Legacy() { return std::getenv("PLATFORM_ACP") != nullptr; }

std::u16string ToWide(UINT cp, const std::string& bytes) {
  WCHAR out[32];
  INT n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<INT>(bytes.size()), out, 32);
  return std::u16string(out, n > 0 ? n : 0);
}

TEST(SystemPages, AnsiOemAndMacintoshPages) {
  if (!Legacy()) {
    EXPECT_EQ(65001u, GetACP());
    EXPECT_EQ(65001u, GetOEMCP());
    for (UINT cp : {CP_ACP, CP_OEMCP, CP_MACCP}) EXPECT_EQ(ToWide(cp, "\xC3\xA9"), u"\u00E9") << cp;
    return;
  }
  EXPECT_EQ(1252u, GetACP());
  EXPECT_EQ(437u, GetOEMCP());
  EXPECT_EQ(ToWide(CP_ACP, "\xE9"), u"\u00E9");
  EXPECT_EQ(ToWide(CP_OEMCP, "\x82"), u"\u00E9");
  EXPECT_EQ(ToWide(CP_MACCP, "\x8E"), u"\u00E9");
}

// Needs the locale services: the thread's locale decides.
TEST(SystemPages, ThreadAnsiCodePageFollowsTheThreadLocale) {
  LCID saved = GetThreadLocale();
  ASSERT_TRUE(SetThreadLocale(0x0411));  // ja-JP
  std::u16string japanese = ToWide(CP_THREAD_ACP, Legacy() ? "\x93\xFA" : "\xE6\x97\xA5");
  ASSERT_TRUE(SetThreadLocale(0x0419));  // ru-RU
  std::u16string russian = ToWide(CP_THREAD_ACP, Legacy() ? "\xC6" : "\xD0\x96");
  SetThreadLocale(saved);
  EXPECT_EQ(japanese, u"\u65E5");
  EXPECT_EQ(russian, u"\u0416");
}

}  // namespace
