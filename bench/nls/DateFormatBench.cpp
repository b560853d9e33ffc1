// GetDateFormatW on a warm locale beside ICU's SimpleDateFormat with the same pattern,
// created for each call and created once; GetTimeFormatW beside the cached ICU format of
// the same time, and the narrow forms of both. The ratios close the run.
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
// EEEE and MMMM ask for the full weekday and month names, as dddd and MMMM do in the picture
// above. Change one spelling only together with its partner, since main compares the two texts.
const char16_t kPattern[] = u"EEEE, d MMMM y G";
const char16_t kTimePicture[] = u"HH:mm:ss";
const char16_t kTimePattern[] = u"HH:mm:ss";
const char kNarrowPicture[] = "dddd, d MMMM yyyy gg";
const char kNarrowTimePicture[] = "HH:mm:ss";
// German as used in Germany, the locale that kIcuLocale names for ICU. The two must stay the same
// locale.
const LCID kLocale = 0x0407;
const char* const kIcuLocale = "de_DE";

// wDayOfWeek stays 0 from the empty initialiser, so the weekday in the text has to come from the
// date itself, a Tuesday.
SYSTEMTIME Date() {
  SYSTEMTIME t{};
  t.wYear = 2026;
  t.wMonth = 12;
  t.wDay = 22;
  t.wHour = 15;
  t.wMinute = 9;
  t.wSecond = 26;
  return t;
}

UDate IcuDate() {
  UErrorCode status = U_ZERO_ERROR;
  // createInstance takes ownership of the zone it is given, while getGMT returns an object that
  // ICU keeps, hence the clone.
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale(kIcuLocale), status));
  // A new calendar holds the current time. set() below fills six fields and would leave the
  // present milliseconds in the result, so everything is cleared first.
  calendar->clear();
  calendar->set(2026, UCAL_DECEMBER, 22, 15, 9, 26);
  return calendar->getTime(status);
}

// Returns a new format that the caller must delete; each use here puts it in a unique_ptr or
// deletes it at once.
icu::SimpleDateFormat* NewFormat(const char16_t* pattern = kPattern) {
  UErrorCode status = U_ZERO_ERROR;
  auto* format = new icu::SimpleDateFormat(icu::UnicodeString(pattern), icu::Locale(kIcuLocale), status);
  // The instant was built in GMT, so it must be printed in GMT: with a default zone one hour
  // ahead, the time would read 16:09:26 instead of 15:09:26.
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
  // Loads ICU's locale data before the timing starts, as the untimed call does for GetDateFormatW.
  delete NewFormat();
  icu::UnicodeString out;
  for (auto _ : state) {
    std::unique_ptr<icu::SimpleDateFormat> format(NewFormat());
    // format() appends to the string, so without this each round would add another copy of the
    // date and the text would keep growing.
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

void BM_GetTimeFormatW(benchmark::State& state) {
  const SYSTEMTIME time = Date();
  WCHAR out[256];
  GetTimeFormatW(kLocale, 0, &time, kTimePicture, out, 256);
  for (auto _ : state) {
    int n = GetTimeFormatW(kLocale, 0, &time, kTimePicture, out, 256);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GetTimeFormatW);

void BM_IcuTimeFormatCached(benchmark::State& state) {
  const UDate date = IcuDate();
  std::unique_ptr<icu::SimpleDateFormat> format(NewFormat(kTimePattern));
  icu::UnicodeString out;
  for (auto _ : state) {
    out.remove();
    format->format(date, out);
    benchmark::DoNotOptimize(out.getBuffer());
  }
}
BENCHMARK(BM_IcuTimeFormatCached);

// The narrow forms in the system's code page (UTF-8 unless PLATFORM_ACP says otherwise).
void BM_GetDateFormatA(benchmark::State& state) {
  const SYSTEMTIME date = Date();
  char out[256];
  GetDateFormatA(kLocale, 0, &date, kNarrowPicture, out, 256);
  for (auto _ : state) {
    int n = GetDateFormatA(kLocale, 0, &date, kNarrowPicture, out, 256);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GetDateFormatA);

void BM_GetTimeFormatA(benchmark::State& state) {
  const SYSTEMTIME time = Date();
  char out[256];
  GetTimeFormatA(kLocale, 0, &time, kNarrowTimePicture, out, 256);
  for (auto _ : state) {
    int n = GetTimeFormatA(kLocale, 0, &time, kNarrowTimePicture, out, 256);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GetTimeFormatA);

// Keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}
  std::map<std::string, double> times;
  // Aggregates such as a mean are left out; with repetitions the last one's time stays under the
  // name. The base class still receives all the runs for printing.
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
    WCHAR out[256], time[256];
    GetDateFormatW(kLocale, 0, &date, kPicture, out, 256);
    GetTimeFormatW(kLocale, 0, &date, kTimePicture, time, 256);
    std::unique_ptr<icu::SimpleDateFormat> format(NewFormat()), timeFormat(NewFormat(kTimePattern));
    // The variable icu does not hide the namespace in icu::UnicodeString below: a name before ::
    // is looked up only among namespaces, types and templates.
    icu::UnicodeString icu, icuTime;
    format->format(IcuDate(), icu);
    timeFormat->format(IcuDate(), icuTime);
    if (icu != icu::UnicodeString(out) || icuTime != icu::UnicodeString(time)) {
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
  // A command-line filter can leave a benchmark out. count() comes first because operator[] would
  // insert a zero entry, and the second test keeps the division defined.
  if (t.count(ours) && t[ours] > 0) {
    // Peer time over our time: 600 ns against 200 ns prints 3.00x, so a figure above 1 means
    // GetDateFormatW is faster.
    for (const char* peer : {"BM_IcuSimpleDateFormatPerCall", "BM_IcuSimpleDateFormatCached"})
      if (t.count(peer)) std::printf("%s / GetDateFormatW: %.2fx\n", peer, t[peer] / t[ours]);
  }
  const char* time = "BM_GetTimeFormatW";
  if (t.count(time) && t[time] > 0 && t.count("BM_IcuTimeFormatCached"))
    std::printf("BM_IcuTimeFormatCached / GetTimeFormatW: %.2fx\n", t["BM_IcuTimeFormatCached"] / t[time]);
  return 0;
}
