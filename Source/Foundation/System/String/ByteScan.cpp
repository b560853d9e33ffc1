#include "ByteScan.h"

#include <string.h>

#include "TextKernels.h"

#if defined(TEXT_KERNELS_AVX)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kn_None = 0xFFFFFFFFu;

// The m bytes at a and b alike (m up to kn_ShortText): two loads a side, which overlap when
// m is not a power of two.
template <class N>
inline N n_Load(const char *pcc) {
  N n;
  memcpy(&n, pcc, sizeof n);
  return n;
}
template <class N>
inline bool b_SameEnds(const char *a, const char *b, size_t m) {
  return ((n_Load<N>(a) ^ n_Load<N>(b)) | (n_Load<N>(a + m - sizeof(N)) ^ n_Load<N>(b + m - sizeof(N)))) == 0;
}
// kVector: the two ends of a long text compared as vectors, else by the C library.
template <bool kVector>
inline bool b_Same(const char *a, const char *b, size_t m) {
  if (m > 16) {
#if defined(TEXT_KERNELS_SSE2)
    if (!kVector) return memcmp(a, b, m) == 0;
    const __m128i co0 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(b)));
    const __m128i co1 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + m - 16)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + m - 16)));
    return _mm_movemask_epi8(_mm_and_si128(co0, co1)) == 0xFFFF;
#else
    return memcmp(a, b, m) == 0;
#endif
  }
  if (m >= 8) return b_SameEnds<uint64_t>(a, b, m);
  if (m >= 4) return b_SameEnds<uint32_t>(a, b, m);
  if (m >= 2) return b_SameEnds<uint16_t>(a, b, m);
  return true;  // the first byte matched already
}

const char *pcc_FindRest(const char *pcc, size_t n, const char *pcc_What, size_t m);

// The search for a short text looks for its first byte or a zero over the whole text, a few
// blocks of bytes at a time. The first block with a hit comes here (bit k of n_Hits for the
// byte at pcc + k): in order, a zero ends the search, and each other hit is compared in full.
// Should all fail, the search goes on after the block. Out of line, and reached by a jump:
// the scans keep no frame of their own.
[[gnu::noinline]] const char *pcc_InBlock(const char *pcc, uint64_t n_Hits, size_t n_Width, const char *pcc_What,
                                          size_t m, const char *pcc_End) {
  for (; n_Hits; n_Hits &= n_Hits - 1) {
    const char *pcc_At = pcc + __builtin_ctzll(n_Hits);
    if (*pcc_At == 0 || size_t(pcc_End - pcc_At) < m) return pcc_End;
    if (b_Same<true>(pcc_At, pcc_What, m)) return pcc_At;
  }
  pcc += n_Width;
  return pcc_FindRest(pcc, size_t(pcc_End - pcc), pcc_What, m);
}

// Fewer than 16 bytes, or any number at the plain level.
[[gnu::noinline]] const char *pcc_FindPlain(const char *pcc, size_t n, const char *pcc_What, size_t m) {
  const char *const pcc_End = pcc + n;
  for (const char *pcc_At = pcc; pcc_At < pcc_End && size_t(pcc_End - pcc_At) >= m && *pcc_At; ++pcc_At)
    if (*pcc_At == pcc_What[0] && b_Same<false>(pcc_At, pcc_What, m)) return pcc_At;
  return pcc_End;
}

#if defined(TEXT_KERNELS_SSE2)
// A byte is c or zero exactly when min(byte ^ c, byte) is zero.
inline __m128i co_Hits128(const char *pcc, __m128i co_Want) {
  const __m128i co = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pcc));
  return _mm_min_epu8(_mm_xor_si128(co, co_Want), co);
}
inline unsigned n_Zeros128(__m128i co) { return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(co, _mm_setzero_si128()))); }
// At least 16 bytes: blocks of 16, the last one ending at the end.
[[gnu::noinline]] const char *pcc_Find128(const char *pcc, size_t n, const char *pcc_What, size_t m) {
  const char *const pcc_End = pcc + n;
  const size_t n_Last = n - 16;
  // The byte spread by a multiplication: _mm_set1_epi8 would pass it through memory.
  const __m128i co_Want = _mm_set1_epi32(int(uint8_t(pcc_What[0]) * 0x01010101u));
  for (size_t i = 0;; i = i + 16 < n_Last ? i + 16 : n_Last) {
    const __m128i co = co_Hits128(pcc + i, co_Want);
    if (const unsigned n_Hits = n_Zeros128(co)) return pcc_InBlock(pcc + i, n_Hits, 16, pcc_What, m, pcc_End);
    if (i == n_Last) return pcc_End;
  }
}
#endif

// The first zero among the n bytes at pcc (n when there is none), n at most kn_ShortText: a
// run is read as two words that may overlap, the lowest zero byte of a word found with the
// borrow of each byte's subtraction (exact for the lowest, which is the one used).
template <class N>
size_t n_ZeroInWord(const char *pcc) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the lowest byte comes first");
  constexpr N kn_Ones = N(~N(0)) / 0xFF;
  const N n = n_Load<N>(pcc);
  const N n_Zeros = N((n - kn_Ones) & ~n & (kn_Ones << 7));
  return n_Zeros ? size_t(__builtin_ctzll(n_Zeros)) / 8 : sizeof(N);
}
template <class N>
size_t n_ZeroInWords(const char *pcc, size_t n) {
  const size_t n_First = n_ZeroInWord<N>(pcc);
  if (n_First < sizeof(N)) return n_First;
  const size_t n_Second = n_ZeroInWord<N>(pcc + n - sizeof(N));
  return n_Second < sizeof(N) ? n - sizeof(N) + n_Second : n;
}
size_t n_ShortZeroLength(const char *pcc, size_t n) {
  if (n > 16) {
    const size_t n_First = n_ZeroInWords<uint64_t>(pcc, 16);
    return n_First < 16 ? n_First : 16 + n_ShortZeroLength(pcc + 16, n - 16);
  }
  if (n >= 8) return n_ZeroInWords<uint64_t>(pcc, n);
  if (n >= 4) return n_ZeroInWords<uint32_t>(pcc, n);
  size_t m = 0;
  while (m < n && pcc[m]) ++m;
  return m;
}

const char *pcc_FindRest(const char *pcc, size_t n, const char *pcc_What, size_t m);

// The search without AVX-512: the search text's length first, then the scans.
uint32_t n_FindWithRest(const char *pcc_Text, uint32_t n_Pos, uint32_t n_Length, const char *pcc_What,
                        uint32_t n_What) {
  const size_t m = n_ShortZeroLength(pcc_What, n_What);
  if (m == 0) return n_Pos;
  const size_t n = n_Length - n_Pos;
  if (m > n) return kn_None;
  const char *const pcc = pcc_Text + n_Pos;
  const char *const pcc_At = pcc_FindRest(pcc, n, pcc_What, m);
  return pcc_At == pcc + n ? kn_None : n_Pos + uint32_t(pcc_At - pcc);
}

}  // namespace

// The wider vectors (see TEXT_KERNELS_AVX); without them the SSE2 scan serves.
#if defined(TEXT_KERNELS_AVX)
namespace {

// A byte is c or zero exactly when min(byte ^ c, byte) is zero: two operations
// a vector, and four vectors folded into one test a round.

[[gnu::target("avx512bw")]] inline uint64_t n8_Hits(const char *pcc, __m512i co_Want) {
  const __m512i co = _mm512_loadu_si512(pcc);
  const __m512i co_Min = _mm512_min_epu8(_mm512_xor_si512(co, co_Want), co);
  return _mm512_testn_epi8_mask(co_Min, co_Min);
}

[[gnu::target("avx512bw")]] const char *pcc_Scan512(const char *pcc, const char *pcc_End, char c) {
  const __m512i co_Want = _mm512_set1_epi8(c);
  // The range is at least 64 long; a rescanned byte has already been passed
  // without a hit. Up to 256: four loads at once that may overlap, the last
  // ending at the range's end; the first that hits holds the first hit.
  if (pcc_End - pcc <= 256) {
    const char *const pcc_Last = pcc_End - 64;
    const char *const pcc1 = pcc + 64 < pcc_Last ? pcc + 64 : pcc_Last;
    const char *const pcc2 = pcc + 128 < pcc_Last ? pcc + 128 : pcc_Last;
    const __m512i co0 = _mm512_loadu_si512(pcc), co1 = _mm512_loadu_si512(pcc1);
    const __m512i co2 = _mm512_loadu_si512(pcc2), co3 = _mm512_loadu_si512(pcc_Last);
    const __m512i co_Min0 = _mm512_min_epu8(_mm512_xor_si512(co0, co_Want), co0);
    const __m512i co_Min1 = _mm512_min_epu8(_mm512_xor_si512(co1, co_Want), co1);
    const __m512i co_Min2 = _mm512_min_epu8(_mm512_xor_si512(co2, co_Want), co2);
    const __m512i co_Min3 = _mm512_min_epu8(_mm512_xor_si512(co3, co_Want), co3);
    const __m512i co_All = _mm512_min_epu8(_mm512_min_epu8(co_Min0, co_Min1), _mm512_min_epu8(co_Min2, co_Min3));
    if (_mm512_testn_epi8_mask(co_All, co_All) == 0) return pcc_End;
    if (const uint64_t n8 = _mm512_testn_epi8_mask(co_Min0, co_Min0)) return pcc + __builtin_ctzll(n8);
    if (const uint64_t n8 = _mm512_testn_epi8_mask(co_Min1, co_Min1)) return pcc1 + __builtin_ctzll(n8);
    if (const uint64_t n8 = _mm512_testn_epi8_mask(co_Min2, co_Min2)) return pcc2 + __builtin_ctzll(n8);
    return pcc_Last + __builtin_ctzll(_mm512_testn_epi8_mask(co_Min3, co_Min3));
  }
  // A long one: the first 64 unaligned, then aligned rounds of 256 from the
  // next boundary.
  if (const uint64_t n8 = n8_Hits(pcc, co_Want)) return pcc + __builtin_ctzll(n8);
  pcc = reinterpret_cast<const char *>((reinterpret_cast<uintptr_t>(pcc) + 64) & ~uintptr_t(63));
  while (pcc_End - pcc >= 256) {
    const __m512i co0 = _mm512_load_si512(pcc), co1 = _mm512_load_si512(pcc + 64);
    const __m512i co2 = _mm512_load_si512(pcc + 128), co3 = _mm512_load_si512(pcc + 192);
    const __m512i co_Min0 = _mm512_min_epu8(_mm512_xor_si512(co0, co_Want), co0);
    const __m512i co_Min1 = _mm512_min_epu8(_mm512_xor_si512(co1, co_Want), co1);
    const __m512i co_Min2 = _mm512_min_epu8(_mm512_xor_si512(co2, co_Want), co2);
    const __m512i co_Min3 = _mm512_min_epu8(_mm512_xor_si512(co3, co_Want), co3);
    const __m512i co_All = _mm512_min_epu8(_mm512_min_epu8(co_Min0, co_Min1), _mm512_min_epu8(co_Min2, co_Min3));
    if (__builtin_expect(_mm512_testn_epi8_mask(co_All, co_All) != 0, 0)) {
      if (const uint64_t n8 = _mm512_testn_epi8_mask(co_Min0, co_Min0)) return pcc + __builtin_ctzll(n8);
      if (const uint64_t n8 = _mm512_testn_epi8_mask(co_Min1, co_Min1)) return pcc + 64 + __builtin_ctzll(n8);
      if (const uint64_t n8 = _mm512_testn_epi8_mask(co_Min2, co_Min2)) return pcc + 128 + __builtin_ctzll(n8);
      return pcc + 192 + __builtin_ctzll(_mm512_testn_epi8_mask(co_Min3, co_Min3));
    }
    pcc += 256;
  }
  for (; pcc_End - pcc >= 64; pcc += 64)
    if (const uint64_t n8 = n8_Hits(pcc, co_Want)) return pcc + __builtin_ctzll(n8);
  if (pcc == pcc_End) return pcc_End;
  // The last 64 end at the range's end.
  const char *pcc_Last = pcc_End - 64;
  const uint64_t n8 = n8_Hits(pcc_Last, co_Want);
  return n8 ? pcc_Last + __builtin_ctzll(n8) : pcc_End;
}

[[gnu::target("avx2")]] inline unsigned n_Zeros(__m256i co) {
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(co, _mm256_setzero_si256())));
}
[[gnu::target("avx2")]] inline unsigned n_Hits(const char *pcc, __m256i co_Want) {
  const __m256i co = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pcc));
  return n_Zeros(_mm256_min_epu8(_mm256_xor_si256(co, co_Want), co));
}

[[gnu::target("avx2")]] const char *pcc_Scan256(const char *pcc, const char *pcc_End, char c) {
  const __m256i co_Want = _mm256_set1_epi8(c);
  if (const unsigned n = n_Hits(pcc, co_Want)) return pcc + __builtin_ctz(n);
  pcc = reinterpret_cast<const char *>((reinterpret_cast<uintptr_t>(pcc) + 32) & ~uintptr_t(31));
  while (pcc_End - pcc >= 128) {
    const __m256i co0 = _mm256_load_si256(reinterpret_cast<const __m256i *>(pcc));
    const __m256i co1 = _mm256_load_si256(reinterpret_cast<const __m256i *>(pcc + 32));
    const __m256i co2 = _mm256_load_si256(reinterpret_cast<const __m256i *>(pcc + 64));
    const __m256i co3 = _mm256_load_si256(reinterpret_cast<const __m256i *>(pcc + 96));
    const __m256i co_Min0 = _mm256_min_epu8(_mm256_xor_si256(co0, co_Want), co0);
    const __m256i co_Min1 = _mm256_min_epu8(_mm256_xor_si256(co1, co_Want), co1);
    const __m256i co_Min2 = _mm256_min_epu8(_mm256_xor_si256(co2, co_Want), co2);
    const __m256i co_Min3 = _mm256_min_epu8(_mm256_xor_si256(co3, co_Want), co3);
    const __m256i co_All = _mm256_min_epu8(_mm256_min_epu8(co_Min0, co_Min1), _mm256_min_epu8(co_Min2, co_Min3));
    if (__builtin_expect(n_Zeros(co_All) != 0, 0)) {
      if (const unsigned n = n_Zeros(co_Min0)) return pcc + __builtin_ctz(n);
      if (const unsigned n = n_Zeros(co_Min1)) return pcc + 32 + __builtin_ctz(n);
      if (const unsigned n = n_Zeros(co_Min2)) return pcc + 64 + __builtin_ctz(n);
      return pcc + 96 + __builtin_ctz(n_Zeros(co_Min3));
    }
    pcc += 128;
  }
  for (; pcc_End - pcc >= 32; pcc += 32)
    if (const unsigned n = n_Hits(pcc, co_Want)) return pcc + __builtin_ctz(n);
  if (pcc == pcc_End) return pcc_End;
  const char *pcc_Last = pcc_End - 32;
  const unsigned n = n_Hits(pcc_Last, co_Want);
  return n ? pcc_Last + __builtin_ctz(n) : pcc_End;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i co_Hits256(const char *pcc, __m256i co_Want) {
  const __m256i co = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pcc));
  return _mm256_min_epu8(_mm256_xor_si256(co, co_Want), co);
}
// Four blocks of 32 at pcc + i0 .. i3 (in order; they may overlap) tested at once. On a hit:
// true, with the first block that has one and its hits.
[[gnu::target("avx2"), gnu::always_inline]] inline bool b_Group256(const char *pcc, size_t i0, size_t i1, size_t i2,
                                                                   size_t i3, __m256i co_Want, const char *&pcc_Block,
                                                                   uint64_t &n_Hits) {
  const __m256i co0 = co_Hits256(pcc + i0, co_Want), co1 = co_Hits256(pcc + i1, co_Want);
  const __m256i co2 = co_Hits256(pcc + i2, co_Want), co3 = co_Hits256(pcc + i3, co_Want);
  const __m256i co_All = _mm256_min_epu8(_mm256_min_epu8(co0, co1), _mm256_min_epu8(co2, co3));
  if (__builtin_expect(n_Zeros(co_All) == 0, 1)) return false;
  if ((n_Hits = n_Zeros(co0))) {
    pcc_Block = pcc + i0;
  } else if ((n_Hits = n_Zeros(co1))) {
    pcc_Block = pcc + i1;
  } else if ((n_Hits = n_Zeros(co2))) {
    pcc_Block = pcc + i2;
  } else {
    n_Hits = n_Zeros(co3);
    pcc_Block = pcc + i3;
  }
  return true;
}

// 32 to 512 bytes: groups of four blocks, the last group ending at the end. No loop: each
// test is a branch of its own, predicted for itself; a hit leaves by a jump.
[[gnu::target("avx2")]] const char *pcc_Find256(const char *pcc, size_t n, const char *pcc_What, size_t m) {
  const char *const pcc_End = pcc + n;
  const __m256i co_Want = _mm256_set1_epi8(pcc_What[0]);
  const char *pcc_Block;
  uint64_t n_Hits;
  if (n <= 128) {
    const size_t n_Last = n - 32;
    if (b_Group256(pcc, 0, 32 < n_Last ? 32 : n_Last, 64 < n_Last ? 64 : n_Last, n_Last, co_Want, pcc_Block, n_Hits))
      return pcc_InBlock(pcc_Block, n_Hits, 32, pcc_What, m, pcc_End);
    return pcc_End;
  }
  const size_t n_Last = n - 128;
  if (b_Group256(pcc, 0, 32, 64, 96, co_Want, pcc_Block, n_Hits))
    return pcc_InBlock(pcc_Block, n_Hits, 32, pcc_What, m, pcc_End);
  size_t i = n_Last < 128 ? n_Last : 128;
  if (b_Group256(pcc, i, i + 32, i + 64, i + 96, co_Want, pcc_Block, n_Hits))
    return pcc_InBlock(pcc_Block, n_Hits, 32, pcc_What, m, pcc_End);
  if (n <= 256) return pcc_End;
  i = n_Last < 256 ? n_Last : 256;
  if (b_Group256(pcc, i, i + 32, i + 64, i + 96, co_Want, pcc_Block, n_Hits))
    return pcc_InBlock(pcc_Block, n_Hits, 32, pcc_What, m, pcc_End);
  if (n <= 384) return pcc_End;
  if (b_Group256(pcc, n_Last, n_Last + 32, n_Last + 64, n_Last + 96, co_Want, pcc_Block, n_Hits))
    return pcc_InBlock(pcc_Block, n_Hits, 32, pcc_What, m, pcc_End);
  return pcc_End;
}

// One block of 64 bytes from pcc + i: min(byte ^ first, byte), zero where the byte is the
// first byte of the search text or zero; past the n bytes the filler reads.
[[gnu::target("avx512bw,avx512vl"), gnu::always_inline]] inline __m512i co_Block512(const char *pcc, size_t i, size_t n,
                                                                                    __m512i co_Want, __m512i co_Fill) {
  const size_t n_Left = i < n ? n - i : 0;
  const __mmask64 n_Load = n_Left >= 64 ? ~__mmask64(0) : (__mmask64(1) << n_Left) - 1;
  const __m512i co = _mm512_mask_loadu_epi8(co_Fill, n_Load, pcc + i);
  return _mm512_min_epu8(_mm512_xor_si512(co, co_Want), co);
}

// The whole search with AVX-512, masked loads doing the edges: the search text is read with
// a mask (no byte past its n_What), and so are the last blocks of the text, where a byte
// masked off reads as a filler that is neither zero nor the first byte. A group of four
// blocks is tested at once: one group up to 256 bytes, two up to 512, each test a branch of
// its own. In the first block with hits, in order, a zero ends the search and each other hit
// is compared in full; should all fail, the search goes on after the block.
[[gnu::target("avx512bw,avx512vl")]] uint32_t n_Find512(const char *pcc_Text, uint32_t n_Pos, uint32_t n_Length,
                                                        const char *pcc_What, uint32_t n_What) {
  const __mmask32 n_WhatMask = n_What >= 32 ? ~__mmask32(0) : __mmask32((1u << n_What) - 1);
  const __m256i co_What = _mm256_maskz_loadu_epi8(n_WhatMask, pcc_What);
  const uint64_t n_WhatZeros = uint64_t(_mm256_mask_testn_epi8_mask(n_WhatMask, co_What, co_What)) | uint64_t(1)
                                                                                                         << n_What;
  const size_t m = size_t(__builtin_ctzll(n_WhatZeros));
  if (m == 0) return n_Pos;
  const size_t n = n_Length - n_Pos;
  if (m > n) return kn_None;
  const char *const pcc = pcc_Text + n_Pos;
  const char c_First = pcc_What[0];
  const __m512i co_Want = _mm512_set1_epi8(c_First);
  const __m512i co_Fill = _mm512_set1_epi8(char((uint8_t(c_First) ^ 0x80) | 1));
  size_t i = 0;
  __m512i co0 = co_Block512(pcc, 0, n, co_Want, co_Fill), co1 = co_Block512(pcc, 64, n, co_Want, co_Fill);
  __m512i co2 = co_Block512(pcc, 128, n, co_Want, co_Fill), co3 = co_Block512(pcc, 192, n, co_Want, co_Fill);
  __m512i co_All = _mm512_min_epu8(_mm512_min_epu8(co0, co1), _mm512_min_epu8(co2, co3));
  if (_mm512_testn_epi8_mask(co_All, co_All) == 0) {
    if (n <= 256) return kn_None;
    i = 256;
    co0 = co_Block512(pcc, 256, n, co_Want, co_Fill);
    co1 = co_Block512(pcc, 320, n, co_Want, co_Fill);
    co2 = co_Block512(pcc, 384, n, co_Want, co_Fill);
    co3 = co_Block512(pcc, 448, n, co_Want, co_Fill);
    co_All = _mm512_min_epu8(_mm512_min_epu8(co0, co1), _mm512_min_epu8(co2, co3));
    if (_mm512_testn_epi8_mask(co_All, co_All) == 0) return kn_None;
  }
  uint64_t n_Hits;
  if ((n_Hits = _mm512_testn_epi8_mask(co0, co0))) {
  } else if ((n_Hits = _mm512_testn_epi8_mask(co1, co1))) {
    i += 64;
  } else if ((n_Hits = _mm512_testn_epi8_mask(co2, co2))) {
    i += 128;
  } else {
    n_Hits = _mm512_testn_epi8_mask(co3, co3);
    i += 192;
  }
  const __mmask32 n_Mask = __mmask32((uint64_t(1) << m) - 1);
  for (; n_Hits; n_Hits &= n_Hits - 1) {
    const size_t i_At = i + size_t(__builtin_ctzll(n_Hits));
    if (pcc[i_At] == 0 || n - i_At < m) return kn_None;
    const __m256i co = _mm256_maskz_loadu_epi8(n_Mask, pcc + i_At);
    if (_mm256_mask_cmpneq_epi8_mask(n_Mask, co, co_What) == 0) return n_Pos + uint32_t(i_At);
  }
  if (n - i <= 64) return kn_None;
  return n_Find512(pcc_Text, n_Pos + uint32_t(i + 64), n_Length, pcc_What, n_What);
}

}  // namespace
#endif

const char *pcc_ScanByteOrZero(const char *pcc, size_t n, char c) {
#if defined(TEXT_KERNELS_AVX)
  const int n_Level = kernels::CurrentLevel();
  if (n >= 64 && n_Level >= kernels::kAvx512BwVl) return pcc_Scan512(pcc, pcc + n, c);
  if (n >= 32 && n_Level >= kernels::kAvx2) return pcc_Scan256(pcc, pcc + n, c);
#else
  (void)pcc, (void)n, (void)c;
#endif
  return nullptr;
}

namespace {
const char *pcc_FindRest(const char *pcc, size_t n, const char *pcc_What, size_t m) {
  const int n_Level = kernels::CurrentLevel();
#if defined(TEXT_KERNELS_AVX)
  if (n >= 32 && n_Level >= kernels::kAvx2) return pcc_Find256(pcc, n, pcc_What, m);
#endif
#if defined(TEXT_KERNELS_SSE2)
  if (n >= 16 && n_Level >= kernels::kSse2) return pcc_Find128(pcc, n, pcc_What, m);
#endif
  (void)n_Level;
  return pcc_FindPlain(pcc, n, pcc_What, m);
}
}  // namespace

uint32_t n_FindShortText(const char *pcc, uint32_t n_Pos, uint32_t n_Length, const char *pcc_What, uint32_t n_What) {
#if defined(TEXT_KERNELS_AVX)
  if (kernels::CurrentLevel() >= kernels::kAvx512BwVl) return n_Find512(pcc, n_Pos, n_Length, pcc_What, n_What);
#endif
  return n_FindWithRest(pcc, n_Pos, n_Length, pcc_What, n_What);
}
