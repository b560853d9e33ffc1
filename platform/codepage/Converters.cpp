#include "Converters.h"

#include <algorithm>
#include <bitset>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "ConverterKinds.h"
#include "PerThread.h"
#include "RecentAnswers.h"
#include "TablePages.h"

namespace codepage {
namespace {

enum class Engine { Icu, Iconv, Table, Own };

struct Page {
  UINT codePage;
  Engine engine;
  const char* name;
};

// Every page the platform converts, with the converter that serves it: Windows' own tables
// for its ANSI pages (TablePages.h), ICU's or the C library's converters for the others.
constexpr Page kPages[] = {
    {37, Engine::Icu, "ibm-37"},
    {437, Engine::Icu, "ibm-437"},
    {500, Engine::Icu, "ibm-500"},
    {720, Engine::Icu, "windows-720"},
    {737, Engine::Icu, "ibm-737"},
    {775, Engine::Icu, "ibm-775"},
    {850, Engine::Icu, "ibm-850"},
    {852, Engine::Icu, "ibm-852"},
    {855, Engine::Icu, "ibm-855"},
    {857, Engine::Icu, "ibm-857"},
    {858, Engine::Icu, "ibm-858"},
    {860, Engine::Icu, "ibm-860"},
    {861, Engine::Icu, "ibm-861"},
    {862, Engine::Icu, "ibm-862"},
    {863, Engine::Icu, "ibm-863"},
    {864, Engine::Icu, "ibm-864"},
    {865, Engine::Icu, "ibm-865"},
    {866, Engine::Icu, "ibm-866"},
    {869, Engine::Icu, "ibm-869"},
    {870, Engine::Icu, "ibm-870"},
    {874, Engine::Table, nullptr},
    {875, Engine::Icu, "ibm-875"},
    {932, Engine::Table, nullptr},
    {936, Engine::Table, nullptr},
    {949, Engine::Table, nullptr},
    {950, Engine::Table, nullptr},
    {1026, Engine::Icu, "ibm-1026"},
    {1047, Engine::Icu, "ibm-1047"},
    {1140, Engine::Icu, "ibm-1140"},
    {1141, Engine::Icu, "ibm-1141"},
    {1142, Engine::Icu, "ibm-1142"},
    {1143, Engine::Icu, "ibm-1143"},
    {1144, Engine::Icu, "ibm-1144"},
    {1145, Engine::Icu, "ibm-1145"},
    {1146, Engine::Icu, "ibm-1146"},
    {1147, Engine::Icu, "ibm-1147"},
    {1148, Engine::Icu, "ibm-1148"},
    {1149, Engine::Icu, "ibm-1149"},
    {1250, Engine::Table, nullptr},
    {1251, Engine::Table, nullptr},
    {1252, Engine::Table, nullptr},
    {1253, Engine::Table, nullptr},
    {1254, Engine::Table, nullptr},
    {1255, Engine::Table, nullptr},
    {1256, Engine::Table, nullptr},
    {1257, Engine::Table, nullptr},
    {1258, Engine::Table, nullptr},
    {1361, Engine::Table, nullptr},
    {10000, Engine::Icu, "macintosh"},
    {10006, Engine::Icu, "x-mac-greek"},
    {10007, Engine::Icu, "x-mac-cyrillic"},
    {10017, Engine::Iconv, "MACUKRAINIAN"},
    {10029, Engine::Icu, "x-mac-centraleurroman"},
    {10079, Engine::Iconv, "MAC-IS"},
    {10081, Engine::Icu, "x-mac-turkish"},
    {20127, Engine::Icu, "US-ASCII"},
    {20866, Engine::Icu, "KOI8-R"},
    {20932, Engine::Icu, "EUC-JP"},
    {21866, Engine::Icu, "KOI8-U"},
    {28591, Engine::Icu, "ISO-8859-1"},
    {28592, Engine::Icu, "ISO-8859-2"},
    {28593, Engine::Icu, "ISO-8859-3"},
    {28594, Engine::Icu, "ISO-8859-4"},
    {28595, Engine::Icu, "ISO-8859-5"},
    {28596, Engine::Icu, "ISO-8859-6"},
    {28597, Engine::Icu, "ISO-8859-7"},
    {28598, Engine::Icu, "ISO-8859-8"},
    {28599, Engine::Icu, "ISO-8859-9"},
    {28603, Engine::Icu, "ISO-8859-13"},
    {28605, Engine::Icu, "ISO-8859-15"},
    {51932, Engine::Icu, "EUC-JP"},
    {51936, Engine::Icu, "GB2312"},
    {51949, Engine::Icu, "windows-51949"},
    {52936, Engine::Icu, "HZ-GB-2312"},
    {54936, Engine::Icu, "GB18030"},
    {65000, Engine::Own, "UTF-7"},
    {65001, Engine::Icu, "UTF-8"},
};

const Page* FindPage(UINT codePage) {
  const Page* end = std::end(kPages);
  const Page* found =
      std::lower_bound(std::begin(kPages), end, codePage, [](const Page& p, UINT cp) { return p.codePage < cp; });
  return found != end && found->codePage == codePage ? found : nullptr;
}

// A converter that reads some input its own way and hands the rest to the one it wraps.
class WrappingConverter : public Converter {
 public:
  explicit WrappingConverter(std::unique_ptr<Converter> inner) : inner_(std::move(inner)) {}
  bool ToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, std::string& out,
                bool* usedDefault) override {
    return inner_->ToNarrow(text, length, options, out, usedDefault);
  }
  bool Represents(char32_t codePoint) override { return inner_->Represents(codePoint); }
  size_t CharacterLength(const char* text) override { return inner_->CharacterLength(text); }
  bool HasUndefinedByte(const char* text, size_t length) override { return inner_->HasUndefinedByte(text, length); }

 protected:
  std::unique_ptr<Converter> inner_;
};

// Bytes of the pages the C library serves whose Windows entry differs from the C library's:
// the byte gives the unit and back, and the unit the C library gave the byte has none.
struct PageFix {
  UINT codePage;
  unsigned char byte;
  char16_t unit;
  char16_t displaced;
};
constexpr PageFix kPageFixes[] = {
    // Mac Icelandic's own letters, where the C library keeps Mac Roman's daggers and the
    // Croatian D with stroke.
    {10079, 0xA0, 0x00DD, 0x2020},
    {10079, 0xDC, 0x00D0, 0x0110},
    {10079, 0xDD, 0x00F0, 0x0111},
    {10079, 0xE0, 0x00FD, 0x2021},
};

bool HasPageFixes(UINT codePage) {
  return std::any_of(std::begin(kPageFixes), std::end(kPageFixes),
                     [codePage](const PageFix& f) { return f.codePage == codePage; });
}

// A single-byte page of the C library with the fixes above: the fixed bytes and units are
// taken here, the runs between them are the C library's.
class FixedPageConverter final : public WrappingConverter {
 public:
  FixedPageConverter(UINT codePage, std::unique_ptr<Converter> inner) : WrappingConverter(std::move(inner)) {
    for (const PageFix& f : kPageFixes)
      if (f.codePage == codePage) fixes_.push_back(f);
  }

  bool ToWide(const char* text, size_t length, const ToWideOptions& options, std::u16string& out) override {
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
      const PageFix* fix = Find([&](const PageFix& f) { return f.byte == static_cast<unsigned char>(text[i]); });
      if (!fix) continue;
      if (i > run && !inner_->ToWide(text + run, i - run, options, out)) return false;
      out.push_back(fix->unit);
      run = i + 1;
    }
    return run >= length || inner_->ToWide(text + run, length - run, options, out);
  }

  bool ToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, std::string& out,
                bool* usedDefault) override {
    bool used = false;
    auto inner = [&](size_t from, size_t to) {
      bool innerUsed = false;
      if (to > from && !inner_->ToNarrow(text + from, to - from, options, out, &innerUsed)) return false;
      used = used || innerUsed;
      return true;
    };
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
      const PageFix* fix = Find([&](const PageFix& f) { return f.unit == text[i] || f.displaced == text[i]; });
      if (!fix) continue;
      if (!inner(run, i)) return false;
      if (fix->unit == text[i]) {
        out.push_back(static_cast<char>(fix->byte));
      } else {
        if (options.strict) return false;
        if (options.defaultChar)
          out.append(options.defaultChar, options.defaultLength);
        else
          out.push_back('?');
        used = true;
      }
      run = i + 1;
    }
    if (!inner(run, length)) return false;
    if (usedDefault) *usedDefault = used;
    return true;
  }

  bool Represents(char32_t codePoint) override {
    const PageFix* fix = Find([&](const PageFix& f) { return f.unit == codePoint || f.displaced == codePoint; });
    return fix ? fix->unit == codePoint : inner_->Represents(codePoint);
  }

 private:
  template <class Match>
  const PageFix* Find(Match match) const {
    for (const PageFix& f : fixes_)
      if (match(f)) return &f;
    return nullptr;
  }

  std::vector<PageFix> fixes_;
};

std::unique_ptr<Converter> OpenBaseConverter(const Page& page) {
  switch (page.engine) {
    case Engine::Icu: return OpenIcuConverter(page.codePage, page.name);
    case Engine::Iconv: return OpenIconvConverter(page.codePage, page.name);
    case Engine::Table: return OpenTableConverter(*FindTablePage(page.codePage));
    case Engine::Own: break;
  }
  return OpenUtf7Converter();
}

std::unique_ptr<Converter> OpenConverter(const Page& page) {
  std::unique_ptr<Converter> base = OpenBaseConverter(page);
  if (!base) return nullptr;
  if (page.engine == Engine::Iconv && HasPageFixes(page.codePage))
    return std::make_unique<FixedPageConverter>(page.codePage, std::move(base));
  return base;
}

// Converters hold conversion state and are not shared between threads: each thread opens
// its own the first time it converts a page (ICU shares the tables underneath).
// The page asked for last and its converter, apart from the map: a plain record needs no
// initialisation check, so the common call reaches it with one look-up of the thread's data.
// The answers' bypass (RecentAnswers.h) leaves it aside: every call then goes through the map.
struct LastConverter {
  UINT page;
  Converter* cnv;
};
thread_local LastConverter t_Last = {0, nullptr};

struct ThreadConverters {
  std::unordered_map<UINT, std::unique_ptr<Converter>> byPage;
  ~ThreadConverters() { t_Last = {0, nullptr}; }
};
constinit thread_local support::PerThread<ThreadConverters> t_Converters;

}  // namespace

std::bitset<256> LeadBytes(UINT codePage) {
  std::bitset<256> lead;
  const TablePage* page = FindTablePage(codePage);
  if (!page) return lead;
  for (unsigned b = 0x80; b < 0x100; ++b)
    if (page->IsLead(static_cast<unsigned char>(b))) lead.set(b);
  return lead;
}

size_t Converter::CharacterLength(const char*) { return 1; }

bool IsConvertible(UINT codePage) {
  static std::mutex lock;
  static std::map<UINT, bool>* answers = new std::map<UINT, bool>;  // lives to the end of the process
  std::lock_guard<std::mutex> guard(lock);
  auto found = answers->find(codePage);
  if (found != answers->end()) return found->second;
  const Page* page = FindPage(codePage);
  bool ok = page && OpenConverter(*page) != nullptr;
  answers->emplace(codePage, ok);
  return ok;
}

Converter* ThreadConverter(UINT codePage) {
  const bool remember = !internal::RecentAnswersBypassed();
  const LastConverter last = t_Last;
  if (remember && last.cnv && last.page == codePage) return last.cnv;
  ThreadConverters& tc = t_Converters.Get();
  auto found = tc.byPage.find(codePage);
  Converter* cnv = nullptr;
  if (found != tc.byPage.end()) {
    cnv = found->second.get();
  } else {
    if (!IsConvertible(codePage)) return nullptr;
    const Page* page = FindPage(codePage);
    std::unique_ptr<Converter> opened = OpenConverter(*page);
    if (!opened) return nullptr;
    cnv = opened.get();
    tc.byPage.emplace(codePage, std::move(opened));
  }
  if (remember) t_Last = {codePage, cnv};
  return cnv;
}

bool HasControlGlyphs(UINT codePage) {
  return codePage == 437 || codePage == 720 || codePage == 737 || codePage == 775 ||
         (codePage >= 850 && codePage <= 869);
}

}  // namespace codepage
