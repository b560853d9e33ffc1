#include "Converters.h"

#include <errno.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace codepage {
namespace {

enum class Engine { Icu, Iconv };

struct Page {
  UINT codePage;
  Engine engine;
  const char* name;
};

// Every page the platform converts, with the converter that serves it. ICU's "windows-"
// tables are the Windows variants of the pages (932 keeps 5C as the backslash, for one).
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
    {874, Engine::Icu, "windows-874"},
    {875, Engine::Icu, "ibm-875"},
    {932, Engine::Icu, "windows-932"},
    {936, Engine::Icu, "windows-936"},
    {949, Engine::Icu, "windows-949"},
    {950, Engine::Icu, "windows-950"},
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
    {1250, Engine::Icu, "windows-1250"},
    {1251, Engine::Icu, "windows-1251"},
    {1252, Engine::Icu, "windows-1252"},
    {1253, Engine::Icu, "windows-1253"},
    {1254, Engine::Icu, "windows-1254"},
    {1255, Engine::Icu, "windows-1255"},
    {1256, Engine::Icu, "windows-1256"},
    {1257, Engine::Icu, "windows-1257"},
    {1258, Engine::Icu, "windows-1258"},
    {1361, Engine::Iconv, "JOHAB"},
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
    {65000, Engine::Icu, "UTF-7"},
    {65001, Engine::Icu, "UTF-8"},
};

const Page* FindPage(UINT codePage) {
  const Page* end = std::end(kPages);
  const Page* found = std::lower_bound(std::begin(kPages), end, codePage,
                                       [](const Page& p, UINT cp) { return p.codePage < cp; });
  return found != end && found->codePage == codePage ? found : nullptr;
}

// Bytes whose Windows table entry differs from ICU's (holes that Windows fills with private-use
// code points, and a few other choices); the reverse direction gives the same byte back. Each
// byte here stands alone in its page, never inside a multi-byte sequence.
struct ByteOverride {
  UINT codePage;
  unsigned char byte;
  char16_t unit;
};
constexpr ByteOverride kByteOverrides[] = {
    {437, 0xE6, 0x00B5},  {932, 0xA0, 0xF8F0},  {932, 0xFD, 0xF8F1},  {932, 0xFE, 0xF8F2},
    {932, 0xFF, 0xF8F3},  {1253, 0xAA, 0xF8F9}, {1253, 0xD2, 0xF8FA}, {1253, 0xFF, 0xF8FB},
    {1255, 0xCA, 0x05BA}, {1255, 0xD9, 0xF88D}, {1255, 0xDA, 0xF88E}, {1255, 0xDB, 0xF88F},
    {1255, 0xDC, 0xF890}, {1255, 0xDD, 0xF891}, {1255, 0xDE, 0xF892}, {1255, 0xDF, 0xF893},
    {1255, 0xFB, 0xF894}, {1255, 0xFC, 0xF895}, {1255, 0xFF, 0xF896}, {1257, 0xA1, 0xF8FC},
    {1257, 0xA5, 0xF8FD}, {10000, 0xBD, 0x2126},
};

// The lead bytes of Windows' double-byte pages: each takes the byte after it, whatever it is.
std::bitset<256> LeadBytes(UINT codePage) {
  struct Range {
    UINT codePage;
    unsigned char first, last;
  };
  static constexpr Range kRanges[] = {
      {932, 0x81, 0x9F},  {932, 0xE0, 0xFC},  {936, 0x81, 0xFE},  {949, 0x81, 0xFE},
      {950, 0x81, 0xFE},  {1361, 0x84, 0xD3}, {1361, 0xD8, 0xDE}, {1361, 0xE0, 0xF9},
  };
  std::bitset<256> lead;
  for (const Range& r : kRanges) {
    if (r.codePage != codePage) continue;
    for (unsigned b = r.first; b <= r.last; ++b) lead.set(b);
  }
  return lead;
}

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

void U_CALLCONV ToNarrowCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                                 UChar32, UConverterCallbackReason reason, UErrorCode* err) {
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

class IcuConverter final : public Converter {
 public:
  IcuConverter(UINT codePage, UConverter* cnv) : cnv_(cnv) {
    // Windows gives the katakana middle dot for what 932 cannot read; the others U+FFFD.
    wideSubstitute_ = codePage == 932 ? u'\u30FB' : u'\uFFFD';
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
  }
  ~IcuConverter() override { ucnv_close(cnv_); }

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
    ToNarrowContext context{narrowDefault_.data(), static_cast<int32_t>(narrowDefault_.size()), options.strict,
                            false, false};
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

  UConverter* cnv_;
  UChar wideSubstitute_;
  std::string narrowDefault_;
  bool multiByte_;
  bool swapsControls_;
  bool sevenBit_;
  std::vector<ByteOverride> overrides_;
  std::bitset<256> lead_;
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "iconv is asked for UTF-16LE");

class IconvConverter final : public Converter {
 public:
  IconvConverter(iconv_t toWide, iconv_t toNarrow, bool multiByte)
      : toWide_(toWide), toNarrow_(toNarrow), multiByte_(multiByte) {}
  ~IconvConverter() override {
    iconv_close(toWide_);
    iconv_close(toNarrow_);
  }

  bool ToWide(const char* text, size_t length, const ToWideOptions& options, std::u16string& out) override {
    iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
    size_t start = out.size();
    out.resize(start + length + 1);
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    size_t done = start;
    while (inLeft > 0) {
      char* target = reinterpret_cast<char*>(out.data() + done);
      size_t room = (out.size() - done) * sizeof(char16_t);
      size_t outLeft = room;
      size_t r = iconv(toWide_, &in, &inLeft, &target, &outLeft);
      done += (room - outLeft) / sizeof(char16_t);
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2 + 16);
        continue;
      }
      // EILSEQ, or EINVAL for a sequence cut short at the end: one byte becomes U+FFFD.
      if (options.strict) {
        out.resize(done);
        return false;
      }
      if (done == out.size()) out.resize(out.size() * 2 + 16);
      out[done++] = u'\uFFFD';
      ++in;
      --inLeft;
      iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(done);
    return true;
  }

  bool ToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, std::string& out,
                bool* usedDefault) override {
    iconv(toNarrow_, nullptr, nullptr, nullptr, nullptr);
    bool used = false;
    size_t start = out.size();
    out.resize(start + length * 2 + 8);
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text));
    size_t inLeft = length * sizeof(char16_t);
    size_t done = start;
    bool ok = true;
    while (inLeft > 0) {
      char* target = out.data() + done;
      size_t room = out.size() - done;
      size_t outLeft = room;
      size_t r = iconv(toNarrow_, &in, &inLeft, &target, &outLeft);
      done += room - outLeft;
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2 + 16);
        continue;
      }
      if (options.strict) {
        ok = false;
        break;
      }
      // One character without an equivalent: a surrogate pair counts as one.
      const char16_t* unit = reinterpret_cast<const char16_t*>(in);
      size_t skip = 1;
      if (inLeft >= 4 && unit[0] >= 0xD800 && unit[0] < 0xDC00 && unit[1] >= 0xDC00 && unit[1] < 0xE000) skip = 2;
      in += skip * sizeof(char16_t);
      inLeft -= skip * sizeof(char16_t);
      const char* def = options.defaultChar ? options.defaultChar : "?";
      size_t defLength = options.defaultChar ? options.defaultLength : 1;
      if (out.size() - done < defLength) out.resize(out.size() * 2 + 16);
      std::memcpy(out.data() + done, def, defLength);
      done += defLength;
      used = true;
      iconv(toNarrow_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(done);
    if (usedDefault) *usedDefault = used;
    return ok;
  }

  bool Represents(char32_t codePoint) override {
    char16_t units[2];
    size_t n = 0;
    if (codePoint > 0xFFFF) {
      units[n++] = static_cast<char16_t>(0xD7C0 + (codePoint >> 10));
      units[n++] = static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF));
    } else {
      units[n++] = static_cast<char16_t>(codePoint);
    }
    std::string scratch;
    ToNarrowOptions options;
    options.strict = true;
    return ToNarrow(units, n, options, scratch, nullptr);
  }

  size_t CharacterLength(const char* text) override {
    if (!multiByte_ || text[0] == 0 || text[1] == 0) return 1;
    std::u16string scratch;
    ToWideOptions options;
    options.strict = true;
    if (ToWide(text, 1, options, scratch) && scratch.size() == 1) return 1;
    scratch.clear();
    return ToWide(text, 2, options, scratch) && scratch.size() == 1 ? 2 : 1;
  }

 private:
  iconv_t toWide_;
  iconv_t toNarrow_;
  bool multiByte_;
};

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

 protected:
  std::unique_ptr<Converter> inner_;
};

// Windows reads the double-byte pages pairwise: a lead byte takes the byte after it whatever
// that byte is, and a pair or byte that does not convert, or a lead byte at the end, is one
// default character "?".
class DoubleByteConverter final : public WrappingConverter {
 public:
  DoubleByteConverter(UINT codePage, std::unique_ptr<Converter> inner)
      : WrappingConverter(std::move(inner)), lead_(LeadBytes(codePage)) {}

  bool ToWide(const char* text, size_t length, const ToWideOptions& options, std::u16string& out) override {
    const ToWideOptions strict{true};
    size_t start = out.size();
    if (inner_->ToWide(text, length, strict, out)) return true;
    if (options.strict) return false;
    out.resize(start);
    // Valid stretches still convert many characters at a time; only a stretch that fails is
    // read character by character.
    constexpr size_t kStretch = 64;
    size_t i = 0;
    while (i < length) {
      size_t end = i;
      for (size_t n = 0; n < kStretch && end < length; ++n) end += Step(text, end, length);
      size_t before = out.size();
      if (!inner_->ToWide(text + i, end - i, strict, out)) {
        out.resize(before);
        for (size_t at = i; at < end;) {
          size_t n = Step(text, at, length);
          size_t mark = out.size();
          if (!inner_->ToWide(text + at, n, strict, out)) {
            out.resize(mark);
            out.push_back(u'?');
          }
          at += n;
        }
      }
      i = end;
    }
    return true;
  }

 private:
  // The length of the character at text[i]; a lead byte before the end or a zero stands alone,
  // so that the terminator of a zero-terminated text stays one.
  size_t Step(const char* text, size_t i, size_t length) const {
    return lead_[static_cast<unsigned char>(text[i])] && i + 1 < length && text[i + 1] != 0 ? 2 : 1;
  }

  std::bitset<256> lead_;
};

// Windows' UTF-7 keeps the zero of a terminated text as the zero byte both ways (a zero byte
// also ends a base64 run), and reads the bytes 0x80 to 0xFF outside a run as U+0080 to U+00FF.
class Utf7Converter final : public WrappingConverter {
 public:
  using WrappingConverter::WrappingConverter;

  bool ToWide(const char* text, size_t length, const ToWideOptions& options, std::u16string& out) override {
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
      unsigned char byte = static_cast<unsigned char>(text[i]);
      if (byte != 0 && byte < 0x80) continue;
      if (i > run && !inner_->ToWide(text + run, i - run, options, out)) return false;
      out.push_back(static_cast<char16_t>(byte));
      run = i + 1;
    }
    return run >= length || inner_->ToWide(text + run, length - run, options, out);
  }

  bool ToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, std::string& out,
                bool* usedDefault) override {
    if (usedDefault) *usedDefault = false;
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
      if (text[i] != 0) continue;
      if (i > run && !inner_->ToNarrow(text + run, i - run, options, out, nullptr)) return false;
      out.push_back('\0');
      run = i + 1;
    }
    return run >= length || inner_->ToNarrow(text + run, length - run, options, out, nullptr);
  }
};

std::unique_ptr<Converter> OpenBaseConverter(const Page& page) {
  if (page.engine == Engine::Icu) {
    // A page that failed for want of memory is no page the platform lacks: the failure
    // goes up instead of into the answers kept.
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(page.name, &err);
    if (err == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(err) || !cnv) return nullptr;
    std::unique_ptr<Converter> converter(new (std::nothrow) IcuConverter(page.codePage, cnv));
    if (!converter) {
      ucnv_close(cnv);
      throw std::bad_alloc();
    }
    return converter;
  }
  iconv_t toWide = iconv_open("UTF-16LE", page.name);
  if (toWide == reinterpret_cast<iconv_t>(-1)) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return nullptr;
  }
  iconv_t toNarrow = iconv_open(page.name, "UTF-16LE");
  if (toNarrow == reinterpret_cast<iconv_t>(-1)) {
    const bool memory = errno == ENOMEM;
    iconv_close(toWide);
    if (memory) throw std::bad_alloc();
    return nullptr;
  }
  std::unique_ptr<Converter> converter(new (std::nothrow) IconvConverter(toWide, toNarrow, page.codePage == 1361));
  if (!converter) {
    iconv_close(toWide);
    iconv_close(toNarrow);
    throw std::bad_alloc();
  }
  return converter;
}

std::unique_ptr<Converter> OpenConverter(const Page& page) {
  std::unique_ptr<Converter> base = OpenBaseConverter(page);
  if (!base) return nullptr;
  switch (page.codePage) {
    case 936:
    case 949:
    case 950:
    case 1361:
      return std::make_unique<DoubleByteConverter>(page.codePage, std::move(base));
    case 65000:
      return std::make_unique<Utf7Converter>(std::move(base));
    default:
      return base;
  }
}

// Converters hold conversion state and are not shared between threads: each thread opens
// its own the first time it converts a page (ICU shares the tables underneath).
struct ThreadConverters {
  std::unordered_map<UINT, std::unique_ptr<Converter>> byPage;
  UINT lastPage = 0;
  Converter* last = nullptr;
};
thread_local ThreadConverters t_Converters;

}  // namespace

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
  ThreadConverters& tc = t_Converters;
  if (tc.last && tc.lastPage == codePage) return tc.last;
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
  tc.lastPage = codePage;
  tc.last = cnv;
  return cnv;
}

bool HasControlGlyphs(UINT codePage) {
  return codePage == 437 || codePage == 720 || codePage == 737 || codePage == 775 ||
         (codePage >= 850 && codePage <= 869);
}

}  // namespace codepage
