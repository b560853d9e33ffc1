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

#include "AsciiRuns.h"
#include "ConverterKinds.h"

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
    {437, 0xE6, 0x00B5},  {932, 0xA0, 0xF8F0},  {932, 0xFD, 0xF8F1},  {932, 0xFE, 0xF8F2},
    {932, 0xFF, 0xF8F3},  {1253, 0xAA, 0xF8F9}, {1253, 0xD2, 0xF8FA}, {1253, 0xFF, 0xF8FB},
    {1255, 0xCA, 0x05BA}, {1255, 0xD9, 0xF88D}, {1255, 0xDA, 0xF88E}, {1255, 0xDB, 0xF88F},
    {1255, 0xDC, 0xF890}, {1255, 0xDD, 0xF891}, {1255, 0xDE, 0xF892}, {1255, 0xDF, 0xF893},
    {1255, 0xFB, 0xF894}, {1255, 0xFC, 0xF895}, {1255, 0xFF, 0xF896}, {1257, 0xA1, 0xF8FC},
    {1257, 0xA5, 0xF8FD}, {10000, 0xBD, 0x2126},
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

// A single-byte page read and written by tables built once for the process from the
// page's converter, overrides and control swaps included: a byte's unit, and for each unit
// its byte with and without the near matches (kUnmapped: the default character).
struct SingleByteTables {
  static constexpr uint16_t kUnmapped = 0x100;
  char16_t decode[256];
  uint16_t encode[2][0x10000];  // [bestFit][unit]
};

// A double-byte page (932) likewise, for text of whole characters: a byte that does not
// convert alone, or a pair the converter does not read as one character, leaves the text to
// the converter, so that the way it resynchronises stays as it is. encode holds a unit's one
// or two bytes, first in the low half; encodeLength is 0 for a unit that takes the default
// character.
struct DoubleByteTables {
  std::bitset<256> lead;
  std::bitset<256> singleOk;
  char16_t single[256];
  std::vector<char16_t> pair = std::vector<char16_t>(0x10000);  // [lead << 8 | trail]
  std::vector<bool> pairOk = std::vector<bool>(0x10000);
  std::vector<uint16_t> encode[2] = {std::vector<uint16_t>(0x10000), std::vector<uint16_t>(0x10000)};
  std::vector<uint8_t> encodeLength[2] = {std::vector<uint8_t>(0x10000), std::vector<uint8_t>(0x10000)};
};

// UTF-8 as ICU reads and writes it, for well-formed text: anything else goes to ICU, so that
// its substitutes stay as they are.
bool Utf8ToWide(const char* text, size_t length, char16_t* out, size_t* written) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  char16_t* o = out;
  while (i < length) {
    unsigned b = in[i];
    if (b < 0x80) {
      size_t run = AsciiPrefix(text + i, length - i);
      WidenAscii(text + i, run, o);
      o += run;
      i += run;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      if (i + 1 >= length || (in[i + 1] & 0xC0) != 0x80) return false;
      *o++ = static_cast<char16_t>(((b & 0x1F) << 6) | (in[i + 1] & 0x3F));
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (i + 2 >= length) return false;
      unsigned b1 = in[i + 1], b2 = in[i + 2];
      if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
      unsigned c = ((b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return false;
      *o++ = static_cast<char16_t>(c);
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (i + 3 >= length) return false;
      unsigned b1 = in[i + 1], b2 = in[i + 2], b3 = in[i + 3];
      if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80 || (b3 & 0xC0) != 0x80) return false;
      unsigned c = ((b & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
      if (c < 0x10000 || c > 0x10FFFF) return false;
      *o++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
      *o++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
      i += 4;
    } else {
      return false;
    }
  }
  *written = static_cast<size_t>(o - out);
  return true;
}

// The length of WideToUtf8's text: a byte a unit, one more from U+0080 and one more again
// from U+0800, where a pair of surrogates gives four bytes for its two units.
bool Utf8Length(const char16_t* text, size_t length, size_t* bytes) {
  size_t extra = 0;
  size_t i = 0;
#ifdef CODEPAGE_SSE2
  // Sixteen-bit lanes count at most 0x7FFF blocks before they are added up.
  const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i below80 = _mm_set1_epi16(static_cast<short>(0x0080 - 0x8000));
  const __m128i below800 = _mm_set1_epi16(static_cast<short>(0x0800 - 0x8000));
  const __m128i surrogateMask = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
  while (i + 8 <= length) {
    __m128i sum = _mm_setzero_si128();
    size_t blocks = 0;
    for (; i + 8 <= length && blocks < 0x3FFF; i += 8, ++blocks) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, surrogateMask), surrogate))) break;
      __m128i s = _mm_xor_si128(v, bias);  // signed order of the unsigned units
      // Each comparison gives -1 where true: subtracting adds one.
      sum = _mm_sub_epi16(sum, _mm_cmpgt_epi16(s, _mm_sub_epi16(below80, _mm_set1_epi16(1))));
      sum = _mm_sub_epi16(sum, _mm_cmpgt_epi16(s, _mm_sub_epi16(below800, _mm_set1_epi16(1))));
    }
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
    for (uint16_t lane : lanes) extra += lane;
    if (blocks < 0x3FFF) break;  // a block with a surrogate, or the end
  }
#endif
  for (; i < length; ++i) {
    const unsigned u = text[i];
    if (u < 0x80) continue;
    if (u < 0x800) {
      extra += 1;
    } else if (u < 0xD800 || u > 0xDFFF) {
      extra += 2;
    } else {
      if (u > 0xDBFF || i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      extra += 2;
      ++i;
    }
  }
  *bytes = length + extra;
  return true;
}

#if defined(CODEPAGE_SSE2) && defined(__GNUC__)
#define CODEPAGE_SSSE3 1
#include <tmmintrin.h>
// Eight units below U+0800, ASCII and two-byte mixed, as text of a script with its spaces is:
// each unit's one or two bytes made in its lane, then closed up by a shuffle chosen by which
// lanes have two. Sixteen bytes are stored; the count that belongs to the text is returned,
// 0 when a unit of the eight is U+0800 or more.
struct alignas(16) CloseUp {
  unsigned char lanes[256][16];
  CloseUp() {
    for (unsigned mask = 0; mask < 256; ++mask) {
      unsigned n = 0;
      for (unsigned k = 0; k < 8; ++k) {
        lanes[mask][n++] = static_cast<unsigned char>(2 * k);
        if (mask & (1u << k)) lanes[mask][n++] = static_cast<unsigned char>(2 * k + 1);
      }
      while (n < 16) lanes[mask][n++] = 0x80;
    }
  }
};
const CloseUp kCloseUp;

__attribute__((target("ssse3"))) size_t TwoByteBlock(const char16_t* text, char* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))),
                                        _mm_setzero_si128())) != 0xFFFF)
    return 0;
  const __m128i twoLanes = _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F));
  const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
  const __m128i trail = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
  const __m128i two = _mm_or_si128(lead, _mm_slli_epi16(trail, 8));
  const __m128i words = _mm_or_si128(_mm_and_si128(twoLanes, two), _mm_andnot_si128(twoLanes, v));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(twoLanes, _mm_setzero_si128())));
  const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kCloseUp.lanes[mask]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(words, order));
  return 8 + static_cast<size_t>(__builtin_popcount(mask));
}

bool HasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}
const bool kHasSsse3 = HasSsse3();
#endif

bool WideToUtf8(const char16_t* text, size_t length, char* out, size_t* written) {
  size_t i = 0;
  char* o = out;
  while (i < length) {
#ifdef CODEPAGE_SSE2
    // Eight ASCII units at a time; the room of three bytes a unit leaves the eight bytes
    // stored within the buffer.
    if (i + 8 <= length) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                            _mm_setzero_si128())) == 0xFFFF) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
        o += 8;
        i += 8;
        continue;
      }
    }
#endif
#ifdef CODEPAGE_SSSE3
    // Eight more units after these write at least the eight bytes stored past their text.
    if (kHasSsse3 && i + 16 <= length) {
      if (size_t n = TwoByteBlock(text + i, o)) {
        o += n;
        i += 8;
        continue;
      }
    }
#endif
    // Otherwise up to eight units one by one; below U+0800 without a branch between one
    // byte and two (words of a script alternate with ASCII spaces).
    const size_t end = length - i > 8 ? i + 8 : length;
    while (i < end) {
      const unsigned u = text[i];
      if (u < 0x80 && i + 1 == length) {
        *o++ = static_cast<char>(u);  // the last: nothing follows to overwrite a second byte
        ++i;
      } else if (u < 0x800) {
        const unsigned two = (0xC0 | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8);
        const bool wide = u >= 0x80;
        const uint16_t word = static_cast<uint16_t>(wide ? two : u);
        std::memcpy(o, &word, 2);  // the second byte of one is overwritten by what follows
        o += 1 + wide;
        ++i;
      } else if (u < 0xD800 || u > 0xDFFF) {
        *o++ = static_cast<char>(0xE0 | (u >> 12));
        *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (u & 0x3F));
        ++i;
      } else {
        if (u > 0xDBFF || i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
        const unsigned c = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
        *o++ = static_cast<char>(0xF0 | (c >> 18));
        *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
        i += 2;
      }
    }
  }
  *written = static_cast<size_t>(o - out);
  return true;
}

void U_CALLCONV StopOnError(const void*, UConverterToUnicodeArgs*, const char*, int32_t, UConverterCallbackReason,
                            UErrorCode*) {}

class IcuConverter final : public Converter {
 public:
  IcuConverter(UINT codePage, UConverter* cnv) : codePage_(codePage), cnv_(cnv) {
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
    utf8_ = codePage == 65001;
    singleByte_ = !multiByte_ && codePage != 65000 && ucnv_getType(cnv) != UCNV_UTF7;
    doubleByte_ = codePage == 932;
  }
  ~IcuConverter() override { ucnv_close(cnv_); }

  size_t DirectNarrowRoom() override {
    if (utf8_) return 3;
    if (doubleByte_) return DoubleTables() ? 2 : 0;
    if (!singleByte_ || !Tables()) return 0;
    return narrowDefault_.size() > 1 ? narrowDefault_.size() : 1;
  }

  bool DirectToWide(const char* text, size_t length, char16_t* out, size_t* written) override {
    if (utf8_) return Utf8ToWide(text, length, out, written);
    if (doubleByte_) return DoubleToWide(text, length, out, written);
    const SingleByteTables* tables = Tables();
    if (!tables) return false;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    const char16_t* decode = tables->decode;
    size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Four units a store: one store a unit is what the loop would otherwise wait on.
    for (; i + 4 <= length; i += 4) {
      const uint64_t units = uint64_t{decode[in[i]]} | uint64_t{decode[in[i + 1]]} << 16 |
                             uint64_t{decode[in[i + 2]]} << 32 | uint64_t{decode[in[i + 3]]} << 48;
      std::memcpy(out + i, &units, 8);
    }
#endif
    for (; i < length; ++i) out[i] = decode[in[i]];
    *written = length;
    return true;
  }

  bool DirectNarrowLength(const char16_t* text, size_t length, const ToNarrowOptions& options, size_t* bytes,
                          bool* usedDefault) override {
    if (options.strict) return false;
    if (utf8_) {
      *usedDefault = false;
      return Utf8Length(text, length, bytes);
    }
    if (doubleByte_) return DoubleToNarrow(text, length, options, nullptr, bytes, usedDefault);
    const SingleByteTables* tables = Tables();
    if (!tables) return false;
    const size_t defLength = options.defaultChar ? options.defaultLength : narrowDefault_.size();
    if (defLength == 0 || defLength > DirectNarrowRoom()) return false;
    const uint16_t* encode = tables->encode[options.bestFit ? 1 : 0];
    size_t unmapped = 0;
    for (size_t i = 0; i < length; ++i) {
      const char16_t u = text[i];
      if (u >= 0xD800 && u <= 0xDFFF) return false;
      unmapped += encode[u] == SingleByteTables::kUnmapped;
    }
    *bytes = length + unmapped * (defLength - 1);
    *usedDefault = unmapped != 0;
    return true;
  }

  bool DirectToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, char* out,
                      size_t* written, bool* usedDefault) override {
    if (options.strict) return false;
    if (utf8_) {
      *usedDefault = false;
      return WideToUtf8(text, length, out, written);
    }
    if (doubleByte_) return DoubleToNarrow(text, length, options, out, written, usedDefault);
    const SingleByteTables* tables = Tables();
    if (!tables) return false;
    const char* def = options.defaultChar ? options.defaultChar : narrowDefault_.data();
    const size_t defLength = options.defaultChar ? options.defaultLength : narrowDefault_.size();
    if (defLength == 0 || defLength > DirectNarrowRoom()) return false;
    const uint16_t* encode = tables->encode[options.bestFit ? 1 : 0];
    bool used = false;
    char* o = out;
    for (size_t i = 0; i < length; ++i) {
      const char16_t u = text[i];
      // A surrogate, paired or not, is one character for the converter to judge.
      if (u >= 0xD800 && u <= 0xDFFF) return false;
      const uint16_t byte = encode[u];
      if (byte != SingleByteTables::kUnmapped) {
        *o++ = static_cast<char>(byte);
      } else {
        std::memcpy(o, def, defLength);
        o += defLength;
        used = true;
      }
    }
    *written = static_cast<size_t>(o - out);
    *usedDefault = used;
    return true;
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

  bool DoubleToWide(const char* text, size_t length, char16_t* out, size_t* written) {
    const DoubleByteTables* tables = DoubleTables();
    if (!tables) return false;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    char16_t* o = out;
    size_t i = 0;
    while (i < length) {
      const unsigned b = in[i];
      if (tables->lead[b]) {
        if (i + 1 >= length) return false;
        const unsigned both = b << 8 | in[i + 1];
        if (!tables->pairOk[both]) return false;
        *o++ = tables->pair[both];
        i += 2;
      } else {
        if (!tables->singleOk[b]) return false;
        *o++ = tables->single[b];
        ++i;
      }
    }
    *written = static_cast<size_t>(o - out);
    return true;
  }

  // Writes into out, or only measures when out is null.
  bool DoubleToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, char* out,
                      size_t* written, bool* usedDefault) {
    if (options.strict) return false;
    const DoubleByteTables* tables = DoubleTables();
    if (!tables) return false;
    const char* def = options.defaultChar ? options.defaultChar : narrowDefault_.data();
    const size_t defLength = options.defaultChar ? options.defaultLength : narrowDefault_.size();
    if (defLength == 0 || defLength > 2) return false;
    const uint16_t* encode = tables->encode[options.bestFit ? 1 : 0].data();
    const uint8_t* encodeLength = tables->encodeLength[options.bestFit ? 1 : 0].data();
    bool used = false;
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
      const char16_t u = text[i];
      if (u >= 0xD800 && u <= 0xDFFF) return false;
      const size_t k = encodeLength[u];
      if (k != 0) {
        if (out) {
          const uint16_t bytes = encode[u];
          out[n] = static_cast<char>(bytes & 0xFF);
          out[n + k - 1] = static_cast<char>(bytes >> (8 * (k - 1)));  // the second byte, or the first again
        }
        n += k;
      } else {
        if (out) std::memcpy(out + n, def, defLength);
        n += defLength;
        used = true;
      }
    }
    *written = n;
    *usedDefault = used;
    return true;
  }

  const DoubleByteTables* DoubleTables() {
    if (!doubleAsked_) {
      double_ = SharedDoubleTables();
      doubleAsked_ = true;
    }
    return double_;
  }

  const DoubleByteTables* SharedDoubleTables() {
    static std::mutex lock;
    static auto* built = new std::map<UINT, const DoubleByteTables*>;  // lives to the end of the process
    std::lock_guard<std::mutex> guard(lock);
    auto found = built->find(codePage_);
    if (found != built->end()) return found->second;
    std::unique_ptr<DoubleByteTables> tables = BuildDoubleTables();
    built->emplace(codePage_, tables.get());
    return tables.release();
  }

  // Each byte alone through ToWide, strictly (a byte that is a lead byte to the converter
  // gives a substitute alone but takes the next in a text), each pair after a lead byte; the units
  // through ICU in one run with offsets, as for the single-byte pages.
  std::unique_ptr<DoubleByteTables> BuildDoubleTables() {
    auto tables = std::make_unique<DoubleByteTables>();
    tables->lead = LeadBytes(codePage_);
    const ToWideOptions strict{true};
    std::u16string wide;
    for (unsigned b = 0; b < 256; ++b) {
      if (tables->lead[b]) {
        for (unsigned t = 0; t < 256; ++t) {
          // A pair that gives one unit, without strict, is one character to the converter, one
          // it has or one it substitutes; a pair it reads otherwise gives two.
          const char two[2] = {static_cast<char>(b), static_cast<char>(t)};
          wide.clear();
          if (ToWide(two, 2, {}, wide) && wide.size() == 1) {
            tables->pair[b << 8 | t] = wide[0];
            tables->pairOk[b << 8 | t] = true;
          }
        }
      } else {
        const char byte = static_cast<char>(b);
        wide.clear();
        if (ToWide(&byte, 1, strict, wide) && wide.size() == 1) {
          tables->single[b] = wide[0];
          tables->singleOk[b] = true;
        }
      }
    }
    std::vector<UChar> units;
    units.reserve(0x10000 - 0x800);
    for (unsigned u = 0; u < 0x10000; ++u) {
      if (u < 0xD800 || u > 0xDFFF) units.push_back(static_cast<UChar>(u));
    }
    std::vector<char> bytes(units.size() * 4 + 16);
    std::vector<int32_t> offsets(bytes.size());
    for (int fit = 0; fit < 2; ++fit) {
      UErrorCode err = U_ZERO_ERROR;
      ucnv_setFromUCallBack(cnv_, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
      ucnv_setFallback(cnv_, fit ? TRUE : FALSE);
      ucnv_resetFromUnicode(cnv_);
      char* target = bytes.data();
      const UChar* source = units.data();
      ucnv_fromUnicode(cnv_, &target, bytes.data() + bytes.size(), &source, units.data() + units.size(),
                       offsets.data(), TRUE, &err);
      ucnv_resetFromUnicode(cnv_);
      if (U_FAILURE(err)) return nullptr;
      uint16_t* encode = tables->encode[fit].data();
      uint8_t* encodeLength = tables->encodeLength[fit].data();
      for (size_t i = 0; i < static_cast<size_t>(target - bytes.data()); ++i) {
        if (offsets[i] < 0) return nullptr;
        const UChar unit = units[static_cast<size_t>(offsets[i])];
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (encodeLength[unit] == 0) {
          encode[unit] = byte;
        } else if (encodeLength[unit] == 1) {
          encode[unit] = static_cast<uint16_t>(encode[unit] | byte << 8);
        } else {
          return nullptr;  // more than two bytes for one unit
        }
        ++encodeLength[unit];
      }
      for (const ByteOverride& o : overrides_) {
        encode[o.unit] = o.byte;
        encodeLength[o.unit] = 1;
      }
    }
    return tables;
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
    static std::mutex lock;
    static auto* built = new std::map<UINT, const SingleByteTables*>;  // lives to the end of the process
    std::lock_guard<std::mutex> guard(lock);
    auto found = built->find(codePage_);
    if (found != built->end()) return found->second;
    std::unique_ptr<SingleByteTables> tables = BuildTables();
    built->emplace(codePage_, tables.get());
    return tables.release();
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
      UErrorCode err = U_ZERO_ERROR;
      ucnv_setFromUCallBack(cnv_, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
      ucnv_setFallback(cnv_, fit ? TRUE : FALSE);
      ucnv_resetFromUnicode(cnv_);
      char* target = bytes.data();
      const UChar* source = units.data();
      ucnv_fromUnicode(cnv_, &target, bytes.data() + bytes.size(), &source, units.data() + units.size(),
                       offsets.data(), TRUE, &err);
      ucnv_resetFromUnicode(cnv_);
      if (U_FAILURE(err)) return nullptr;
      for (size_t i = 0; i < static_cast<size_t>(target - bytes.data()); ++i) {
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
  bool doubleByte_ = false;
  bool doubleAsked_ = false;
  const DoubleByteTables* double_ = nullptr;
  const SingleByteTables* tables_ = nullptr;
  UChar wideSubstitute_;
  std::string narrowDefault_;
  bool multiByte_;
  bool swapsControls_;
  bool sevenBit_;
  std::vector<ByteOverride> overrides_;
  std::bitset<256> lead_;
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
