// Date arithmetic, each beside a peer that does the same work: the standard library's civil
// calendar and its broken-down time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

#include "Date.h"
#include "Time.h"

namespace {
// Times two conversions, day number to calendar date and back, and seconds to broken-down time.
// Each pair of loops starts from the same value and steps it alike, so both sides work through the
// same sequence. The constant is the day number that falls on day 0 of sys_days.
constexpr uint32_t kn_UnixEpochDay = 719163;

void BM_DayNumberRoundTrip_CTDate(benchmark::State& state) {
  uint32_t n_Day = 700000;
  for (auto _ : state) {
    CT_Date co_Date(n_Day);
    benchmark::DoNotOptimize(co_Date.n_GetDayNumber());
    // The remainder keeps the day number at or below 2999999 + 7919 = 3007918.
    n_Day = n_Day % 3000000 + 7919;
  }
}
BENCHMARK(BM_DayNumberRoundTrip_CTDate);

void BM_DayNumberRoundTrip_Chrono(benchmark::State& state) {
  namespace chr = std::chrono;
  uint32_t n_Day = 700000;
  for (auto _ : state) {
    // Widened to signed first, because earlier days go negative: 700000 - 719163 = -19163.
    const chr::year_month_day co_Date{chr::sys_days{chr::days{int64_t(n_Day) - kn_UnixEpochDay}}};
    benchmark::DoNotOptimize(chr::sys_days{co_Date}.time_since_epoch().count() + kn_UnixEpochDay);
    n_Day = n_Day % 3000000 + 7919;
  }
}
BENCHMARK(BM_DayNumberRoundTrip_Chrono);

void BM_ConvertToBrokenDown_CTTime(benchmark::State& state) {
  uint32_t n_Time = 852076800;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CT_Time::spso_ConvertTm(CT_Time::sn8_Convert(n_Time))->tm_mday);
    // Steps a day and 13 seconds; the mask wraps below 2^31.
    n_Time = (n_Time + 86413) & 0x7FFFFFFF;
  }
}
BENCHMARK(BM_ConvertToBrokenDown_CTTime);

void BM_ConvertToBrokenDown_Localtime(benchmark::State& state) {
  time_t n_Time = 852076800;
  for (auto _ : state) {
    struct tm so_Tm;
    localtime_r(&n_Time, &so_Tm);
    time_t n_Again = n_Time;
    benchmark::DoNotOptimize(gmtime_r(&n_Again, &so_Tm)->tm_mday);
    n_Time = (n_Time + 86413) & 0x7FFFFFFF;
  }
}
BENCHMARK(BM_ConvertToBrokenDown_Localtime);

}  // namespace

BENCHMARK_MAIN();
