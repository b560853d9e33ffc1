// The pages of Windows' own tables (TablePages.h), read and written by their records alone:
// a lead byte takes the byte after it whatever it is, what the page leaves undefined reads as
// its Unicode default character, and a unit the page lacks writes its default character, or
// the byte its best fit names unless best fit is off.
#include <algorithm>
#include <cstring>
#include <new>

#include "TablePages.h"

namespace codepage {
namespace {

bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// A byte standing alone that reads as a private-use unit is one the page leaves undefined
// (its file says "Undefined -> EUDC"); invalid input that must fail refuses it.
bool IsHole(char16_t unit) { return unit == TablePage::kNoUnit || (unit >= 0xE000 && unit <= 0xF8FF); }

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
           page_.BytesOf(static_cast<char16_t>(codePoint)) != TablePage::kNoBytes;
  }

  size_t CharacterLength(const char* text) override {
    return page_.IsLead(static_cast<unsigned char>(text[0])) && text[1] != 0 ? 2 : 1;
  }

  bool DirectToWide(const char* text, size_t length, char16_t* out, size_t* written) override {
    return Decode(text, length, false, out, written);
  }
  bool DirectToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, char* out,
                      size_t* written, bool* usedDefault) override {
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
      DecodeSingle(in, length, out);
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

  void DecodeSingle(const unsigned char* in, size_t length, char16_t* out) const {
    const char16_t* single = page_.single;
    size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Four units a store: one store a unit is what the loop would otherwise wait on.
    for (; i + 4 <= length; i += 4) {
      const uint64_t units = uint64_t{single[in[i]]} | uint64_t{single[in[i + 1]]} << 16 |
                             uint64_t{single[in[i + 2]]} << 32 | uint64_t{single[in[i + 3]]} << 48;
      std::memcpy(out + i, &units, 8);
    }
#endif
    for (; i < length; ++i) out[i] = single[in[i]];
  }

  // Writes into out, or only measures when out is null. A surrogate pair is one character,
  // which no page has: one default character, as a lone surrogate is.
  void Encode(const char16_t* text, size_t length, const ToNarrowOptions& options, char* out, size_t* written,
              bool* usedDefault) const {
    const char* def = options.defaultChar ? options.defaultChar : default_;
    const size_t defLength = options.defaultChar ? options.defaultLength : defaultLength_;
    const bool bestFit = options.bestFit;
    bool used = false;
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
      const char16_t u = text[i];
      uint16_t bytes = TablePage::kNoBytes;
      if (!IsSurrogate(u)) {
        bytes = page_.BytesOf(u);
        if (!bestFit && bytes != TablePage::kNoBytes && !page_.IsExact(u)) bytes = TablePage::kNoBytes;
      } else if (u <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        ++i;
      }
      if (bytes == TablePage::kNoBytes) {
        if (out) std::memcpy(out + n, def, defLength);
        n += defLength;
        used = true;
      } else if (bytes > 0xFF) {
        if (out) {
          out[n] = static_cast<char>(bytes >> 8);
          out[n + 1] = static_cast<char>(bytes & 0xFF);
        }
        n += 2;
      } else {
        if (out) out[n] = static_cast<char>(bytes);
        ++n;
      }
    }
    *written = n;
    *usedDefault = used;
  }

  const TablePage& page_;
  char default_[2] = {0, 0};
  size_t defaultLength_ = 1;
};

}  // namespace

const TablePage* FindTablePage(UINT codePage) {
  const TablePage* end = kTablePages + kTablePageCount;
  const TablePage* found = std::lower_bound(kTablePages, end, codePage,
                                            [](const TablePage& p, UINT cp) { return p.codePage < cp; });
  return found != end && found->codePage == codePage ? found : nullptr;
}

std::unique_ptr<Converter> OpenTableConverter(const TablePage& page) {
  std::unique_ptr<Converter> converter(new (std::nothrow) TableConverter(page));
  if (!converter) throw std::bad_alloc();
  return converter;
}

}  // namespace codepage
