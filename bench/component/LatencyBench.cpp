// One GetDateSample with a 19-character picture, through the virtual table and through
// IDispatch::Invoke, beside GetDateFormatW rendering the same picture at the current moment.
// The ratios to GetDateFormatW close the run.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "../RatioReporter.h"
#include "ComponentHost.h"

namespace {

constexpr LCID kLocale = 1033;
const char16_t kPicture[] = u"dddd, MMMM dd, yyyy";
ISubstitution* g_Object = nullptr;
IDispatch* g_Dispatch = nullptr;

void BM_GetDateFormatW(benchmark::State& state) {
  WCHAR out[256];
  for (auto _ : state) benchmark::DoNotOptimize(GetDateFormatW(kLocale, 0, nullptr, kPicture, out, 256));
}
BENCHMARK(BM_GetDateFormatW);

void BM_GetDateSampleVtable(benchmark::State& state) {
  const bench::Bstr picture(kPicture);
  for (auto _ : state) {
    BSTR result = nullptr;
    benchmark::DoNotOptimize(g_Object->GetDateSample(picture.get(), &result));
    SysFreeString(result);
  }
}
BENCHMARK(BM_GetDateSampleVtable);

void BM_GetDateSampleInvoke(benchmark::State& state) {
  const bench::Bstr picture(kPicture);
  for (auto _ : state) {
    VARIANT argument, result;
    VariantInit(&argument);
    VariantInit(&result);
    argument.vt = VT_BSTR;
    argument.bstrVal = picture.get();
    DISPPARAMS parameters = {&argument, nullptr, 1, 0};
    benchmark::DoNotOptimize(
        g_Dispatch->Invoke(1, IID_NULL, kLocale, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr));
    VariantClear(&result);
  }
}
BENCHMARK(BM_GetDateSampleInvoke);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::OpenModule()) return 1;
  g_Object = bench::NewObject();
  if (!g_Object || g_Object->SetTargetLocale(LONG(kLocale)) != S_OK ||
      FAILED(g_Object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&g_Dispatch)))) {
    fprintf(stderr, "no Substitution object\n");
    return 1;
  }
  // The three must render the same text, or the comparison means nothing.
  {
    WCHAR out[256];
    const int n = GetDateFormatW(kLocale, 0, nullptr, kPicture, out, 256);
    const bench::Bstr picture(kPicture);
    BSTR sample = nullptr;
    g_Object->GetDateSample(picture.get(), &sample);
    const bool same = n > 0 && sample && std::u16string(sample) == std::u16string(out);
    SysFreeString(sample);
    if (!same) {
      fprintf(stderr, "GetDateSample and GetDateFormatW render differently\n");
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  bench_ratios::RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                             : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const char* ours : {"BM_GetDateSampleVtable", "BM_GetDateSampleInvoke"}) {
    const double ratio = reporter.Ratio(ours, "BM_GetDateFormatW");
    if (ratio > 0) printf("%s / GetDateFormatW: %.2fx (goal: at most 3x)\n", ours, ratio);
  }
  g_Dispatch->Release();
  g_Object->Release();
  bench::CloseModule();
  return 0;
}
