// The pages of Windows' own tables (TablePages.h), read and written by their records alone:
// a lead byte takes the byte after it whatever it is, what the page leaves undefined reads as
// its Unicode default character, and a unit the page lacks writes its default character, or
// the byte its best fit names unless best fit is off.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "PageTables.h"
#include "TablePages.h"

namespace codepage {
namespace {

bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// A byte standing alone that reads as a private-use unit is one the page leaves undefined
// (its file says "Undefined -> EUDC"); invalid input that must fail refuses it.
bool IsHole(char16_t unit) { return unit == TablePage::kNoUnit || (unit >= 0xE000 && unit <= 0xF8FF); }

// The bytes of every unit in one array of the process, expanded from a page's blocks by the
// first thread that writes the page: one look-up a unit where the blocks take two, which
// text of many units feels. They live to the end of the process.
const uint16_t* FlatWide(const TablePage& page, bool bestFit) {
  static std::mutex lock;
  static auto* built = new std::map<std::pair<const TablePage*, bool>, const uint16_t*>;
  std::lock_guard<std::mutex> guard(lock);
  const uint16_t*& flat = (*built)[{&page, bestFit}];
  if (!flat) {
    uint16_t* units = new uint16_t[0x10000];
    // No page writes a surrogate: the writers test for one only where a unit has no bytes.
    for (unsigned u = 0; u < 0x10000; ++u)
      units[u] = IsSurrogate(static_cast<char16_t>(u)) ? TablePage::kNoBytes
                                                       : page.BytesOf(static_cast<char16_t>(u), bestFit);
    flat = units;
  }
  return flat;
}

class TableConverter final : public Converter {
 public:
  explicit TableConverter(const TablePage& page) : page_(page) {
    if (page.defaultChar > 0xFF) {
      default_[0] = static_cast<char>(page.defaultChar >> 8);
      default_[1] = static_cast<char>(page.defaultChar & 0xFF);
      defaultLength_ = 2;
    } else {
      default_[0] = static_cast<char>(page.defaultChar);
      defaultLength_ = 1;
    }
  }

  bool ToWide(const char* text, size_t length, const ToWideOptions& options, std::u16string& out) override {
    const size_t start = out.size();
    out.resize(start + length);
    size_t written = 0;
    const bool ok = Decode(text, length, options.strict, out.data() + start, &written);
    out.resize(start + written);
    return ok;
  }

  bool ToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, std::string& out,
                bool* usedDefault) override {
    size_t needed = 0;
    bool used = false;
    Encode(text, length, options, nullptr, &needed, &used);
    const size_t start = out.size();
    out.resize(start + needed);
    Encode(text, length, options, out.data() + start, &needed, &used);
    if (usedDefault) *usedDefault = used;
    return true;
  }

  bool Represents(char32_t codePoint) override {
    return codePoint <= 0xFFFF && !IsSurrogate(static_cast<char16_t>(codePoint)) &&
           page_.BytesOf(static_cast<char16_t>(codePoint), true) != TablePage::kNoBytes;
  }

  size_t CharacterLength(const char* text) override {
    return page_.IsLead(static_cast<unsigned char>(text[0])) && text[1] != 0 ? 2 : 1;
  }

  bool DirectToWide(const char* text, size_t length, char16_t* out, size_t* written) override {
    return Decode(text, length, false, out, written);
  }
  bool DirectToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, char* out, size_t* written,
                      bool* usedDefault) override {
    if (options.strict) return false;
    Encode(text, length, options, out, written, usedDefault);
    return true;
  }
  size_t DirectNarrowRoom() override { return page_.maxCharSize; }
  bool DirectNarrowLength(const char16_t* text, size_t length, const ToNarrowOptions& options, size_t* bytes,
                          bool* usedDefault) override {
    return DirectToNarrow(text, length, options, nullptr, bytes, usedDefault);
  }

 private:
  // Writes at most a unit a byte. False: strict and something undefined (out then holds a part).
  bool Decode(const char* text, size_t length, bool strict, char16_t* out, size_t* written) const {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    if (page_.maxCharSize == 1 && !strict) {
      SingleToWide(page_.single, text, length, out);
      *written = length;
      return true;
    }
    char16_t* o = out;
    for (size_t i = 0; i < length;) {
      const unsigned b = in[i];
      char16_t unit;
      bool hole;
      const uint16_t block = page_.leadBlock[b];
      if (block == TablePage::kNotLead) {
        unit = page_.single[b];
        hole = IsHole(unit);
        ++i;
      } else if (i + 1 < length && in[i + 1] != 0) {
        // A lead byte before the end or a zero takes the next byte, a trail byte or not.
        unit = page_.pairs[block * 256u + in[i + 1]];
        hole = unit == TablePage::kNoUnit;
        i += 2;
      } else {
        unit = TablePage::kNoUnit;
        hole = true;
        ++i;
      }
      if (hole && strict) {
        *written = static_cast<size_t>(o - out);
        return false;
      }
      *o++ = unit == TablePage::kNoUnit ? page_.unicodeDefault : unit;
    }
    *written = static_cast<size_t>(o - out);
    return true;
  }

  // Writes into out, or only measures when out is null. A surrogate pair is one character,
  // which no page has: one default character, as a lone surrogate is.
  void Encode(const char16_t* text, size_t length, const ToNarrowOptions& options, char* out, size_t* written,
              bool* usedDefault) {
    const Default def = {options.defaultChar ? options.defaultChar : default_,
                         options.defaultChar ? options.defaultLength : defaultLength_};
    const uint16_t* wide = Wide(options.bestFit);
    bool used = false;
    size_t i = 0, n = 0;
    if (page_.maxCharSize == 1 && def.length == 1) {
      // A byte a unit up to the first surrogate, the rest by the loop below.
      if (out) {
        i = EncodeSingle(wide, text, length, def.bytes[0], out, &used);
      } else {
        i = SurrogateFree(text, length);
        used = HasDefault(wide, text, i);
      }
      n = i;
    }
    if (i < length)
      n += out ? EncodeAny<true>(wide, text + i, length - i, def, out + n, &used)
               : EncodeAny<false>(wide, text + i, length - i, def, nullptr, &used);
    *written = n;
    *usedDefault = used;
  }

  struct Default {
    const char* bytes;
    size_t length;
  };

  static size_t SurrogateFree(const char16_t* text, size_t length) {
    size_t i = 0;
    while (i < length && !IsSurrogate(text[i])) ++i;
    return i;
  }

  // Whether a unit of a text without surrogates takes the default character.
  static bool HasDefault(const uint16_t* wide, const char16_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
      if (wide[text[i]] == TablePage::kNoBytes) return true;
    return false;
  }

  // The single-byte pages with a one-byte default: every unit one byte, without a branch on it.
  static size_t EncodeSingle(const uint16_t* wide, const char16_t* text, size_t length, char def, char* out,
                             bool* used) {
    size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Four bytes a store where four units in a row have bytes of their own: one store a unit
    // is what the loop would otherwise wait on.
    while (i + 4 <= length) {
      const char16_t u0 = text[i], u1 = text[i + 1], u2 = text[i + 2], u3 = text[i + 3];
      const uint32_t b0 = wide[u0], b1 = wide[u1], b2 = wide[u2], b3 = wide[u3];
      uint32_t bytes = b0 | b1 << 8 | b2 << 16 | b3 << 24;
      if ((b0 | b1 | b2 | b3) > 0xFF) {
        // A unit without a byte of the page (kNoBytes) takes the default; a surrogate, which
        // has none either, is the general loop's.
        if (IsSurrogate(u0) || IsSurrogate(u1) || IsSurrogate(u2) || IsSurrogate(u3)) break;
        const uint32_t d = static_cast<unsigned char>(def);
        bytes =
            (b0 > 0xFF ? d : b0) | (b1 > 0xFF ? d : b1) << 8 | (b2 > 0xFF ? d : b2) << 16 | (b3 > 0xFF ? d : b3) << 24;
        *used = true;
      }
      std::memcpy(out + i, &bytes, 4);
      i += 4;
    }
#endif
    return i + EncodeSingleRun(wide, text + i, length - i, def, out + i, used);
  }

  // A unit at a time, up to the first surrogate.
  static size_t EncodeSingleRun(const uint16_t* wide, const char16_t* text, size_t length, char def, char* out,
                                bool* used) {
    size_t i = 0;
    for (; i < length; ++i) {
      const char16_t u = text[i];
      if (IsSurrogate(u)) break;
      const uint16_t bytes = wide[u];
      if (bytes != TablePage::kNoBytes) {
        out[i] = static_cast<char>(bytes);
      } else {
        out[i] = def;
        *used = true;
      }
    }
    return i;
  }

  template <bool kWrite>
  static size_t EncodeAny(const uint16_t* wide, const char16_t* text, size_t length, Default def, char* out,
                          bool* used) {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
      const char16_t u = text[i];
      const uint32_t bytes = wide[u];
      if (bytes != TablePage::kNoBytes) {
        // One byte or two without a branch on which, which mixed text would mispredict: the
        // first byte, then the last, which for one byte is the first again.
        const size_t k = 1 + (bytes > 0xFF);
        if (kWrite) {
          out[n] = static_cast<char>(bytes >> (8 * (k - 1)));
          out[n + k - 1] = static_cast<char>(bytes);
        }
        n += k;
        continue;
      }
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
      if (kWrite) std::memcpy(out + n, def.bytes, def.length);
      n += def.length;
      *used = true;
    }
    return n;
  }

  const uint16_t* Wide(bool bestFit) {
    const uint16_t*& flat = flat_[bestFit ? 1 : 0];
    if (!flat) flat = FlatWide(page_, bestFit);
    return flat;
  }

  const TablePage& page_;
  const uint16_t* flat_[2] = {nullptr, nullptr};
  char default_[2] = {0, 0};
  size_t defaultLength_ = 1;
};

}  // namespace

const TablePage* FindTablePage(UINT codePage) {
  const TablePage* end = kTablePages + kTablePageCount;
  const TablePage* found =
      std::lower_bound(kTablePages, end, codePage, [](const TablePage& p, UINT cp) { return p.codePage < cp; });
  return found != end && found->codePage == codePage ? found : nullptr;
}

std::unique_ptr<Converter> OpenTableConverter(const TablePage& page) {
  std::unique_ptr<Converter> converter(new (std::nothrow) TableConverter(page));
  if (!converter) throw std::bad_alloc();
  return converter;
}

}  // namespace codepage
