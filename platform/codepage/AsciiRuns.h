// Runs of ASCII, which most text is made of: found and copied sixteen units at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
// Without SSE2 the scalar loop that ends each function does all the work, with the same result for
// ASCII.
#define CODEPAGE_SSE2 1
#endif

namespace codepage {

// The count of units below 0x80 at the start of the text.
inline size_t AsciiPrefix(const char* text, size_t length) {
  size_t i = 0;
#ifdef CODEPAGE_SSE2
  for (; i + 16 <= length; i += 16) {
    int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)));
    // The mask has one bit for each byte, set where the byte is 0x80 or above, so its lowest set
    // bit is the first such byte: mask 0x0008 gives i + 3.
    if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
  // The rest of a short text: eight bytes at once, as far as they go.
  if (i + 8 <= length) {
    int mask = _mm_movemask_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + i))) & 0xFF;
    if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 8;
  }
#endif
  while (i < length && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

inline size_t AsciiPrefix(const char16_t* text, size_t length) {
  size_t i = 0;
#ifdef CODEPAGE_SSE2
  // A unit is ASCII when none of these bits is set; 0x0141 fails although its low byte is 0x41.
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; i + 16 <= length; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
    // ORing the halves tells only that some unit of the sixteen fails, not which. The steps below
    // find it: with the first at 11, the eight-unit step moves i to 8 and the scalar loop stops at
    // 11.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), _mm_setzero_si128())) != 0xFFFF)
      break;
  }
  if (i + 8 <= length) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(a, high), _mm_setzero_si128())) == 0xFFFF) i += 8;
  }
#endif
  while (i < length && text[i] < 0x80) ++i;
  return i;
}

// Copies count ASCII bytes as units and back.
inline void WidenAscii(const char* text, size_t count, char16_t* out) {
  size_t i = 0;
#ifdef CODEPAGE_SSE2
  for (; i + 16 <= count; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    // Interleaving with zero bytes extends each byte to a little-endian unit: 0x41 becomes 0x0041.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
  }
  if (i + 8 <= count) {
    __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
    i += 8;
  }
#endif
  for (; i < count; ++i) out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
}

// Each unit must be below 0x80, as AsciiPrefix reports. For larger ones the paths disagree: 0x0141
// saturates to 0xFF in the packed steps but is cut to 0x41 in the scalar loop.
inline void NarrowAscii(const char16_t* text, size_t count, char* out) {
  size_t i = 0;
#ifdef CODEPAGE_SSE2
  for (; i + 16 <= count; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
  if (i + 8 <= count) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    // Stores just the low eight bytes, so nothing is written past out + count.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, _mm_setzero_si128()));
    i += 8;
  }
#endif
  for (; i < count; ++i) out[i] = static_cast<char>(text[i]);
}

}  // namespace codepage
