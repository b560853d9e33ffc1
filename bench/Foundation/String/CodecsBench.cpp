// UTF-8 decoding and encoding and UTF-7 decoding of 1 MiB texts by the library's codecs,
// beside ICU's converters and iconv for the same encoding, in one run. After the run a
// summary gives each peer's time over ours (above 1: ours is faster); with repetitions,
// of the medians.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchTexts.h"
#include "RatioReporter.h"
#include "StringConvert.h"

namespace {

// The texts are prepared once, checked, and then read by the benchmarks through pointers.
// CheckAgreement runs first: its call of Texts fills the static vector, and an exception there
// ends the program before anything is timed. main then registers Ours, Icu and Iconv for every job
// and text, runs them under one reporter, and PrintSummary looks the times up again by name. The
// "job/text/peer" names are the only link between registration and summary, so both places must
// build them alike.
constexpr size_t kTextBytes = 1 << 20;

struct Text {
  const char* name;
  std::string utf8;
  // ICU decodes this from utf8, while utf7 comes from the library's own encoder; checking ICU's
  // reading of utf7 against it therefore tests that encoder too.
  std::u16string utf16;
  std::string utf7;
};

std::u16string IcuDecode(const char* encoding, const std::string& bytes) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(encoding, &err);
  // One unit per input byte is enough: four bytes of UTF-8 give at most a surrogate pair. The
  // extra unit leaves room for ICU's terminator.
  std::u16string out(bytes.size() + 1, u'\0');
  int32_t n = ucnv_toUChars(cnv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &err);
  ucnv_close(cnv);
  // One check covers opening and converting, because ICU calls return at once when handed an error
  // code that already reports failure.
  if (U_FAILURE(err)) throw std::runtime_error("cannot prepare the text");
  out.resize(n);
  return out;
}

// A sample paragraph repeated to 1 MiB of UTF-8.
Text MakeText(const bench_texts::Sample& sample) {
  Text text{sample.name, bench_texts::Repeated(sample, kTextBytes), {}, {}};
  text.utf16 = IcuDecode("UTF-8", text.utf8);
  // A lone encoded unit takes five bytes in UTF-7: a plus, three base64 characters and a minus.
  // Encoded, plain, encoded is then 5 + 1 + 5 = 11 bytes for three units, within 3 * 3 + 3 = 12.
  std::vector<char> utf7(3 * text.utf16.size() + 3);
  uint32_t n =
      CT_StringConvert::sn_UnicodeToUtf7(utf7.data(), text.utf16.data(), static_cast<uint32_t>(text.utf16.size()));
  text.utf7.assign(utf7.data(), n);
  return text;
}

const std::vector<Text>& Texts() {
  // Never changed after it is built, so the pointers to its elements given to the benchmarks stay
  // valid for the whole run.
  static const std::vector<Text> texts = [] {
    std::vector<Text> made;
    for (const bench_texts::Sample& sample : bench_texts::Samples()) made.push_back(MakeText(sample));
    return made;
  }();
  return texts;
}

enum class Job { Utf8Decode, Utf8Encode, Utf7Decode };

const char* EncodingOf(Job job) { return job == Job::Utf7Decode ? "UTF-7" : "UTF-8"; }

// Only decoding jobs read their input from here; encoding starts from utf16.
const std::string& InputBytes(const Text& text, Job job) { return job == Job::Utf7Decode ? text.utf7 : text.utf8; }

void Ours(benchmark::State& state, Job job, const Text* text) {
  if (job == Job::Utf8Encode) {
    // Three bytes per unit is the UTF-8 maximum, since a surrogate pair needs four bytes for two
    // units. Allocated before the loop, so only the conversion is timed.
    std::vector<char> out(3 * text->utf16.size() + 1);
    for (auto _ : state) {
      uint32_t n =
          CT_StringConvert::sn_UnicodeToUtf8(out.data(), text->utf16.data(), static_cast<uint32_t>(text->utf16.size()));
      benchmark::DoNotOptimize(n);
      benchmark::ClobberMemory();
    }
    // Encoding counts the UTF-8 bytes it produces, not the UTF-16 it reads, so its throughput
    // compares directly with decoding.
    state.SetBytesProcessed(state.iterations() * text->utf8.size());
    return;
  }
  const std::string& in = InputBytes(*text, job);
  std::vector<WCHAR> out(in.size() + 1);
  for (auto _ : state) {
    uint32_t n = job == Job::Utf7Decode
                     ? CT_StringConvert::sn_Utf7ToUnicode(out.data(), in.data(), static_cast<uint32_t>(in.size()))
                     : CT_StringConvert::sn_Utf8ToUnicode(out.data(), in.data(), static_cast<uint32_t>(in.size()));
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * in.size());
}

void Icu(benchmark::State& state, Job job, const Text* text) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(EncodingOf(job), &err);
  if (job == Job::Utf8Encode) {
    std::vector<char> out(3 * text->utf16.size() + 1);
    for (auto _ : state) {
      // Cleared on each pass, or one failure would turn the later calls into no-ops that look very
      // fast. Passes do the same work, so the last code speaks for them all.
      err = U_ZERO_ERROR;
      int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                  reinterpret_cast<const UChar*>(text->utf16.data()),
                                  static_cast<int32_t>(text->utf16.size()), &err);
      benchmark::DoNotOptimize(n);
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * text->utf8.size());
  } else {
    const std::string& in = InputBytes(*text, job);
    std::vector<UChar> out(in.size() + 1);
    for (auto _ : state) {
      err = U_ZERO_ERROR;
      int32_t n = ucnv_toUChars(cnv, out.data(), static_cast<int32_t>(out.size()), in.data(),
                                static_cast<int32_t>(in.size()), &err);
      benchmark::DoNotOptimize(n);
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * in.size());
  }
  if (U_FAILURE(err)) state.SkipWithError("ICU conversion failed");
  ucnv_close(cnv);
}

void Iconv(benchmark::State& state, Job job, const Text* text) {
  bool encode = job == Job::Utf8Encode;
  // Naming the byte order keeps iconv from writing or expecting a byte-order mark, which would
  // make the output differ from utf16.
  iconv_t cd = encode ? iconv_open("UTF-8", "UTF-16LE") : iconv_open("UTF-16LE", EncodingOf(job));
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv has no such conversion");
    return;
  }
  const char* in = encode ? reinterpret_cast<const char*>(text->utf16.data()) : InputBytes(*text, job).data();
  size_t inSize = encode ? text->utf16.size() * 2 : InputBytes(*text, job).size();
  std::vector<char> out(encode ? 3 * text->utf16.size() + 1 : 2 * inSize + 2);
  bool failed = false;
  for (auto _ : state) {
    // Returns the descriptor to its initial shift state. UTF-7 is stateful, so a pass must not
    // inherit base64 mode from the one before.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv advances the pointers and lowers the counts it is given, so each pass starts from
    // fresh copies.
    char* src = const_cast<char*>(in);
    size_t srcLeft = inSize;
    char* dst = out.data();
    size_t dstLeft = out.size();
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) failed = true;
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (encode ? text->utf8.size() : inSize));
  if (failed) state.SkipWithError("iconv conversion failed");
  iconv_close(cd);
}

// Every peer must give what ours gives on these texts, or the comparison means nothing.
void CheckAgreement() {
  for (const Text& text : Texts()) {
    for (Job job : {Job::Utf8Decode, Job::Utf7Decode}) {
      const std::string& in = InputBytes(text, job);
      std::vector<WCHAR> out(in.size() + 1);
      uint32_t n = job == Job::Utf7Decode
                       ? CT_StringConvert::sn_Utf7ToUnicode(out.data(), in.data(), static_cast<uint32_t>(in.size()))
                       : CT_StringConvert::sn_Utf8ToUnicode(out.data(), in.data(), static_cast<uint32_t>(in.size()));
      // For UTF-8 the ICU half repeats how utf16 was made; for UTF-7 it is an independent check of
      // the encoded bytes.
      if (std::u16string(out.data(), n) != text.utf16 || IcuDecode(EncodingOf(job), in) != text.utf16)
        throw std::runtime_error(std::string("decoders disagree on ") + text.name);
    }
    std::vector<char> bytes(3 * text.utf16.size() + 1);
    uint32_t n =
        CT_StringConvert::sn_UnicodeToUtf8(bytes.data(), text.utf16.data(), static_cast<uint32_t>(text.utf16.size()));
    if (std::string(bytes.data(), n) != text.utf8) throw std::runtime_error("encoder disagrees");
  }
}

const char* JobName(Job job) {
  return job == Job::Utf8Decode ? "Utf8Decode" : job == Job::Utf8Encode ? "Utf8Encode" : "Utf7Decode";
}

// The summary: each peer's time over ours.
void PrintSummary(const bench_ratios::RatioReporter& reporter) {
  std::printf("\nPeer time / our time (above 1: ours is faster)\n");
  std::printf("%-12s %-10s %10s %10s\n", "job", "text", "ICU", "iconv");
  for (Job job : {Job::Utf8Decode, Job::Utf8Encode, Job::Utf7Decode}) {
    for (const Text& text : Texts()) {
      const std::string base = std::string(JobName(job)) + "/" + text.name + "/";
      // Without a positive time for ours there is nothing to compare the peers with, so the row is
      // left out.
      if (reporter.Time(base + "ours") <= 0) continue;
      std::printf("%-12s %-10s %10.2f %10.2f\n", JobName(job), text.name, reporter.Ratio(base + "icu", base + "ours"),
                  reporter.Ratio(base + "iconv", base + "ours"));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  CheckAgreement();
  for (Job job : {Job::Utf8Decode, Job::Utf8Encode, Job::Utf7Decode}) {
    for (const Text& text : Texts()) {
      std::string base = std::string(JobName(job)) + "/" + text.name + "/";
      // The library keeps its own copy of the name, so the temporary string may go; the text is
      // passed by address and must outlive the run.
      benchmark::RegisterBenchmark((base + "ours").c_str(), Ours, job, &text);
      benchmark::RegisterBenchmark((base + "icu").c_str(), Icu, job, &text);
      benchmark::RegisterBenchmark((base + "iconv").c_str(), Iconv, job, &text);
    }
  }
  benchmark::Initialize(&argc, argv);
  bench_ratios::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
