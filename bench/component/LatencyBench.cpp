// One GetDateSample with a 19-character picture, through the virtual table and through
// IDispatch::Invoke, beside GetDateFormatW rendering the same picture at the current moment.
// The ratios to GetDateFormatW close the run.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <map>
#include <string>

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

// Keeps each run's time per iteration for the ratios; with repetitions, the medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        times[run.run_name.str()] = run.GetAdjustedRealTime();
      else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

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
  RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                               : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& t = reporter.times;
  const char* peer = "BM_GetDateFormatW";
  if (t.count(peer) && t[peer] > 0) {
    for (const char* ours : {"BM_GetDateSampleVtable", "BM_GetDateSampleInvoke"})
      if (t.count(ours)) printf("%s / GetDateFormatW: %.2fx (goal: at most 3x)\n", ours, t[ours] / t[peer]);
  }
  g_Dispatch->Release();
  g_Object->Release();
  bench::CloseModule();
  return 0;
}
