// Number rendering and the code-page cache, each beside a peer that does the same work: the
// standard library's formatted output and the platform's own locale query.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include "CString.h"
#include "Language.h"
#include "Number.h"
#include "Platform.h"

namespace {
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
    snprintf(ac_Text, sizeof ac_Text, "%d.%02d", n_Value / 100, n_Value % 100);
    co_Result.v_Set(ac_Text, CT_String::kn_All, CT_String::kn_OwnCodePage);
    benchmark::DoNotOptimize(co_Result.qccz_Get());
    n_Value ^= 0x5A5A;
  }
}
BENCHMARK(BM_FormatNumber_Snprintf);

const uint32_t kan_Locales[] = {0x0409, 0x0407, 0x0411, 0x041E, 0x0401, 0x040D, 0x0419, 0x0804};

void BM_AnsiCodePage_Cached(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(CT_Language::sn_GetAnsiCodePage(kan_Locales[n++ % 8]));
}
BENCHMARK(BM_AnsiCodePage_Cached)->Threads(1)->Threads(4);

void BM_AnsiCodePage_PlatformQuery(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) {
    char ac_Info[8];
    GetLocaleInfoA(kan_Locales[n++ % 8], LOCALE_IDEFAULTANSICODEPAGE, ac_Info, sizeof ac_Info);
    benchmark::DoNotOptimize(CT_Language::sn_ParseDecimal(ac_Info));
  }
}
BENCHMARK(BM_AnsiCodePage_PlatformQuery)->Threads(1)->Threads(4);
}  // namespace

BENCHMARK_MAIN();
