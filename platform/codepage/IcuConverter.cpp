// Pages on ICU's converters, with Windows' own answers where its tables and ICU's differ.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ConverterKinds.h"
#include "PageTables.h"
#include "Utf.h"

namespace codepage {
namespace {

// Bytes whose Windows table entry differs from ICU's (holes that Windows fills with private-use
// code points, and a few other choices); the reverse direction gives the same byte back. Each
// byte here stands alone in its page, never inside a multi-byte sequence.
struct ByteOverride {
  UINT codePage;
  unsigned char byte;
  char16_t unit;
};
constexpr ByteOverride kByteOverrides[] = {
    {437, 0xE6, 0x00B5},
    {10000, 0xBD, 0x2126},
};

// The page's own default character: its encoding of "?" (0x6F on the EBCDIC pages), or the
// converter's substitute when it has none.
std::string PageQuestionMark(UConverter* cnv) {
  UErrorCode err = U_ZERO_ERROR;
  char bytes[8];
  const UChar question = u'?';
  ucnv_resetFromUnicode(cnv);
  int32_t n = ucnv_fromUChars(cnv, bytes, sizeof bytes, &question, 1, &err);
  if (U_SUCCESS(err) && n > 0) return std::string(bytes, n);
  err = U_ZERO_ERROR;
  int8_t len = sizeof bytes;
  ucnv_getSubstChars(cnv, bytes, &len, &err);
  return U_SUCCESS(err) && len > 0 ? std::string(bytes, len) : std::string("?");
}

struct ToWideContext {
  UChar substitute;
  bool strict;
  bool failed;
};

void U_CALLCONV ToWideCallback(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                               UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  auto* c = static_cast<ToWideContext*>(const_cast<void*>(context));
  if (c->strict) {
    c->failed = true;
    return;  // the error stays and stops the conversion
  }
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &c->substitute, 1, 0, err);
}

struct ToNarrowContext {
  const char* bytes;
  int32_t length;
  bool strict;
  bool failed;
  bool used;
};

void U_CALLCONV ToNarrowCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                                 UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  auto* c = static_cast<ToNarrowContext*>(const_cast<void*>(context));
  if (c->strict) {
    c->failed = true;
    return;
  }
  *err = U_ZERO_ERROR;
  c->used = true;
  ucnv_cbFromUWriteBytes(args, c->bytes, c->length, 0, err);
}

// ICU's tables of the IBM PC pages rotate the controls 1A, 1C and 7F (byte 1A gives U+001C,
// 1C gives U+007F, 7F gives U+001A); on these pages every control byte is its own value.
char16_t ControlFromIbm(char16_t u) { return u == 0x1C ? 0x1A : u == 0x7F ? 0x1C : u == 0x1A ? 0x7F : u; }
char16_t ControlToIbm(char16_t u) { return u == 0x1A ? 0x1C : u == 0x1C ? 0x7F : u == 0x7F ? 0x1A : u; }

void U_CALLCONV StopOnError(const void*, UConverterToUnicodeArgs*, const char*, int32_t, UConverterCallbackReason,
                            UErrorCode*) {}

// A page's tables, shared by the threads and built by the first that asks (null kept too:
// the page has none); they live to the end of the process.
template <class Tables, class Build>
const Tables* SharedTablesOf(UINT codePage, Build&& build) {
  static std::mutex lock;
  static auto* built = new std::map<UINT, const Tables*>;
  std::lock_guard<std::mutex> guard(lock);
  auto found = built->find(codePage);
  if (found != built->end()) return found->second;
  std::unique_ptr<Tables> tables = build();
  built->emplace(codePage, tables.get());
  return tables.release();
}

class IcuConverter final : public Converter {
 public:
  IcuConverter(UINT codePage, UConverter* cnv) : codePage_(codePage), cnv_(cnv) {
    wideSubstitute_ = u'\uFFFD';
    if (codePage == 65001)
      narrowDefault_ = "\xEF\xBF\xBD";
    else if (codePage != 65000)
      narrowDefault_ = PageQuestionMark(cnv);
    multiByte_ = ucnv_getMaxCharSize(cnv) > 1;
    swapsControls_ = HasControlGlyphs(codePage);
    sevenBit_ = codePage == 20127;
    for (const ByteOverride& o : kByteOverrides) {
      if (o.codePage == codePage) overrides_.push_back(o);
    }
    if (!overrides_.empty()) lead_ = LeadBytes(codePage);
    utf8_ = codePage == 65001;
    singleByte_ = !multiByte_ && codePage != 65000 && ucnv_getType(cnv) != UCNV_UTF7;
  }
  ~IcuConverter() override { ucnv_close(cnv_); }

  size_t DirectNarrowRoom() override {
    if (utf8_) return 3;
    if (!singleByte_ || !Tables()) return 0;
    return narrowDefault_.size() > 1 ? narrowDefault_.size() : 1;
  }

  bool DirectToWide(const char* text, size_t length, char16_t* out, size_t* written) override {
    if (utf8_) return support::WellFormedUtf8ToUtf16(text, length, out, written);
    const SingleByteTables* tables = Tables();
    if (!tables) return false;
    SingleToWide(*tables, text, length, out);
    *written = length;
    return true;
  }

  bool DirectNarrowLength(const char16_t* text, size_t length, const ToNarrowOptions& options, size_t* bytes,
                          bool* usedDefault) override {
    return DirectToNarrow(text, length, options, nullptr, bytes, usedDefault);
  }

  // Writes into out, or only measures when out is null.
  bool DirectToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, char* out, size_t* written,
                      bool* usedDefault) override {
    if (options.strict) return false;
    if (utf8_) {
      *usedDefault = false;
      // Ill-formed text goes to the converter, so that its substitutes stay as they are.
      return out ? support::WellFormedUtf16ToUtf8(text, length, out, written)
                 : support::WellFormedUtf8Length(text, length, written);
    }
    const DefaultChar def = {options.defaultChar ? options.defaultChar : narrowDefault_.data(),
                             options.defaultChar ? options.defaultLength : narrowDefault_.size()};
    const SingleByteTables* tables = Tables();
    if (!tables || def.length == 0 || def.length > DirectNarrowRoom()) return false;
    return SingleToNarrow(*tables, text, length, options.bestFit, def, out, written, usedDefault);
  }

  bool ToWide(const char* text, size_t length, const ToWideOptions& options, std::u16string& out) override {
    if (sevenBit_ && std::any_of(text, text + length, [](char c) { return (c & 0x80) != 0; })) {
      // Windows reads the high bytes of US-ASCII by their low seven bits.
      std::string masked(text, length);
      for (char& c : masked) c = static_cast<char>(c & 0x7F);
      return IcuToWide(masked.data(), length, options, out);
    }
    if (overrides_.empty()) return IcuToWide(text, length, options, out);
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
      unsigned char byte = static_cast<unsigned char>(text[i]);
      if (lead_[byte]) {
        ++i;  // the pair is ICU's, whatever its second byte
        continue;
      }
      const ByteOverride* o = OverrideOfByte(byte);
      if (!o) continue;
      if (i > run && !IcuToWide(text + run, i - run, options, out)) return false;
      out.push_back(o->unit);
      run = i + 1;
    }
    return run >= length || IcuToWide(text + run, length - run, options, out);
  }

  bool ToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, std::string& out,
                bool* usedDefault) override {
    if (overrides_.empty()) return IcuToNarrow(text, length, options, out, usedDefault);
    bool used = false;
    bool ok = true;
    size_t run = 0;
    for (size_t i = 0; i < length && ok; ++i) {
      const ByteOverride* o = OverrideOfUnit(text[i]);
      if (!o) continue;
      bool partUsed = false;
      if (i > run) ok = IcuToNarrow(text + run, i - run, options, out, &partUsed);
      used = used || partUsed;
      out.push_back(static_cast<char>(o->byte));
      run = i + 1;
    }
    if (ok && run < length) {
      bool partUsed = false;
      ok = IcuToNarrow(text + run, length - run, options, out, &partUsed);
      used = used || partUsed;
    }
    if (usedDefault) *usedDefault = used;
    return ok;
  }

  bool Represents(char32_t codePoint) override {
    UChar units[2];
    int32_t n = 0;
    if (codePoint > 0xFFFF) {
      units[n++] = static_cast<UChar>(0xD7C0 + (codePoint >> 10));
      units[n++] = static_cast<UChar>(0xDC00 | (codePoint & 0x3FF));
    } else {
      units[n++] = static_cast<UChar>(codePoint);
    }
    std::string scratch;
    ToNarrowOptions options;
    options.strict = true;
    return ToNarrow(reinterpret_cast<const char16_t*>(units), n, options, scratch, nullptr);
  }

  size_t MaxCharSize() override { return static_cast<size_t>(ucnv_getMaxCharSize(cnv_)); }
  std::string PageDefaultChar() override { return narrowDefault_; }

  bool HasUndefinedByte(const char* text, size_t length) override {
    if (!undefinedKnown_) FindUndefinedBytes();
    if (undefined_.none()) return false;
    for (size_t i = 0; i < length; ++i) {
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      if (undefinedLead_[byte])
        ++i;  // a pair, whatever it reads as
      else if (undefined_[byte])
        return true;
    }
    return false;
  }

  size_t CharacterLength(const char* text) override {
    if (!multiByte_ || text[0] == 0 || text[1] == 0) return 1;
    // A lead byte alone does not convert; with its trail byte it gives one character.
    UErrorCode err = U_ZERO_ERROR;
    UChar unit[4];
    ucnv_setToUCallBack(cnv_, StopOnError, nullptr, nullptr, nullptr, &err);
    ucnv_resetToUnicode(cnv_);
    int32_t one = ucnv_toUChars(cnv_, unit, 4, text, 1, &err);
    if (U_SUCCESS(err) && one == 1) return 1;
    err = U_ZERO_ERROR;
    ucnv_resetToUnicode(cnv_);
    int32_t two = ucnv_toUChars(cnv_, unit, 4, text, 2, &err);
    return U_SUCCESS(err) && two == 1 ? 2 : 1;
  }

 private:
  const ByteOverride* OverrideOfByte(unsigned char byte) const {
    for (const ByteOverride& o : overrides_) {
      if (o.byte == byte) return &o;
    }
    return nullptr;
  }
  const ByteOverride* OverrideOfUnit(char16_t unit) const {
    for (const ByteOverride& o : overrides_) {
      if (o.unit == unit) return &o;
    }
    return nullptr;
  }

  bool IcuToWide(const char* text, size_t length, const ToWideOptions& options, std::u16string& out) {
    ToWideContext context{wideSubstitute_, options.strict, false};
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(cnv_, ToWideCallback, &context, nullptr, nullptr, &err);
    ucnv_setFallback(cnv_, TRUE);
    ucnv_resetToUnicode(cnv_);
    size_t start = out.size();
    out.resize(start + length + 1);
    const char* source = text;
    const char* sourceLimit = text + length;
    UChar* target = reinterpret_cast<UChar*>(&out[start]);
    for (;;) {
      UChar* targetLimit = reinterpret_cast<UChar*>(out.data() + out.size());
      err = U_ZERO_ERROR;
      ucnv_toUnicode(cnv_, &target, targetLimit, &source, sourceLimit, nullptr, TRUE, &err);
      if (err != U_BUFFER_OVERFLOW_ERROR) break;
      size_t done = target - reinterpret_cast<UChar*>(out.data());
      out.resize(out.size() * 2 + 16);
      target = reinterpret_cast<UChar*>(out.data()) + done;
    }
    out.resize(target - reinterpret_cast<UChar*>(out.data()));
    if (swapsControls_) {
      for (size_t i = start; i < out.size(); ++i) out[i] = ControlFromIbm(out[i]);
    }
    return !context.failed && U_SUCCESS(err);
  }

  bool IcuToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, std::string& out,
                   bool* usedDefault) {
    ToNarrowContext context{narrowDefault_.data(), static_cast<int32_t>(narrowDefault_.size()), options.strict, false,
                            false};
    if (options.defaultChar) {
      context.bytes = options.defaultChar;
      context.length = static_cast<int32_t>(options.defaultLength);
    }
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(cnv_, ToNarrowCallback, &context, nullptr, nullptr, &err);
    ucnv_setFallback(cnv_, options.bestFit ? TRUE : FALSE);
    ucnv_resetFromUnicode(cnv_);
    std::u16string swapped;
    if (swapsControls_ && std::any_of(text, text + length, [](char16_t u) { return ControlToIbm(u) != u; })) {
      swapped.assign(text, length);
      for (char16_t& u : swapped) u = ControlToIbm(u);
      text = swapped.data();
    }
    size_t start = out.size();
    out.resize(start + length * (multiByte_ ? 2 : 1) + 8);
    const UChar* source = reinterpret_cast<const UChar*>(text);
    const UChar* sourceLimit = source + length;
    char* target = &out[start];
    for (;;) {
      char* targetLimit = out.data() + out.size();
      err = U_ZERO_ERROR;
      ucnv_fromUnicode(cnv_, &target, targetLimit, &source, sourceLimit, nullptr, TRUE, &err);
      if (err != U_BUFFER_OVERFLOW_ERROR) break;
      size_t done = target - out.data();
      out.resize(out.size() * 2 + 16);
      target = out.data() + done;
    }
    out.resize(target - out.data());
    if (usedDefault) *usedDefault = context.used;
    return !context.failed && U_SUCCESS(err);
  }

  // The bytes that stand alone and read as private-use units: the holes Windows fills. The
  // Macintosh pages' private-use unit is Apple's logo, a character of the page.
  void FindUndefinedBytes() {
    undefinedKnown_ = true;
    if (codePage_ >= 10000 && codePage_ < 20000) return;
    undefinedLead_ = LeadBytes(codePage_);
    std::u16string wide;
    for (unsigned b = 0x80; b < 0x100; ++b) {
      if (undefinedLead_[b]) continue;
      const char byte = static_cast<char>(b);
      wide.clear();
      if (ToWide(&byte, 1, {}, wide) && wide.size() == 1 && wide[0] >= 0xE000 && wide[0] <= 0xF8FF) undefined_.set(b);
    }
  }

  // The units through ICU in one run, skipping what the page lacks, with near matches or
  // without; offsets tell the unit each byte came from.
  bool EncodeUnits(const std::vector<UChar>& units, bool fit, std::vector<char>& bytes, std::vector<int32_t>& offsets,
                   size_t* produced) {
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(cnv_, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
    ucnv_setFallback(cnv_, fit ? TRUE : FALSE);
    ucnv_resetFromUnicode(cnv_);
    char* target = bytes.data();
    const UChar* source = units.data();
    ucnv_fromUnicode(cnv_, &target, bytes.data() + bytes.size(), &source, units.data() + units.size(), offsets.data(),
                     TRUE, &err);
    ucnv_resetFromUnicode(cnv_);
    *produced = static_cast<size_t>(target - bytes.data());
    return U_SUCCESS(err);
  }

  // The page's tables, shared by the threads and built by the first that asks; null when
  // the page is not single-byte or its converter does not map byte for unit.
  const SingleByteTables* Tables() {
    if (!tablesAsked_) {
      tables_ = SharedTables();
      tablesAsked_ = true;
    }
    return tables_;
  }

  const SingleByteTables* SharedTables() {
    if (!singleByte_) return nullptr;
    return SharedTablesOf<SingleByteTables>(codePage_, [this] { return BuildTables(); });
  }

  // Each byte alone through ToWide; the units through ICU in one run with offsets, which tell
  // the unit each byte came from, then overrides and control swaps as ToNarrow takes them.
  std::unique_ptr<SingleByteTables> BuildTables() {
    auto tables = std::make_unique<SingleByteTables>();
    std::u16string wide;
    for (unsigned b = 0; b < 256; ++b) {
      wide.clear();
      const char byte = static_cast<char>(b);
      if (!ToWide(&byte, 1, {}, wide) || wide.size() != 1) return nullptr;
      tables->decode[b] = wide[0];
    }
    std::vector<UChar> units;
    units.reserve(0x10000 - 0x800);
    for (unsigned u = 0; u < 0x10000; ++u) {
      if (u < 0xD800 || u > 0xDFFF) units.push_back(static_cast<UChar>(u));
    }
    std::vector<char> bytes(units.size() * 2 + 16);
    std::vector<int32_t> offsets(bytes.size());
    std::vector<uint16_t> icu(0x10000);
    for (int fit = 0; fit < 2; ++fit) {
      std::fill(icu.begin(), icu.end(), SingleByteTables::kUnmapped);
      size_t produced = 0;
      if (!EncodeUnits(units, fit != 0, bytes, offsets, &produced)) return nullptr;
      for (size_t i = 0; i < produced; ++i) {
        if (offsets[i] < 0) return nullptr;
        const UChar unit = units[static_cast<size_t>(offsets[i])];
        if (icu[unit] != SingleByteTables::kUnmapped) return nullptr;  // two bytes for one unit
        icu[unit] = static_cast<unsigned char>(bytes[i]);
      }
      for (unsigned u = 0; u < 0x10000; ++u) {
        const char16_t unit = static_cast<char16_t>(u);
        const ByteOverride* o = OverrideOfUnit(unit);
        tables->encode[fit][u] = o ? o->byte : icu[swapsControls_ ? ControlToIbm(unit) : unit];
      }
    }
    return tables;
  }

  UINT codePage_;
  UConverter* cnv_;
  bool utf8_ = false;
  bool singleByte_ = false;
  bool tablesAsked_ = false;
  const SingleByteTables* tables_ = nullptr;
  UChar wideSubstitute_;
  std::string narrowDefault_;
  bool multiByte_;
  bool swapsControls_;
  bool sevenBit_;
  std::vector<ByteOverride> overrides_;
  std::bitset<256> lead_;
  bool undefinedKnown_ = false;
  std::bitset<256> undefined_;
  std::bitset<256> undefinedLead_;
};

}  // namespace

std::unique_ptr<Converter> OpenIcuConverter(UINT codePage, const char* name) {
  // A page that failed for want of memory is no page the platform lacks: the failure
  // goes up instead of into the answers kept.
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &err);
  if (err == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  if (U_FAILURE(err) || !cnv) return nullptr;
  std::unique_ptr<Converter> converter(new (std::nothrow) IcuConverter(codePage, cnv));
  if (!converter) {
    ucnv_close(cnv);
    throw std::bad_alloc();
  }
  return converter;
}

}  // namespace codepage
