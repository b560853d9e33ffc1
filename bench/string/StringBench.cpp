// The string family beside the C++ standard library's strings and formatted output, on
// the same work in the same run.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "CString.h"
#include "UString.h"
#include "WideFormat.h"

namespace {
constexpr uint32_t kAll = CT_String::kn_All;
// Long enough that std::string has to allocate, as its in-object buffer holds far fewer
// characters, so the copy peer pays for a heap block and 200 bytes each time.
const std::string ks_Text(200, 'a');

// Copying shares the block: one atomic increment whatever the length.
void BM_CopyCString(benchmark::State& state) {
  const CT_CString co(ks_Text.c_str(), kAll, 0);
  for (auto _ : state) {
    CT_CString co_Copy(&co);
    benchmark::DoNotOptimize(co_Copy.qccz_Get());
  }
}
void BM_CopyStdString(benchmark::State& state) {
  const std::string s(ks_Text);
  for (auto _ : state) {
    std::string s_Copy(s);
    benchmark::DoNotOptimize(s_Copy.data());
  }
}

// Appending one character at a time up to 4096: the block grows geometrically from 1 KiB on.
void BM_AppendCString(benchmark::State& state) {
  for (auto _ : state) {
    CT_CString co;
    // Inserting at the current length appends. Asking for that length is part of the timed work,
    // which the peers do inside append.
    for (int n = 0; n < 4096; ++n) co.vv_Insert("x", 1, co.vn_GetLength(), 0);
    benchmark::DoNotOptimize(co.qccz_Get());
  }
}
void BM_AppendStdString(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int n = 0; n < 4096; ++n) s.append("x", 1);
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_FindCString(benchmark::State& state) {
  // The needle starts at offset 200, after characters that never match its first letter, so the
  // match lies past the whole run of 'a'.
  const CT_CString co((ks_Text + "needle").c_str(), kAll, 0);
  const CT_CString co_What("needle", kAll, 0);
  for (auto _ : state) benchmark::DoNotOptimize(co.vn_Find(&co_What, 0));
}
void BM_FindStdString(benchmark::State& state) {
  const std::string s(ks_Text + "needle");
  for (auto _ : state) benchmark::DoNotOptimize(s.find("needle"));
}

void BM_FormatWide(benchmark::State& state) {
  WCHAR au[2048];
  for (auto _ : state) {
    // sn_FormatWide takes a va_list, so this variadic lambda gathers the arguments as a caller of
    // a printf-like function would. Its cost is part of the measured time.
    auto n_Format = [&](const WCHAR* qcu, ...) {
      va_list ao;
      va_start(ao, qcu);
      const uint32_t n = sn_FormatWide(au, 2048, qcu, ao);
      va_end(ao);
      return n;
    };
    benchmark::DoNotOptimize(n_Format(u"%s: %5d, %.2f", u"sample", 1234, 3.14159));
  }
}
// The same values in narrow text: %5d pads 1234 to five places, giving "sample:  1234, 3.14", 19
// characters.
void BM_FormatNarrowSnprintf(benchmark::State& state) {
  char ac[2048];
  for (auto _ : state) benchmark::DoNotOptimize(snprintf(ac, sizeof ac, "%s: %5d, %.2f", "sample", 1234, 3.14159));
}

BENCHMARK(BM_CopyCString);
BENCHMARK(BM_CopyStdString);
BENCHMARK(BM_AppendCString);
BENCHMARK(BM_AppendStdString);
BENCHMARK(BM_FindCString);
BENCHMARK(BM_FindStdString);
BENCHMARK(BM_FormatWide);
BENCHMARK(BM_FormatNarrowSnprintf);
}  // namespace

BENCHMARK_MAIN();
