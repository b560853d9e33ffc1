#include "ByteScan.h"

// Not on Windows: there GCC may spill a 32- or 64-byte vector to a stack that
// is aligned to 16 only, so the SSE2 scan serves.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#include <immintrin.h>
#define BYTESCAN_WIDE 1
#endif

#if defined(BYTESCAN_WIDE)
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

int n_Level() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") ? 2 : __builtin_cpu_supports("avx2") ? 1 : 0;
}
// Settled before main; a scan during earlier start-up steps takes the SSE2 way
// meanwhile.
const int kn_Supported = n_Level();
int n_ScanLevel = kn_Supported;
}  // namespace

const char *pcc_ScanByteOrZero(const char *pcc, size_t n, char c) {
  if (n >= 64 && n_ScanLevel == 2) return pcc_Scan512(pcc, pcc + n, c);
  if (n >= 32 && n_ScanLevel >= 1) return pcc_Scan256(pcc, pcc + n, c);
  return nullptr;
}

int n_SetByteScanLevel(int n_Level) {
  const int n_Old = n_ScanLevel;
  n_ScanLevel = n_Level < 0 ? 0 : n_Level < kn_Supported ? n_Level : kn_Supported;
  return n_Old;
}
#else
const char *pcc_ScanByteOrZero(const char *, size_t, char) { return nullptr; }
int n_SetByteScanLevel(int) { return 0; }
#endif
