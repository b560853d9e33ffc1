/*
 * Checks how a platform version turns into a family code and when the version query refuses a
 * record. PlatformSetVersion only changes what the platform reports; the family answer follows
 * once sv_ProbePlatform has run, so the two calls go in that order.
 */
#include <gtest/gtest.h>

#include "TestPlatform.h"

#include "Platform.h"
#include "Probe.h"

namespace {

TEST(Probe, FamilyCodeForEachPlatform) {
  SKIP_WITHOUT_PLATFORM_SWITCHES();
  struct Case {
    DWORD n_Platform, n_Major, n_Minor;
    int32_t n_Family;
  };
  EXPECT_EQ(sn_GetPlatformFamily(), 7);  // set at start-up from the default NT-family version
  for (Case c : {Case{2, 5, 1, 9},
                 {2, 5, 2, 9},
                 {2, 5, 0, 8},
                 {2, 4, 0, 7},
                 {2, 3, 51, 7},
                 {2, 6, 1, 7},
                 {2, 10, 0, 7},
                 {1, 4, 10, 4},
                 {1, 4, 90, 4},
                 {1, 4, 0, 2},
                 {0, 3, 11, 1},
                 {3, 2, 0, 5},
                 {3, 5, 1, 5},
                 {4, 1, 0, 7},
                 {9, 0, 0, 7}}) {
    PlatformSetVersion(c.n_Platform, c.n_Major, c.n_Minor);
    sv_ProbePlatform();
    EXPECT_EQ(sn_GetPlatformFamily(), c.n_Family) << c.n_Platform << " " << c.n_Major << "." << c.n_Minor;
  }
  // The version set here and the family probed from it outlive the loop, so both are put back
  // before the test ends.
  PlatformResetVersion();
  sv_ProbePlatform();
  EXPECT_EQ(sn_GetPlatformFamily(), 7);
}

TEST(Probe, VersionQueryChecksTheRecordSize) {
  OSVERSIONINFOA so = {};
  so.dwOSVersionInfoSize = 100;
  EXPECT_FALSE(GetVersionExA(&so));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  so.dwOSVersionInfoSize = sizeof so;
  // Five 4-byte fields and 128 bytes of text make 20 + 128 = 148.
  ASSERT_EQ(sizeof so, 148u);
  EXPECT_TRUE(GetVersionExA(&so));
  EXPECT_EQ(so.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
}

}  // namespace
