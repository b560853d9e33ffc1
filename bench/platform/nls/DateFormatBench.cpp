// GetDateFormatW on a warm locale beside ICU's SimpleDateFormat with the same pattern,
// created for each call and created once; GetTimeFormatW beside the cached ICU format of
// the same time, and the narrow forms of both; three more picture classes, a recorded
// locale fact and a locale's first use. The ratios close the run.
#include <benchmark/benchmark.h>

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Platform.h"

namespace {

// 20 characters; the ICU pattern says the same.
const char16_t kPicture[] = u"dddd, d MMMM yyyy gg";
const char16_t kPattern[] = u"EEEE, d MMMM y G";
const char16_t kTimePicture[] = u"HH:mm:ss";
const char16_t kTimePattern[] = u"HH:mm:ss";
const char kNarrowPicture[] = "dddd, d MMMM yyyy gg";
const char kNarrowTimePicture[] = "HH:mm:ss";
const LCID kLocale = 0x0407;
const char* const kIcuLocale = "de_DE";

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
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale(kIcuLocale), status));
  calendar->clear();
  calendar->set(2026, UCAL_DECEMBER, 22, 15, 9, 26);
  return calendar->getTime(status);
}

icu::SimpleDateFormat* NewFormat(const char16_t* pattern = kPattern) {
  UErrorCode status = U_ZERO_ERROR;
  auto* format = new icu::SimpleDateFormat(icu::UnicodeString(pattern), icu::Locale(kIcuLocale), status);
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

// A picture class each beside ICU's cached format of the same pattern: a month with a day
// beside it (its genitive is looked for), Japanese with quoted literals, Arabic in the
// locale's Hijri calendar.
struct PictureClass {
  const char* name;
  LCID locale;
  const char16_t* picture;
  const char* icuLocale;
  const char16_t* pattern;
};
const PictureClass kClasses[] = {
    {"MonthBesideDay", 0x0407, u"dddd, MMMM dd, yyyy", "de_DE", u"EEEE, MMMM dd, y"},
    {"JapaneseQuoted", 0x0411, u"yyyy'\u5E74'M'\u6708'd'\u65E5'", "ja_JP", u"y'\u5E74'M'\u6708'd'\u65E5'"},
    {"Arabic", 0x0401, u"dd/MMMM/yyyy", "ar_SA@calendar=islamic-umalqura", u"dd/MMMM/y"},
};

void BM_GetDateFormatWClass(benchmark::State& state, const PictureClass& c) {
  const SYSTEMTIME date = Date();
  WCHAR out[256];
  GetDateFormatW(c.locale, 0, &date, c.picture, out, 256);
  for (auto _ : state) {
    int n = GetDateFormatW(c.locale, 0, &date, c.picture, out, 256);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out);
  }
}

void BM_IcuClassCached(benchmark::State& state, const PictureClass& c) {
  const UDate date = IcuDate();
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(icu::UnicodeString(c.pattern), icu::Locale(c.icuLocale), status);
  format.setTimeZone(*icu::TimeZone::getGMT());
  icu::UnicodeString out;
  for (auto _ : state) {
    out.remove();
    format.format(date, out);
    benchmark::DoNotOptimize(out.getBuffer());
  }
}

[[maybe_unused]] const bool kClassesRegistered = [] {
  for (const PictureClass& c : kClasses) {
    benchmark::RegisterBenchmark((std::string("BM_GetDateFormatW/") + c.name).c_str(), BM_GetDateFormatWClass, c);
    benchmark::RegisterBenchmark((std::string("BM_IcuCached/") + c.name).c_str(), BM_IcuClassCached, c);
  }
  return true;
}();

// A recorded fact of a warm locale, beside ICU's cached symbols giving the same name.
void BM_GetLocaleInfoW(benchmark::State& state) {
  WCHAR out[64];
  GetLocaleInfoW(kLocale, LOCALE_SMONTHNAME3, out, 64);
  for (auto _ : state) {
    int n = GetLocaleInfoW(kLocale, LOCALE_SMONTHNAME3, out, 64);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GetLocaleInfoW);

void BM_IcuMonthNameCached(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale(kIcuLocale), status);
  WCHAR out[64];
  for (auto _ : state) {
    int32_t count = 0;
    const icu::UnicodeString& name =
        symbols.getMonths(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE)[2];
    const int32_t n = name.extract(reinterpret_cast<UChar*>(out), 64, status);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_IcuMonthNameCached);

// A locale's first use: the long date of each locale in turn, once each, so the time is
// that of building the locale. The locales are ICU's own, which every build knows, and none
// of the three the runs here use.
constexpr LCID kFreshLocales[] = {
    0x0402, 0x0403, 0x0404, 0x0405, 0x0406, 0x0408, 0x0409, 0x040B, 0x040C, 0x040D, 0x040E, 0x040F, 0x0410,
    0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,
    0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0429, 0x042A, 0x042B, 0x042C,
    0x042D, 0x042E, 0x042F, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043D, 0x043E,
    0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C,
    0x044D, 0x044E, 0x044F, 0x0450, 0x0451, 0x0452, 0x0453, 0x0454, 0x0455, 0x0456, 0x0457, 0x0459, 0x045B,
    0x045C, 0x045E, 0x0460, 0x0461, 0x0462, 0x0463, 0x0464, 0x046A, 0x046E, 0x046F, 0x0470, 0x0472,
};
constexpr int64_t kFreshCount = sizeof kFreshLocales / sizeof kFreshLocales[0];

void BM_LocaleFirstUse(benchmark::State& state) {
  static size_t next = 0;
  const SYSTEMTIME date = Date();
  WCHAR out[256];
  for (auto _ : state) {
    if (next >= static_cast<size_t>(kFreshCount)) {
      state.SkipWithError("no locale left that was not used");
      break;
    }
    int n = GetDateFormatW(kFreshLocales[next++], DATE_LONGDATE, &date, nullptr, out, 256);
    benchmark::DoNotOptimize(n);
  }
}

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

// Once per locale: a second run would find them built.
BENCHMARK(BM_LocaleFirstUse)->Iterations(kFreshCount);

int main(int argc, char** argv) {
  // Both sides must render the same text, or the comparison means nothing.
  {
    const SYSTEMTIME date = Date();
    WCHAR out[256], time[256];
    GetDateFormatW(kLocale, 0, &date, kPicture, out, 256);
    GetTimeFormatW(kLocale, 0, &date, kTimePicture, time, 256);
    std::unique_ptr<icu::SimpleDateFormat> format(NewFormat()), timeFormat(NewFormat(kTimePattern));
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
  if (t.count(ours) && t[ours] > 0) {
    for (const char* peer : {"BM_IcuSimpleDateFormatPerCall", "BM_IcuSimpleDateFormatCached"})
      if (t.count(peer)) std::printf("%s / GetDateFormatW: %.2fx\n", peer, t[peer] / t[ours]);
  }
  const char* time = "BM_GetTimeFormatW";
  if (t.count(time) && t[time] > 0 && t.count("BM_IcuTimeFormatCached"))
    std::printf("BM_IcuTimeFormatCached / GetTimeFormatW: %.2fx\n", t["BM_IcuTimeFormatCached"] / t[time]);
  return 0;
}
