// One GetDateSample with a 19-character picture and one GetTimeSample, each through the
// virtual table and through IDispatch::Invoke, beside GetDateFormatW and GetTimeFormatW
// rendering the same picture at the current moment. The ratios close the run.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "RatioReporter.h"
#include "ComponentHost.h"

namespace {

// Measures what the component adds to a plain platform formatting call, for a date and for a time.
// main opens the module, fills the two global interface pointers and checks that both sides render
// alike; only then do the registered loops run, since they use those pointers unchecked. The
// reporter collects the times by benchmark name, and main divides them at the end. Both sides use
// this one locale, the object through SetTargetLocale and the platform calls as an argument.
constexpr LCID kLocale = 1033;
const char16_t kPicture[] = u"dddd, MMMM dd, yyyy";
const char16_t kTimePicture[] = u"hh:mm:ss tt";
ISubstitution* g_Object = nullptr;
IDispatch* g_Dispatch = nullptr;

void BM_GetDateFormatW(benchmark::State& state) {
  WCHAR out[256];
  for (auto _ : state) benchmark::DoNotOptimize(GetDateFormatW(kLocale, 0, nullptr, kPicture, out, 256));
}
BENCHMARK(BM_GetDateFormatW);

// The method is a template argument, so each instantiation is tied to one method, while the call
// still dispatches through the object's virtual table.
template <HRESULT (STDMETHODCALLTYPE ISubstitution::*kMethod)(BSTR, BSTR*)>
void SampleVtable(benchmark::State& state, const char16_t* text) {
  const bench::Bstr picture(text);
  for (auto _ : state) {
    BSTR result = nullptr;
    benchmark::DoNotOptimize((g_Object->*kMethod)(picture.get(), &result));
    // Each call hands back a string the caller owns, so freeing it belongs to the measured cost;
    // the platform loops write to a stack buffer instead.
    SysFreeString(result);
  }
}

void SampleInvoke(benchmark::State& state, DISPID method, const char16_t* text) {
  const bench::Bstr picture(text);
  for (auto _ : state) {
    VARIANT argument, result;
    VariantInit(&argument);
    VariantInit(&result);
    argument.vt = VT_BSTR;
    // Only lent to the variant: picture still owns the string, so argument must not be cleared, or
    // the next pass would send a freed string.
    argument.bstrVal = picture.get();
    DISPPARAMS parameters = {&argument, nullptr, 1, 0};
    benchmark::DoNotOptimize(
        g_Dispatch->Invoke(method, IID_NULL, kLocale, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr));
    VariantClear(&result);
  }
}

void BM_GetDateSampleVtable(benchmark::State& state) { SampleVtable<&ISubstitution::GetDateSample>(state, kPicture); }
BENCHMARK(BM_GetDateSampleVtable);

void BM_GetDateSampleInvoke(benchmark::State& state) { SampleInvoke(state, 1, kPicture); }
BENCHMARK(BM_GetDateSampleInvoke);

void BM_GetTimeFormatW(benchmark::State& state) {
  WCHAR out[256];
  for (auto _ : state) benchmark::DoNotOptimize(GetTimeFormatW(kLocale, 0, nullptr, kTimePicture, out, 256));
}
BENCHMARK(BM_GetTimeFormatW);

void BM_GetTimeSampleVtable(benchmark::State& state) {
  SampleVtable<&ISubstitution::GetTimeSample>(state, kTimePicture);
}
BENCHMARK(BM_GetTimeSampleVtable);

void BM_GetTimeSampleInvoke(benchmark::State& state) { SampleInvoke(state, 2, kTimePicture); }
BENCHMARK(BM_GetTimeSampleInvoke);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::OpenModule()) return 1;
  g_Object = bench::NewObject();
  // The locale must be set before any sample is drawn. QueryInterface adds a second reference,
  // released separately at the end.
  if (!g_Object || g_Object->SetTargetLocale(LONG(kLocale)) != S_OK ||
      FAILED(g_Object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&g_Dispatch)))) {
    fprintf(stderr, "no Substitution object\n");
    return 1;
  }
  // Each sample must render what the platform call renders, or the comparison means nothing.
  {
    WCHAR date[256], time[256];
    const int n = GetDateFormatW(kLocale, 0, nullptr, kPicture, date, 256);
    const int m = GetTimeFormatW(kLocale, 0, nullptr, kTimePicture, time, 256);
    const bench::Bstr picture(kPicture), timePicture(kTimePicture);
    // Null at the start, so that a sample left unset is caught by the test below before a
    // std::u16string is built from it. Times are compared by length alone: 09:59:59 AM and
    // 10:00:00 AM both have 11 characters.
    BSTR sample = nullptr, timeSample = nullptr;
    g_Object->GetDateSample(picture.get(), &sample);
    g_Object->GetTimeSample(timePicture.get(), &timeSample);
    // The time may pass a second between the two; the date picture has no seconds.
    const bool same = n > 0 && m > 0 && sample && timeSample && std::u16string(sample) == std::u16string(date) &&
                      std::u16string(timeSample).size() == std::u16string(time).size();
    SysFreeString(sample);
    SysFreeString(timeSample);
    if (!same) {
      fprintf(stderr, "the samples and the platform calls render differently\n");
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  // Colours and aligned columns only on a terminal; piped output stays plain.
  bench_ratios::RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                             : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // These names must match the registered functions. A benchmark left out by a filter gives ratio
  // 0 and prints no line; 300 ns over 200 ns prints 1.50x. The goal is only printed and does not
  // affect the exit code.
  for (const char* ours : {"BM_GetDateSampleVtable", "BM_GetDateSampleInvoke"}) {
    const double ratio = reporter.Ratio(ours, "BM_GetDateFormatW");
    if (ratio > 0) printf("%s / GetDateFormatW: %.2fx (goal: at most 2x)\n", ours, ratio);
  }
  for (const char* ours : {"BM_GetTimeSampleVtable", "BM_GetTimeSampleInvoke"}) {
    const double ratio = reporter.Ratio(ours, "BM_GetTimeFormatW");
    if (ratio > 0) printf("%s / GetTimeFormatW: %.2fx (goal: at most 2x)\n", ours, ratio);
  }
  // Both references go before the module is unloaded, because Release runs code inside it.
  g_Dispatch->Release();
  g_Object->Release();
  bench::CloseModule();
  return 0;
}
