#include "Utf8Direct.h"

#include <cstdint>
#include <cstring>

#include "AsciiRuns.h"

#if defined(CODEPAGE_SSE2) && defined(__GNUC__)
#define CODEPAGE_SSSE3 1
#include <tmmintrin.h>
#endif

namespace codepage {
namespace {
#ifdef CODEPAGE_SSSE3
// Eight units below U+0800, ASCII and two-byte mixed, as text of a script with its spaces is:
// each unit's one or two bytes made in its lane, then closed up by a shuffle chosen by which
// lanes have two. Sixteen bytes are stored; the count that belongs to the text is returned,
// 0 when a unit of the eight is U+0800 or more.
// The count of bytes comes from the table too: a processor with SSSE3 may lack the population
// count instruction, and the library call that stands in for it costs more than the block.
struct alignas(16) CloseUp {
  unsigned char lanes[256][16];
  unsigned char bytes[256];
  CloseUp() {
    for (unsigned mask = 0; mask < 256; ++mask) {
      unsigned n = 0;
      for (unsigned k = 0; k < 8; ++k) {
        lanes[mask][n++] = static_cast<unsigned char>(2 * k);
        if (mask & (1u << k)) lanes[mask][n++] = static_cast<unsigned char>(2 * k + 1);
      }
      bytes[mask] = static_cast<unsigned char>(n);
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
  return kCloseUp.bytes[mask];
}

bool HasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}
const bool kHasSsse3 = HasSsse3();
#endif

}  // namespace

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

}  // namespace codepage
