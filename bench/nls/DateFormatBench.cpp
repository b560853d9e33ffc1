// GetDateFormatW on a warm locale beside ICU's SimpleDateFormat with the same pattern,
// created for each call and created once. The ratios close the run.
#include <benchmark/benchmark.h>

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "Platform.h"

namespace {

// 20 characters; the ICU pattern says the same.
const char16_t kPicture[] = u"dddd, d MMMM yyyy gg";
const char16_t kPattern[] = u"EEEE, d MMMM y G";
const LCID kLocale = 0x0407;
const char* const kIcuLocale = "de_DE";

SYSTEMTIME Date() {
  SYSTEMTIME t{};
  t.wYear = 2026;
  t.wMonth = 12;
  t.wDay = 22;
  return t;
}

UDate IcuDate() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale(kIcuLocale), status));
  calendar->clear();
  calendar->set(2026, UCAL_DECEMBER, 22);
  return calendar->getTime(status);
}

icu::SimpleDateFormat* NewFormat() {
  UErrorCode status = U_ZERO_ERROR;
  auto* format = new icu::SimpleDateFormat(icu::UnicodeString(kPattern), icu::Locale(kIcuLocale), status);
  format->setTimeZone(*icu::TimeZone::getGMT());
  return format;
}

void BM_GetDateFormatW(benchmark::State& state) {
  const SYSTEMTIME date = Date();
  WCHAR out[256];
  GetDateFormatW(kLocale, 0, &date, kPicture, out, 256);  // warm the locale
  for (auto _ : state) {
    int n = GetDateFormatW(kLocale, 0, &date, kPicture, out, 256);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GetDateFormatW);

void BM_IcuSimpleDateFormatPerCall(benchmark::State& state) {
  const UDate date = IcuDate();
  delete NewFormat();
  icu::UnicodeString out;
  for (auto _ : state) {
    std::unique_ptr<icu::SimpleDateFormat> format(NewFormat());
    out.remove();
    format->format(date, out);
    benchmark::DoNotOptimize(out.getBuffer());
  }
}
BENCHMARK(BM_IcuSimpleDateFormatPerCall);

void BM_IcuSimpleDateFormatCached(benchmark::State& state) {
  const UDate date = IcuDate();
  std::unique_ptr<icu::SimpleDateFormat> format(NewFormat());
  icu::UnicodeString out;
  for (auto _ : state) {
    out.remove();
    format->format(date, out);
    benchmark::DoNotOptimize(out.getBuffer());
  }
}
BENCHMARK(BM_IcuSimpleDateFormatCached);

// Keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Both sides must render the same text, or the comparison means nothing.
  {
    const SYSTEMTIME date = Date();
    WCHAR out[256];
    GetDateFormatW(kLocale, 0, &date, kPicture, out, 256);
    std::unique_ptr<icu::SimpleDateFormat> format(NewFormat());
    icu::UnicodeString icu;
    format->format(IcuDate(), icu);
    if (icu != icu::UnicodeString(out)) {
      std::fprintf(stderr, "the two renderings differ\n");
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  // Colours only on a terminal, so that a saved run reads plainly.
  RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                               : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& t = reporter.times;
  const char* ours = "BM_GetDateFormatW";
  if (t.count(ours) && t[ours] > 0) {
    for (const char* peer : {"BM_IcuSimpleDateFormatPerCall", "BM_IcuSimpleDateFormatCached"})
      if (t.count(peer)) std::printf("%s / GetDateFormatW: %.2fx\n", peer, t[peer] / t[ours]);
  }
  return 0;
}
