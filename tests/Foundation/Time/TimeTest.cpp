#include <gtest/gtest.h>

#include "TestPlatform.h"

#include <stdlib.h>
#include <time.h>

#include <thread>
#include <vector>

#include "Date.h"
#include "Platform.h"
#include "Time.h"

namespace {
// Seconds from 0001-01-01 to 1970-01-01 and to 1997-01-01.
constexpr uint64_t kn8_Epoch = 62135596800ull;
constexpr uint64_t kn8_1997 = 62987673600ull;

// Fixed zones without daylight saving, so that no result depends on today's date.
class TimeTest : public ::testing::Test {
 protected:
  static void v_Zone(const char* qccz_Zone) { test_platform::SetTimeZone(qccz_Zone); }
  void SetUp() override { v_Zone("EST5"); }
  void TearDown() override { v_Zone("EST5"); }
};

TEST_F(TimeTest, ZoneOffsetIsTheLibrarysStandardOffset) {
  EXPECT_EQ(CT_Time::sn_GetZoneOffset(), 18000);
  v_Zone("CET-1");
  EXPECT_EQ(CT_Time::sn_GetZoneOffset(), -3600);
  v_Zone("UTC0");
  EXPECT_EQ(CT_Time::sn_GetZoneOffset(), 0);
  // Zones with daylight saving give their standard offset in every season.
  v_Zone(test_platform::kNewYork);
  EXPECT_EQ(CT_Time::sn_GetZoneOffset(), 18000);
  v_Zone(test_platform::kBerlin);
  EXPECT_EQ(CT_Time::sn_GetZoneOffset(), -3600);
}

// The value counts the wall clock as it reads: a summer time is an hour ahead of its UTC.
TEST_F(TimeTest, NoDaylightSavingCorrection) {
  v_Zone(test_platform::kNewYork);
  EXPECT_EQ(CT_Time::sn8_Convert(852076800), kn8_Epoch + 852076800);
  EXPECT_EQ(CT_Time::sn8_Convert(962409600), kn8_Epoch + 962409600 + 3600);
  const struct tm* pcso = CT_Time::spso_ConvertTm(kn8_Epoch + 962409600 + 3600);
  EXPECT_EQ(pcso->tm_mon, 5);
  EXPECT_EQ(pcso->tm_mday, 30);
  EXPECT_EQ(pcso->tm_hour, 20);
}

// The same value again gives the same record, whatever the caller did to the last one, and
// a new zone gives the new zone's record.
TEST_F(TimeTest, ARepeatedConversionFollowsTheZoneAndNotTheCallersChanges) {
  const uint64_t n8_Value = kn8_Epoch + 962409600 + 18000;  // 2000-07-01 00:00 wall clock in EST5
  struct tm* pso = CT_Time::spso_ConvertTm(n8_Value);
  EXPECT_EQ(pso->tm_mon, 6);
  EXPECT_EQ(pso->tm_mday, 1);
  EXPECT_EQ(pso->tm_hour, 0);
  pso->tm_mday = 15;
  pso->tm_hour = 23;
  pso = CT_Time::spso_ConvertTm(n8_Value);
  EXPECT_EQ(pso->tm_mday, 1);
  EXPECT_EQ(pso->tm_hour, 0);
  // One hour less of Z is one hour more on the wall clock of the same value.
  v_Zone("EST4");
  pso = CT_Time::spso_ConvertTm(n8_Value);
  EXPECT_EQ(pso->tm_mday, 1);
  EXPECT_EQ(pso->tm_hour, 1);
}

TEST_F(TimeTest, DefaultIsStartOf1997LocalTime) {
  struct {
    const char* qccz_Zone;
    int32_t n_Zone;
  } const aso_Zones[] = {{"EST5", 18000}, {"CET-1", -3600}, {"UTC0", 0}, {"XST-13", -46800}};
  for (const auto& so : aso_Zones) {
    v_Zone(so.qccz_Zone);
    const CT_Time co_Time;
    EXPECT_EQ(co_Time.n8_Get(), kn8_1997 + uint64_t(int64_t(so.n_Zone))) << so.qccz_Zone;
    // 1997-01-01 00:00:00 UTC is 852076800; local midnight lies Z seconds later.
    EXPECT_EQ(co_Time.n_Get(), uint32_t(852076800 + so.n_Zone)) << so.qccz_Zone;
    CT_Time co_Copy;
    co_Copy.v_SetCurrent();
    co_Copy = co_Time;
    EXPECT_EQ(co_Copy.n8_Get(), co_Time.n8_Get());
    EXPECT_EQ(co_Copy.n_Get(), co_Time.n_Get());
  }
}

TEST_F(TimeTest, ConversionsBetweenTheTwoValues) {
  v_Zone("UTC0");
  EXPECT_EQ(CT_Time::sn8_Convert(0), kn8_Epoch);
  EXPECT_EQ(CT_Time::sn_Convert(kn8_Epoch), 0u);
  EXPECT_EQ(CT_Time::sn8_Convert(852076800), kn8_1997);
  // The 32-bit library rejects times from 2^31 on, and its mktime has no dates outside them.
  EXPECT_EQ(CT_Time::sn8_Convert(0x80000000u), 0u);
  EXPECT_EQ(CT_Time::sn8_Convert(0xFFFFFFFFu), 0u);
  EXPECT_EQ(CT_Time::sn_Convert(kn8_Epoch - 1), UINT32_MAX);
  EXPECT_EQ(CT_Time::sn_Convert(0), UINT32_MAX);
  EXPECT_EQ(CT_Time::sn_Convert(kn8_Epoch + 0x80000000ull), UINT32_MAX);
  EXPECT_EQ(CT_Time::sn_Convert(kn8_Epoch + 0x7FFFFFFFull), 0x7FFFFFFFu);

  // The value counts the local wall clock plus Z, so it is the same in every zone.
  for (const char* qccz_Zone : {"EST5", "CET-1", "UTC0", "XST-13"}) {
    v_Zone(qccz_Zone);
    for (uint32_t n_Time : {0u, 86399u, 852076800u, 951782400u, 1000000000u, 0x7FFFFFFFu}) {
#ifdef _WIN32
      // Windows' mktime refuses a local time before 1970-01-01 00:00, which the first hours
      // of the epoch are west of Greenwich.
      if (n_Time < 86400 && qccz_Zone[0] == 'E') continue;
#endif
      EXPECT_EQ(CT_Time::sn8_Convert(n_Time), kn8_Epoch + n_Time) << qccz_Zone << " " << n_Time;
      EXPECT_EQ(CT_Time::sn_Convert(CT_Time::sn8_Convert(n_Time)), n_Time) << qccz_Zone << " " << n_Time;
    }
  }
}

TEST_F(TimeTest, CurrentMoment) {
  // Set afterwards and built set to it, in zones west and east of UTC.
  for (const char* qccz_Zone : {"", "EST5EDT,M3.2.0,M11.1.0", "JST-9"}) {
    if (*qccz_Zone) v_Zone(qccz_Zone);
    SCOPED_TRACE(qccz_Zone);
    CT_Time co_Time;
    const uint32_t n_Before = uint32_t(time(nullptr));
    co_Time.v_SetCurrent();
    const CT_Time co_Built(CT_Time::ke_Current);
    const uint32_t n_After = uint32_t(time(nullptr));
    for (const CT_Time* pcco : {static_cast<const CT_Time*>(&co_Time), &co_Built}) {
      EXPECT_GE(pcco->n_Get(), n_Before);
      EXPECT_LE(pcco->n_Get(), n_After);
      EXPECT_EQ(pcco->n8_Get(), CT_Time::sn8_Convert(pcco->n_Get()));
    }
  }
}

TEST_F(TimeTest, SystemTimeRecords) {
  SYSTEMTIME so_Time;
  CT_Time::sv_ConvertToSystemTime(&so_Time, CT_Time().n8_Get());
  EXPECT_EQ(so_Time.wYear, 1997);
  EXPECT_EQ(so_Time.wMonth, 1);
  EXPECT_EQ(so_Time.wDay, 1);
  EXPECT_EQ(so_Time.wDayOfWeek, 3);
  EXPECT_EQ(so_Time.wHour, 0);
  EXPECT_EQ(so_Time.wMinute, 0);
  EXPECT_EQ(so_Time.wSecond, 0);
  EXPECT_EQ(so_Time.wMilliseconds, 0);

  // Weekday and milliseconds of the input are not read.
  SYSTEMTIME so_In = {2000, 2, 6, 29, 23, 59, 58, 999};
  const uint64_t n8_Value = CT_Time::sn8_ConvertSystemTime(&so_In);
  EXPECT_EQ(n8_Value, (uint64_t(730179 - 1) * 86400) + 23 * 3600 + 59 * 60 + 58 + 18000);
  CT_Time::sv_ConvertToSystemTime(&so_Time, n8_Value);
  EXPECT_EQ(so_Time.wYear, 2000);
  EXPECT_EQ(so_Time.wMonth, 2);
  EXPECT_EQ(so_Time.wDay, 29);
  EXPECT_EQ(so_Time.wDayOfWeek, 2);
  EXPECT_EQ(so_Time.wHour, 23);
  EXPECT_EQ(so_Time.wMinute, 59);
  EXPECT_EQ(so_Time.wSecond, 58);
  EXPECT_EQ(so_Time.wMilliseconds, 0);
  EXPECT_EQ(CT_Time::sn_ConvertSystemTime(&so_In), 951868798u + 18000);
}

// Broken-down time to value and back, over the whole range of four-digit years and every
// second of a day: date, time of day and weekday come back.
TEST_F(TimeTest, BrokenDownTimeRoundTrips) {
  EXPECT_EQ(CT_Time::sn8_ConvertTm(nullptr), 0u);
  struct tm so_Extreme = {};
  so_Extreme.tm_sec = so_Extreme.tm_min = so_Extreme.tm_hour = so_Extreme.tm_mon = so_Extreme.tm_year = INT32_MAX;
  so_Extreme.tm_mday = INT32_MIN;
  (void)CT_Time::sn8_ConvertTm(&so_Extreme);
  (void)CT_Time::spso_ConvertTm(UINT64_MAX);
  for (const char* qccz_Zone : {"EST5", "XST-13"}) {
    v_Zone(qccz_Zone);
    uint32_t n_Seed = 12345;
    for (int n = 0; n < 20000; ++n) {
      n_Seed = n_Seed * 1103515245u + 12345u;
      const uint32_t n_Day = 1 + n_Seed % 3652059;
      const uint32_t n_Second = (n_Seed >> 7) % 86400;
      const CT_Date co_Date(n_Day);
      struct tm so_In = {};
      so_In.tm_year = co_Date.n_GetYear() - 1900;
      so_In.tm_mon = co_Date.n_GetMonth() - 1;
      so_In.tm_mday = co_Date.n_GetDay();
      so_In.tm_hour = int(n_Second / 3600);
      so_In.tm_min = int(n_Second / 60 % 60);
      so_In.tm_sec = int(n_Second % 60);
      so_In.tm_wday = 6;  // not read
      const uint64_t n8_Value = CT_Time::sn8_ConvertTm(&so_In);
      ASSERT_EQ(n8_Value, uint64_t(n_Day - 1) * 86400 + n_Second + uint64_t(int64_t(CT_Time::sn_GetZoneOffset())));
      const struct tm* pcso_Out = CT_Time::spso_ConvertTm(n8_Value);
      ASSERT_EQ(pcso_Out->tm_year, so_In.tm_year) << n_Day;
      ASSERT_EQ(pcso_Out->tm_mon, so_In.tm_mon) << n_Day;
      ASSERT_EQ(pcso_Out->tm_mday, so_In.tm_mday) << n_Day;
      ASSERT_EQ(pcso_Out->tm_hour, so_In.tm_hour) << n_Day;
      ASSERT_EQ(pcso_Out->tm_min, so_In.tm_min) << n_Day;
      ASSERT_EQ(pcso_Out->tm_sec, so_In.tm_sec) << n_Day;
      ASSERT_EQ(uint32_t(pcso_Out->tm_wday), n_Day % 7) << n_Day;
    }
  }
  // The first and the last second of the range.
  v_Zone("EST5");
  const struct tm* pcso_First = CT_Time::spso_ConvertTm(18000);
  EXPECT_EQ(pcso_First->tm_year, 1 - 1900);
  EXPECT_EQ(pcso_First->tm_yday, 0);
  EXPECT_EQ(pcso_First->tm_wday, 1);
  const struct tm* pcso_Last = CT_Time::spso_ConvertTm(uint64_t(3652059) * 86400 - 1 + 18000);
  EXPECT_EQ(pcso_Last->tm_year, 9999 - 1900);
  EXPECT_EQ(pcso_Last->tm_yday, 364);
  EXPECT_EQ(pcso_Last->tm_hour, 23);
  EXPECT_EQ(pcso_Last->tm_sec, 59);
}

// Each thread keeps its own broken-down record: a result stays put while other threads
// convert other values.
TEST_F(TimeTest, ConcurrentConversionsKeepTheirResults) {
  constexpr int kn_Threads = 6;
  std::vector<std::thread> aco_Threads;
  std::vector<int> an_Wrong(kn_Threads, 0);
  for (int t = 0; t < kn_Threads; ++t) {
    aco_Threads.emplace_back([t, &an_Wrong] {
      const uint64_t n8_Value = kn8_1997 + uint64_t(t) * 86400 * 40 + 18000;
      const struct tm* pcso = CT_Time::spso_ConvertTm(n8_Value);
      const int n_Month = pcso->tm_mon;
      for (int n = 0; n < 20000; ++n) {
        const struct tm* pcso_Again = CT_Time::spso_ConvertTm(n8_Value + uint64_t(n % 3600));
        if (pcso_Again->tm_mon != n_Month || pcso_Again->tm_sec != n % 60) ++an_Wrong[t];
        SYSTEMTIME so_Time;
        CT_Time::sv_ConvertToSystemTime(&so_Time, n8_Value);
        if (so_Time.wMonth != n_Month + 1) ++an_Wrong[t];
      }
    });
  }
  for (auto& co : aco_Threads) co.join();
  for (int t = 0; t < kn_Threads; ++t) EXPECT_EQ(an_Wrong[t], 0) << t;
}
}  // namespace
