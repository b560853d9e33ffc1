// The string family beside the C++ standard library's strings and formatted output, and the
// conversions into strings beside ICU's converters writing into a ready buffer, on the same
// work in the same run. The ratios of our time to the peer's close the run (at most 1: ours
// is as fast or faster).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unicode/ucnv.h>

#include <string>
#include <vector>

#include "BenchTexts.h"
#include "RatioReporter.h"
#include "CString.h"
#include "UString.h"
#include "WideFormat.h"

namespace {
// Two groups of benchmarks share one run. The BENCHMARK macros register short fixed jobs, while
// main registers searches and conversions over the large texts, once for each text with each width
// or code page. Those take pointers into static vectors built on first use and prepare their
// inputs before the timed loop. As main registers a job with its peer it also stores both names in
// a list of pairs, and after the run it walks that list to print the ratios, so a name must be
// spelled the same in both places.
constexpr uint32_t kAll = CT_String::kn_All;
// At 200 characters this is too long for the buffer inside a std::string in the common
// implementations, so the peer's copy has to allocate and move the bytes.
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
    // Inserting at the current length is an append. The length is asked for on every step, so its
    // cost is part of what is measured, whereas the standard string's append needs no such call.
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

void BM_AppendUString(benchmark::State& state) {
  // The terminator only makes this a proper string; the insertion passes a length of 1.
  const WCHAR au_X[] = {WCHAR('x'), 0};
  for (auto _ : state) {
    CT_UString co;
    for (int n = 0; n < 4096; ++n) co.vv_Insert(au_X, 1, co.vn_GetLength());
    benchmark::DoNotOptimize(co.qcuz_Get());
  }
}
void BM_AppendStdU16String(benchmark::State& state) {
  for (auto _ : state) {
    std::u16string s;
    for (int n = 0; n < 4096; ++n) s.append(u"x", 1);
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_FindCString(benchmark::State& state) {
  // The needle shares no letter with the run of 'a', so no partial match occurs before the hit at
  // offset 200, and the whole run must be passed over.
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
    // sn_FormatWide takes a va_list, which only a variadic function can make, hence this wrapper.
    // The list is started and ended within one call because it cannot be used again once consumed.
    // The result is "sample:  1234, 3.14", 19 units, with the number padded to five places.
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
void BM_FormatNarrowSnprintf(benchmark::State& state) {
  char ac[2048];
  for (auto _ : state) benchmark::DoNotOptimize(snprintf(ac, sizeof ac, "%s: %5d, %.2f", "sample", 1234, 3.14159));
}

BENCHMARK(BM_CopyCString);
BENCHMARK(BM_CopyStdString);
BENCHMARK(BM_AppendCString);
BENCHMARK(BM_AppendStdString);
BENCHMARK(BM_AppendUString);
BENCHMARK(BM_AppendStdU16String);
BENCHMARK(BM_FindCString);
BENCHMARK(BM_FindStdString);
BENCHMARK(BM_FormatWide);
BENCHMARK(BM_FormatNarrowSnprintf);

// ---- The four texts: search and conversion, 1 MiB each -------------------------------------

constexpr size_t kTextBytes = 1 << 20;

struct Text {
  std::string name;
  std::string utf8;
  std::u16string utf16;
};

std::u16string Decode(const std::string& utf8) {
  UErrorCode err = U_ZERO_ERROR;
  std::u16string out(utf8.size() + 1, u'\0');
  // ucnv_convert measures both buffers in bytes, so the capacity is doubled going in and the
  // result halved coming out. Naming UTF-16LE rather than UTF-16 keeps a byte-order mark out of
  // the text.
  const int32_t n = ucnv_convert("UTF-16LE", "UTF-8", reinterpret_cast<char*>(out.data()), int32_t(out.size() * 2),
                                 utf8.data(), int32_t(utf8.size()), &err);
  // A failed conversion gives an empty text rather than an exception.
  out.resize(U_SUCCESS(err) ? size_t(n) / 2 : 0);
  return out;
}

const std::vector<Text>& Texts() {
  // Built on the first call and constant from then on. The registered benchmarks hold addresses of
  // its elements, so it must not grow or be rebuilt while they run.
  static const std::vector<Text> texts = [] {
    std::vector<Text> made;
    for (const bench_texts::Sample& sample : bench_texts::Samples()) {
      Text text{sample.name, bench_texts::Repeated(sample, kTextBytes), {}};
      text.utf16 = Decode(text.utf8);
      made.push_back(text);
    }
    return made;
  }();
  return texts;
}

// What is searched for: the text's last character and its last eight, both found only at its
// end (the body is the paragraph repeated, and the end gets a mark the body lacks).
constexpr char kMark = '#';

void FindCharOurs(benchmark::State& state, const Text* text, bool wide) {
  // Both widths are prepared whichever one is asked for; this happens before the loop and does not
  // enter the time. The mark is ASCII, so in UTF-8 it cannot match a byte inside a longer
  // character.
  const CT_CString co_Narrow((text->utf8 + kMark).c_str(), kAll, 65001);
  const std::u16string u = text->utf16 + char16_t(kMark);
  const CT_UString co_Wide(u.c_str(), kAll);
  for (auto _ : state) benchmark::DoNotOptimize(wide ? co_Wide.vn_Find(WCHAR(kMark), 0) : co_Narrow.vn_Find(kMark, 0));
}
void FindCharStd(benchmark::State& state, const Text* text, bool wide) {
  const std::string s = text->utf8 + kMark;
  const std::u16string u = text->utf16 + char16_t(kMark);
  for (auto _ : state) benchmark::DoNotOptimize(wide ? u.find(char16_t(kMark)) : s.find(kMark));
}
void FindTextOurs(benchmark::State& state, const Text* text, bool wide) {
  const CT_CString co_Narrow((text->utf8 + kMark).c_str(), kAll, 65001);
  const std::u16string u = text->utf16 + char16_t(kMark);
  const CT_UString co_Wide(u.c_str(), kAll);
  // Seven trailing bytes and the mark make eight. The narrow tail is counted in bytes, so it may
  // begin inside a multi-byte character, while the wide one counts units. The text must hold at
  // least seven of either: for a shorter one the subtraction wraps and substr throws.
  const CT_CString co_What((text->utf8.substr(text->utf8.size() - 7) + kMark).c_str(), kAll, 65001);
  const std::u16string w = text->utf16.substr(text->utf16.size() - 7) + char16_t(kMark);
  const CT_UString co_WideWhat(w.c_str(), kAll);
  for (auto _ : state)
    benchmark::DoNotOptimize(wide ? co_Wide.vn_Find(&co_WideWhat, 0) : co_Narrow.vn_Find(&co_What, 0));
}
void FindTextStd(benchmark::State& state, const Text* text, bool wide) {
  const std::string s = text->utf8 + kMark;
  const std::u16string u = text->utf16 + char16_t(kMark);
  // Built exactly as in FindTextOurs, so that both peers look for the same sequence in the same
  // text; a change to one needs the same change in the other.
  const std::string what = text->utf8.substr(text->utf8.size() - 7) + kMark;
  const std::u16string w = text->utf16.substr(text->utf16.size() - 7) + char16_t(kMark);
  for (auto _ : state) benchmark::DoNotOptimize(wide ? u.find(w) : s.find(what));
}

// A conversion into a string, allocation included, beside ICU's converter for the same code
// page writing into a buffer made ready before the run.
struct Page {
  uint32_t n_CodePage;
  const char* icuName;
};

void ToNarrowOurs(benchmark::State& state, const Text* text, Page page) {
  for (auto _ : state) {
    // The string is created and destroyed inside the loop, so allocating and releasing its storage
    // counts against ours, while the ICU peer reuses one buffer.
    const CT_CString co(text->utf16.data(), uint32_t(text->utf16.size()), page.n_CodePage);
    benchmark::DoNotOptimize(co.qccz_Get());
  }
  // Narrowing is measured by its UTF-16 input, two bytes per unit, in both peers, so the
  // throughput does not depend on how many bytes the page needs.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text->utf16.size() * 2));
}
void ToNarrowIcu(benchmark::State& state, const Text* text, Page page) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(page.icuName, &err);
  // Four bytes per unit is more than these pages need: UTF-8 takes at most three, 932 at most two
  // and the single-byte pages one.
  std::vector<char> out(4 * text->utf16.size() + 4);
  for (auto _ : state) {
    // ICU does nothing when entered with a failure code, so it is cleared before each call. If the
    // converter could not be opened, the conversion itself reports an error and the check after
    // the loop still sees it.
    err = U_ZERO_ERROR;
    benchmark::DoNotOptimize(ucnv_fromUChars(cnv, out.data(), int32_t(out.size()),
                                             reinterpret_cast<const UChar*>(text->utf16.data()),
                                             int32_t(text->utf16.size()), &err));
    benchmark::ClobberMemory();
  }
  if (U_FAILURE(err)) state.SkipWithError("ICU conversion failed");
  ucnv_close(cnv);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text->utf16.size() * 2));
}

// The narrow text in the page (from ICU), converted back into a CT_UString.
std::string InPage(const Text& text, const char* icuName) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(icuName, &err);
  std::vector<char> out(4 * text.utf16.size() + 4);
  const int32_t n =
      ucnv_fromUChars(cnv, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(text.utf16.data()),
                      int32_t(text.utf16.size()), &err);
  ucnv_close(cnv);
  return U_SUCCESS(err) ? std::string(out.data(), size_t(n)) : std::string();
}
void ToWideOurs(benchmark::State& state, const Text* text, Page page) {
  const std::string in = InPage(*text, page.icuName);
  for (auto _ : state) {
    const CT_UString co(in.data(), uint32_t(in.size()), page.n_CodePage);
    benchmark::DoNotOptimize(co.qcuz_Get());
  }
  // Widening is measured by its narrow input, unlike narrowing, which counts UTF-16 bytes; figures
  // for the two directions are therefore not on the same scale.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
void ToWideIcu(benchmark::State& state, const Text* text, Page page) {
  const std::string in = InPage(*text, page.icuName);
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(page.icuName, &err);
  std::vector<UChar> out(in.size() + 2);
  for (auto _ : state) {
    err = U_ZERO_ERROR;
    benchmark::DoNotOptimize(ucnv_toUChars(cnv, out.data(), int32_t(out.size()), in.data(), int32_t(in.size()), &err));
    benchmark::ClobberMemory();
  }
  if (U_FAILURE(err)) state.SkipWithError("ICU conversion failed");
  ucnv_close(cnv);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// The pages each text is converted with: the system code page (0, UTF-8 by default), UTF-8
// named, and the legacy page that holds the text.
std::vector<Page> PagesOf(const std::string& name) {
  // Every text gets these two. A name matched below gets a third, so "cjk" is converted with 0,
  // 65001 and 932, and an unknown name with the first two alone.
  std::vector<Page> pages = {{0, "UTF-8"}, {65001, "UTF-8"}};
  if (name == "ascii" || name == "latin") pages.push_back({1252, "windows-1252"});
  if (name == "cyrillic") pages.push_back({1251, "windows-1251"});
  if (name == "cjk") pages.push_back({932, "windows-932"});
  return pages;
}

// Texts with characters their page writes by best fit: Latin text with one character in
// twenty outside 1252 (letters with marks 1252 lacks, fullwidth letters, symbols), and
// Japanese text for 932 with the few Latin-1 characters it best-fits.
struct BestFitText {
  Text text;
  Page page;
};

const std::vector<BestFitText>& BestFitTexts() {
  static const std::vector<BestFitText> texts = [] {
    const std::u16string strangers = u"\u0100\u221E\uFF21\u0142\u0150\u2010\u2264\u0107";
    // The UTF-8 member stays empty because these texts are only narrowed, which reads utf16 alone.
    // The sample is picked by position, so reordering the samples would change what is measured
    // here.
    Text latin{"bestfit-latin", {}, Decode(bench_texts::Repeated(bench_texts::Samples()[1], kTextBytes))};
    // Each replacement is a single UTF-16 unit, so overwriting keeps the length. The eight are
    // used in turn: positions 0, 20 and 40 get the first three, and position 160 starts again with
    // the first.
    for (size_t i = 0, n = 0; i < latin.utf16.size(); i += 20) latin.utf16[i] = strangers[n++ % strangers.size()];
    // The literal is broken before "1,000" and "caf" because a hex escape takes in every hex digit
    // that follows; joined up, the 1 or the c would become part of the preceding escape.
    const bench_texts::Sample japanese = {
        "japanese",
        "\xE5\x90\xBE\xE8\xBC\xA9\xE3\x81\xAF\xE7\x8C\xAB\xE3\x81\xA7\xE3\x81\x82\xE3\x82\x8B\xE3\x80"
        "\x82\xE5\x90\x8D\xE5\x89\x8D\xE3\x81\xAF\xE3\x81\xBE\xE3\x81\xA0\xE7\x84\xA1\xE3\x81\x84\xE3"
        "\x80\x82\xE4\xBE\xA1\xE6\xA0\xBC\xE3\x81\xAF\xC2\xA5"
        "1,000\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82"
        "\xE3\x82\xAB\xE3\x83\x95\xE3\x82\xA7\xEF\xBC\x88"
        "caf\xC3\xA9\xEF\xBC\x89\xE3\x81\xA7\xE4\xBC"
        "\x9A\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x97\xE3\x82\x87\xE3\x81\x86\xE2\x80\x94\xE6\x98\x8E\xE6"
        "\x97\xA5\xE3\x80\x82\n"};
    Text jp{japanese.name, bench_texts::Repeated(japanese, kTextBytes), {}};
    jp.utf16 = Decode(jp.utf8);
    return std::vector<BestFitText>{{latin, {1252, "windows-1252"}}, {jp, {932, "windows-932"}}};
  }();
  return texts;
}

void PrintRatio(const bench_ratios::RatioReporter& reporter, const std::string& ours, const std::string& peer,
                const char* goal) {
  // Ours comes first, so smaller is better: 2 ms against 4 ms prints 0.50. A ratio that is not
  // positive prints nothing. The goal is only text beside the figure; no result is tested against
  // it.
  const double ratio = reporter.Ratio(ours, peer);
  if (ratio > 0) printf("%-40s %6.2f  (%s)\n", ours.c_str(), ratio, goal);
}

}  // namespace

int main(int argc, char** argv) {
  // Holds its own copies of the names, in registration order, which is also the order of the
  // printed ratios.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const Text& text : Texts()) {
    for (bool wide : {false, true}) {
      const std::string kind = std::string(wide ? "Wide" : "Narrow") + "/" + text.name;
      benchmark::RegisterBenchmark(("FindChar/" + kind + "/ours").c_str(), FindCharOurs, &text, wide);
      benchmark::RegisterBenchmark(("FindChar/" + kind + "/std").c_str(), FindCharStd, &text, wide);
      benchmark::RegisterBenchmark(("FindText/" + kind + "/ours").c_str(), FindTextOurs, &text, wide);
      benchmark::RegisterBenchmark(("FindText/" + kind + "/std").c_str(), FindTextStd, &text, wide);
      pairs.push_back({"FindChar/" + kind + "/ours", "FindChar/" + kind + "/std"});
      pairs.push_back({"FindText/" + kind + "/ours", "FindText/" + kind + "/std"});
    }
    for (const Page& page : PagesOf(text.name)) {
      // The page number keeps names apart where the ICU name would not: pages 0 and 65001 both use
      // UTF-8 there, giving for example "ascii/0" and "ascii/65001".
      const std::string kind = text.name + "/" + std::to_string(page.n_CodePage);
      // The page is passed by value because the vector from PagesOf is gone after this loop,
      // before anything runs; the text is passed by address because it lives in a static vector.
      benchmark::RegisterBenchmark(("ToNarrow/" + kind + "/ours").c_str(), ToNarrowOurs, &text, page);
      benchmark::RegisterBenchmark(("ToNarrow/" + kind + "/icu").c_str(), ToNarrowIcu, &text, page);
      benchmark::RegisterBenchmark(("ToWide/" + kind + "/ours").c_str(), ToWideOurs, &text, page);
      benchmark::RegisterBenchmark(("ToWide/" + kind + "/icu").c_str(), ToWideIcu, &text, page);
      pairs.push_back({"ToNarrow/" + kind + "/ours", "ToNarrow/" + kind + "/icu"});
      pairs.push_back({"ToWide/" + kind + "/ours", "ToWide/" + kind + "/icu"});
    }
  }
  for (const BestFitText& best : BestFitTexts()) {
    const std::string kind = best.text.name + "/" + std::to_string(best.page.n_CodePage);
    // Only narrowing is registered for these texts, since best fit concerns characters that the
    // target page lacks.
    benchmark::RegisterBenchmark(("ToNarrow/" + kind + "/ours").c_str(), ToNarrowOurs, &best.text, best.page);
    benchmark::RegisterBenchmark(("ToNarrow/" + kind + "/icu").c_str(), ToNarrowIcu, &best.text, best.page);
    pairs.push_back({"ToNarrow/" + kind + "/ours", "ToNarrow/" + kind + "/icu"});
  }
  benchmark::Initialize(&argc, argv);
  bench_ratios::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printf("\nOur time / the peer's time\n");
  // The fixed pairs are named by hand and must match the function names that the macros register.
  // Copying and formatting have no line here, so their times appear only in the run's own report.
  PrintRatio(reporter, "BM_AppendCString", "BM_AppendStdString", "goal: at most 3");
  PrintRatio(reporter, "BM_AppendUString", "BM_AppendStdU16String", "goal: at most 3");
  PrintRatio(reporter, "BM_FindCString", "BM_FindStdString", "goal: at most 1");
  for (const auto& [ours, peer] : pairs) PrintRatio(reporter, ours, peer, "goal: at most 1");
  return 0;
}
