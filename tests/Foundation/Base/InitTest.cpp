/*
 * Checks that CT_Init calls its function on construction and CT_Exit on destruction, with null
 * skipped.
 */
#include <gtest/gtest.h>

#include "Init.h"

namespace {
int g_Calls = 0;
void v_Count() { ++g_Calls; }

TEST(InitExit, RunTheirFunctionsOnceAndSkipNull) {
  g_Calls = 0;
  { CT_Init co_None(nullptr); }
  { CT_Init co_Named("CT_Sample", "sv_Init", nullptr); }
  { CT_Exit co_None("CT_Sample", "sv_Exit", nullptr); }
  EXPECT_EQ(g_Calls, 0);
  CT_Init co_Start(&v_Count);
  EXPECT_EQ(g_Calls, 1);
  CT_Init co_Named("CT_Sample", "sv_Init", &v_Count);
  EXPECT_EQ(g_Calls, 2);
  {
    CT_Exit co_Exit("CT_Sample", "sv_Exit", &v_Count);
    EXPECT_EQ(g_Calls, 2);
  }
  EXPECT_EQ(g_Calls, 3);
  {
    // Starting from null means the assigned function accounts for both new calls, taking the count
    // from 3 to 5.
    CT_Exit co_Exit("CT_Sample", "sv_Exit", nullptr);
    co_Exit = CT_Exit("CT_Other", "sv_Exit", &v_Count);  // the temporary runs it once, the copy once more
  }
  EXPECT_EQ(g_Calls, 5);
}
}  // namespace
