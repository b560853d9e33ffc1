// Compiles Windows' code-page tables (the bestfitNNN.txt files: CODEPAGE, CPINFO, MBTABLE,
// DBCSRANGE with its DBCSTABLEs, WCTABLE, ENDCODEPAGE) into the C++ records of
// platform/codepage/TablePages.h, so that nothing is read at run time.
//
//   codepage_tables OUTPUT.cpp bestfit874.txt bestfit932.txt ...
//
// A file that breaks the format (a count that disagrees with its records, a byte outside its
// range, a unit the records cannot hold) stops the build with the file and line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNoUnit = 0xFFFF;
constexpr uint32_t kNoBytes = 0xFFFF;
constexpr uint32_t kNotLead = 0xFFFF;

struct Page {
  uint32_t codePage = 0;
  std::string name;
  uint32_t maxCharSize = 0;
  uint32_t defaultChar = 0;
  uint32_t unicodeDefault = 0;
  std::array<uint32_t, 256> single;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  std::map<uint32_t, std::array<uint32_t, 256>> trails;  // by lead byte
  std::array<uint32_t, 0x10000> wide;
  Page() {
    single.fill(kNoUnit);
    wide.fill(kNoBytes);
  }
};

// The records of a file, one line each: its fields without the comment, and its line number.
// Comments are in the page's own encoding; only the ASCII before ';' counts.
class Lines {
 public:
  Lines(const std::string& path) : path_(path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
      ++number;
      line = line.substr(0, line.find(';'));
      std::istringstream words(line);
      std::vector<std::string> fields;
      for (std::string w; words >> w;) fields.push_back(w);
      if (!fields.empty()) lines_.push_back({number, fields});
      if (!fields.empty() && fields[0] == "ENDCODEPAGE") break;
    }
  }
  bool done() const { return at_ >= lines_.size(); }
  const std::vector<std::string>& next() {
    if (done()) Fail("ends before ENDCODEPAGE");
    number_ = lines_[at_].first;
    return lines_[at_++].second;
  }
  // The next record, which must start with `tag` and have `count` fields after it.
  const std::vector<std::string>& Tagged(const char* tag, size_t count) {
    const std::vector<std::string>& f = next();
    if (f[0] != tag || f.size() != count + 1) Fail(std::string("expected ") + tag);
    return f;
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(path_ + ":" + std::to_string(number_) + ": " + what);
  }
  uint32_t Number(const std::string& text, uint32_t max) const {
    size_t used = 0;
    unsigned long value = 0;
    try {
      value = std::stoul(text, &used, 0);
    } catch (const std::exception&) {
      Fail("not a number: " + text);
    }
    if (used != text.size() || value > max) Fail("out of range: " + text);
    return static_cast<uint32_t>(value);
  }

 private:
  std::string path_;
  std::vector<std::pair<size_t, std::vector<std::string>>> lines_;
  size_t at_ = 0;
  size_t number_ = 0;
};

// The description on the CODEPAGE line, for the page's name.
std::string Description(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  const size_t semicolon = line.find(';');
  std::string text = semicolon == std::string::npos ? "" : line.substr(semicolon + 1);
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '"' || c == '\\'; }),
             text.end());
  const size_t first = text.find_first_not_of(" \t");
  const size_t last = text.find_last_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

void ReadDoubleByteRanges(Lines& lines, Page& page) {
  const uint32_t ranges = lines.Number(lines.Tagged("DBCSRANGE", 1)[1], 5);
  for (uint32_t r = 0; r < ranges; ++r) {
    const std::vector<std::string>& range = lines.next();
    if (range.size() != 2) lines.Fail("expected a lead-byte range");
    const uint32_t first = lines.Number(range[0], 0xFF), last = lines.Number(range[1], 0xFF);
    if (first < 0x80 || last < first) lines.Fail("a lead-byte range out of order");
    page.ranges.push_back({first, last});
    for (uint32_t lead = first; lead <= last; ++lead) {
      if (page.single[lead] != kNoUnit || page.trails.count(lead)) lines.Fail("a lead byte with a unit of its own");
      std::array<uint32_t, 256>& trail = page.trails[lead];
      trail.fill(kNoUnit);
      const uint32_t count = lines.Number(lines.Tagged("DBCSTABLE", 1)[1], 256);
      for (uint32_t i = 0; i < count; ++i) {
        const std::vector<std::string>& f = lines.next();
        if (f.size() != 2) lines.Fail("expected a trail byte and its unit");
        const uint32_t byte = lines.Number(f[0], 0xFF), unit = lines.Number(f[1], 0xFFFE);
        if (trail[byte] != kNoUnit) lines.Fail("a trail byte twice");
        trail[byte] = unit;
      }
    }
  }
}

// A lead byte without characters still has a table, of one pair that reads as the page's
// Unicode default character; such a pair, or any that reads as that character without being
// its bytes, is one the page leaves undefined.
void ForgetPlaceholders(Page& page) {
  const uint32_t own = page.wide[page.unicodeDefault];
  for (uint32_t b = 0; b < 256; ++b)
    if (page.single[b] == page.unicodeDefault && own != b) page.single[b] = kNoUnit;
  for (auto& [lead, trail] : page.trails)
    for (uint32_t t = 0; t < 256; ++t)
      if (trail[t] == page.unicodeDefault && own != (lead << 8 | t)) trail[t] = kNoUnit;
}

Page ReadPage(const std::string& path) {
  Lines lines(path);
  Page page;
  page.name = Description(path);
  page.codePage = lines.Number(lines.Tagged("CODEPAGE", 1)[1], 0xFFFF);
  const std::vector<std::string>& info = lines.Tagged("CPINFO", 3);
  page.maxCharSize = lines.Number(info[1], 2);
  page.defaultChar = lines.Number(info[2], 0xFFFE);
  page.unicodeDefault = lines.Number(info[3], 0xFFFE);
  if (page.maxCharSize == 0) lines.Fail("a character size of 0");
  const uint32_t singles = lines.Number(lines.Tagged("MBTABLE", 1)[1], 256);
  for (uint32_t i = 0; i < singles; ++i) {
    const std::vector<std::string>& f = lines.next();
    if (f.size() != 2) lines.Fail("expected a byte and its unit");
    const uint32_t byte = lines.Number(f[0], 0xFF);
    if (page.single[byte] != kNoUnit) lines.Fail("a byte twice");
    page.single[byte] = lines.Number(f[1], 0xFFFE);
  }
  if (page.maxCharSize == 2) ReadDoubleByteRanges(lines, page);
  const uint32_t units = lines.Number(lines.Tagged("WCTABLE", 1)[1], 0x10000);
  for (uint32_t i = 0; i < units; ++i) {
    const std::vector<std::string>& f = lines.next();
    if (f.size() != 2) lines.Fail("expected a unit and its bytes");
    const uint32_t unit = lines.Number(f[0], 0xFFFF);
    const uint32_t bytes = lines.Number(f[1], page.maxCharSize == 2 ? 0xFFFE : 0xFF);
    if (page.wide[unit] != kNoBytes) lines.Fail("a unit twice");
    if (bytes > 0xFF && !page.trails.count(bytes >> 8)) lines.Fail("two bytes without a lead byte");
    page.wide[unit] = bytes;
  }
  if (lines.next()[0] != "ENDCODEPAGE") lines.Fail("expected ENDCODEPAGE");
  ForgetPlaceholders(page);
  return page;
}

// What the bytes of a unit read back as.
uint32_t ReadBack(const Page& page, uint32_t bytes) {
  if (bytes <= 0xFF) return page.trails.count(bytes) ? kNoUnit : page.single[bytes];
  return page.trails.at(bytes >> 8)[bytes & 0xFF];
}

bool KeepsAscii(const Page& page) {
  for (uint32_t b = 0; b < 0x80; ++b)
    if (page.single[b] != b || page.wide[b] != b) return false;
  return true;
}

class Writer {
 public:
  explicit Writer(std::ostream& out) : out_(out) {}

  template <class Values>
  void Array(const char* type, const std::string& name, const Values& values) {
    out_ << "constexpr " << type << " " << name << "[] = {";
    size_t n = 0;
    for (uint32_t v : values) out_ << (n++ % 16 ? " " : "\n    ") << "0x" << std::hex << v << std::dec << ",";
    out_ << "\n};\n";
  }

  void Page(const ::Page& page) {
    const std::string id = "k" + std::to_string(page.codePage);
    Array("char16_t", id + "Single", page.single);
    std::vector<uint32_t> leadBlock(256, kNotLead), pairs;
    for (const auto& [lead, trail] : page.trails) {
      leadBlock[lead] = static_cast<uint32_t>(pairs.size() / 256);
      pairs.insert(pairs.end(), trail.begin(), trail.end());
    }
    Array("uint16_t", id + "LeadBlock", leadBlock);
    if (!pairs.empty()) Array("char16_t", id + "Pairs", pairs);
    // The units' bytes twice, without best fit (only the bytes that read back as the unit)
    // and with it, in blocks of 256 units; blocks that are alike (most of the unit space has
    // no bytes, and most of a page reads back) are kept once.
    std::vector<uint32_t> wideBlock(512), wide;
    std::map<std::vector<uint32_t>, uint32_t> blocks;
    for (uint32_t fit = 0; fit < 2; ++fit) {
      for (uint32_t high = 0; high < 256; ++high) {
        std::vector<uint32_t> block(256);
        for (uint32_t low = 0; low < 256; ++low) {
          const uint32_t u = high << 8 | low, bytes = page.wide[u];
          block[low] = bytes != kNoBytes && (fit || ReadBack(page, bytes) == u) ? bytes : kNoBytes;
        }
        auto [found, added] = blocks.emplace(block, static_cast<uint32_t>(blocks.size()));
        if (added) wide.insert(wide.end(), block.begin(), block.end());
        wideBlock[fit * 256 + high] = found->second;
      }
    }
    Array("uint16_t", id + "WideBlock", wideBlock);
    Array("uint16_t", id + "Wide", wide);
  }

  void Record(const ::Page& page) {
    const std::string id = "k" + std::to_string(page.codePage);
    out_ << "    {" << page.codePage << ", " << page.maxCharSize << ", 0x" << std::hex << page.defaultChar << ", 0x"
         << page.unicodeDefault << std::dec << ", " << (KeepsAscii(page) ? "true" : "false") << ", \"" << page.name
         << "\", {";
    for (const auto& [first, last] : page.ranges)
      out_ << "0x" << std::hex << first << ", 0x" << last << std::dec << ", ";
    out_ << "0, 0}, " << id << "Single, " << id << "LeadBlock, " << (page.trails.empty() ? "nullptr" : id + "Pairs")
         << ", " << id << "WideBlock, " << id << "Wide},\n";
  }

 private:
  std::ostream& out_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp TABLE.txt...\n", argv[0]);
    return 2;
  }
  try {
    std::vector<Page> pages;
    for (int i = 2; i < argc; ++i) pages.push_back(ReadPage(argv[i]));
    std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.codePage < b.codePage; });
    for (size_t i = 1; i < pages.size(); ++i)
      if (pages[i].codePage == pages[i - 1].codePage)
        throw std::runtime_error("page " + std::to_string(pages[i].codePage) + " given twice");
    std::ostringstream text;
    text << "// Generated by tools/codepage/CodePageTables.cpp from platform/codepage/data; do not edit.\n"
            "#include \"TablePages.h\"\n\nnamespace codepage {\nnamespace {\n\n";
    Writer writer(text);
    for (const Page& page : pages) writer.Page(page);
    text << "\n}  // namespace\n\nconst TablePage kTablePages[] = {\n";
    for (const Page& page : pages) writer.Record(page);
    text << "};\nconst size_t kTablePageCount = " << pages.size() << ";\n\n}  // namespace codepage\n";
    // Written whole or not at all, so that a failed run leaves no half file for the next build.
    const std::string temporary = std::string(argv[1]) + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << text.str();
      if (!out.flush()) throw std::runtime_error(temporary + ": cannot be written");
    }
    if (std::rename(temporary.c_str(), argv[1]) != 0)
      throw std::runtime_error(std::string(argv[1]) + ": cannot be written");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "codepage_tables: %s\n", e.what());
    return 1;
  }
  return 0;
}
