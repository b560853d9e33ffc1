// The user's default locale comes from the process environment (LC_ALL=de_DE.UTF-8 here).
#include <gtest/gtest.h>

#include "NlsTestSupport.h"

using namespace nlstest;

namespace {

TEST(UserDefault, FollowsTheEnvironment) {
  EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0407u);
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SNAME), "de-DE");
  EXPECT_EQ(Date(0, DATE_LONGDATE, Time(2026, 12, 22), nullptr), "Dienstag, 22. Dezember 2026");
}

}  // namespace
