// Date arithmetic, number rendering and the code-page cache, each beside a peer that does the
// same work: the standard library's civil calendar, its formatted output and the platform's
// own locale query.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <time.h>

#include <chrono>

#include "CString.h"
#include "Date.h"
#include "Language.h"
#include "Number.h"
#include "Platform.h"
#include "Time.h"

namespace {
// 1 January 1970 counted with 1 January of year 1 as day 1. It converts n_Day to and from the
// 1970-based count of chrono's sys_days.
constexpr uint32_t kn_UnixEpochDay = 719163;

void BM_DayNumberRoundTrip_CTDate(benchmark::State& state) {
  uint32_t n_Day = 700000;
  for (auto _ : state) {
    CT_Date co_Date(n_Day);
    benchmark::DoNotOptimize(co_Date.n_GetDayNumber());
    // Steps to another date each round and stays between 7919 and 3007918; the peer runs through
    // the same series.
    n_Day = n_Day % 3000000 + 7919;
  }
}
BENCHMARK(BM_DayNumberRoundTrip_CTDate);

void BM_DayNumberRoundTrip_Chrono(benchmark::State& state) {
  namespace chr = std::chrono;
  uint32_t n_Day = 700000;
  for (auto _ : state) {
    // The day is widened to a signed type before the subtraction, since the first one gives 700000
    // - 719163 = -19163, which unsigned arithmetic would wrap.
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
    // A day and 13 seconds further each round; the mask keeps the value within 31 bits, so both
    // benchmarks pass through the same non-negative times.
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

void BM_FormatNumber_sv_FormatNumber(benchmark::State& state) {
  CT_CString co_Result;
  int32_t n_Value = 123456789;
  for (auto _ : state) {
    sv_FormatNumber(&co_Result, n_Value, CT_String::kn_All, ',', '.', 2);
    benchmark::DoNotOptimize(co_Result.qccz_Get());
    n_Value ^= 0x5A5A;
  }
}
BENCHMARK(BM_FormatNumber_sv_FormatNumber);

// The peer writes the same fixed-point text without grouping into a CT_CString.
void BM_FormatNumber_Snprintf(benchmark::State& state) {
  CT_CString co_Result;
  int32_t n_Value = 123456789;
  for (auto _ : state) {
    char ac_Text[32];
    // 123456789 becomes 1234567.89. This works for non-negative values only, as % gives a negative
    // remainder otherwise; the XOR below touches just the low 15 bits and leaves the sign alone.
    snprintf(ac_Text, sizeof ac_Text, "%d.%02d", n_Value / 100, n_Value % 100);
    co_Result.v_Set(ac_Text, CT_String::kn_All, CT_String::kn_OwnCodePage);
    benchmark::DoNotOptimize(co_Result.qccz_Get());
    n_Value ^= 0x5A5A;
  }
}
BENCHMARK(BM_FormatNumber_Snprintf);

// Eight locales over seven ANSI code pages (the first two share 1252). The loops below index with
// n % 8, so the count and that number must change together.
const uint32_t kan_Locales[] = {0x0409, 0x0407, 0x0411, 0x041E, 0x0401, 0x040D, 0x0419, 0x0804};

void BM_AnsiCodePage_Cached(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(CT_Language::sn_GetAnsiCodePage(kan_Locales[n++ % 8]));
}
BENCHMARK(BM_AnsiCodePage_Cached)->Threads(1)->Threads(4);

void BM_AnsiCodePage_PlatformQuery(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) {
    // A code page has at most five digits, so eight bytes hold it with the terminator.
    char ac_Info[8];
    GetLocaleInfoA(kan_Locales[n++ % 8], LOCALE_IDEFAULTANSICODEPAGE, ac_Info, sizeof ac_Info);
    benchmark::DoNotOptimize(CT_Language::sn_ParseDecimal(ac_Info));
  }
}
BENCHMARK(BM_AnsiCodePage_PlatformQuery)->Threads(1)->Threads(4);
}  // namespace

BENCHMARK_MAIN();
