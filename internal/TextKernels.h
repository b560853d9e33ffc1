// The vector loops of Foundation's codecs and strings and of the platform's code pages, on one
// ladder of levels: runs of ASCII, eight units below U+0800 to UTF-8 at once, the UTF-8 length
// of UTF-16 text, and the search for a unit or a zero. Each kernel has a plain form that gives
// the same answers, and the level in use (the processor's, or lower where a test sets it)
// chooses between them; the byte scans of ByteScan.cpp, with their wider vectors, follow the
// same level. A caller may read the level once and pass it to each kernel, which keeps the
// load and its test out of a loop that calls one a run. The rules of a codec (what is
// ill-formed, what a zero unit means) stay with the codec.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TEXT_KERNELS_SSE2 1
#if defined(__GNUC__)
#include <tmmintrin.h>
#define TEXT_KERNELS_SSSE3 1
#endif
#endif

// 32- and 64-byte vectors, for the byte scans. Not on Windows: there GCC may spill such a
// vector to a stack aligned to 16 only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define TEXT_KERNELS_AVX 1
#endif

// The kernels sit in the inner loops of their callers, where a call costs more than a short run.
#if defined(__GNUC__)
#define TEXT_KERNEL inline __attribute__((always_inline))
#else
#define TEXT_KERNEL inline
#endif

namespace kernels {

// Each level has the ones below it.
enum Level : int { kPlain = 0, kSse2 = 1, kSsse3 = 2, kAvx2 = 3, kAvx512BwVl = 4 };

// What the processor has, asked once a program (a library) for every vector loop in it.
struct CpuFeatures {
  bool ssse3 = false, avx2 = false, avx512bwvl = false;
};

inline const CpuFeatures& Cpu() {
  static const CpuFeatures features = [] {
    CpuFeatures f;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    f.ssse3 = __builtin_cpu_supports("ssse3");
    f.avx2 = __builtin_cpu_supports("avx2");
    f.avx512bwvl = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#endif
    return f;
  }();
  return features;
}

// The widest level the processor runs and this build has loops for.
inline int CpuLevel() {
#if defined(TEXT_KERNELS_SSSE3)
  const CpuFeatures& cpu = Cpu();
  if (!cpu.ssse3) return kSse2;
#if defined(TEXT_KERNELS_AVX)
  if (cpu.avx2) return cpu.avx512bwvl ? kAvx512BwVl : kAvx2;
#endif
  return kSsse3;
#elif defined(TEXT_KERNELS_SSE2)
  return kSse2;
#else
  return kPlain;
#endif
}

namespace detail {
// -1 until the processor is asked.
inline std::atomic<int> g_Level{-1};
}  // namespace detail

TEXT_KERNEL int CurrentLevel() {
  const int level = detail::g_Level.load(std::memory_order_relaxed);
  if (level >= 0) return level;
  const int cpu = CpuLevel();
  int unset = -1;
  detail::g_Level.compare_exchange_strong(unset, cpu, std::memory_order_relaxed);
  return detail::g_Level.load(std::memory_order_relaxed);
}

// For the tests: the kernels to use, never beyond the processor's; answers the level before.
inline int SetLevel(int level) {
  const int old = CurrentLevel();
  const int cpu = CpuLevel();
  detail::g_Level.store(level < kPlain ? kPlain : level > cpu ? cpu : level, std::memory_order_relaxed);
  return old;
}

// ---- Runs of ASCII --------------------------------------------------------------------

#ifdef TEXT_KERNELS_SSE2
namespace detail {
// A bit a byte of v that ends a run: 0x80 and above, or (kZeroStops) zero.
template <bool kZeroStops>
inline int ByteStops(__m128i v) {
  int mask = _mm_movemask_epi8(v);
  if (kZeroStops) mask |= _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
  return mask;
}
// A bit a unit of a and b (sixteen units) that ends a run: 0x80 and above, or zero.
template <bool kZeroStops>
inline int UnitStops(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  auto stops = [&](__m128i v) {
    __m128i s = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero), _mm_set1_epi16(-1));
    if (kZeroStops) s = _mm_or_si128(s, _mm_cmpeq_epi16(v, zero));
    return s;
  };
  return _mm_movemask_epi8(_mm_packs_epi16(stops(a), stops(b)));
}
// Whether no unit of a and b ends a run: the cheaper test for long runs, before UnitStops
// finds where one ends.
template <bool kZeroStops>
inline bool AllBelow80(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  if (kZeroStops) return UnitStops<true>(a, b) == 0;
  return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), zero)) == 0xFFFF;
}
}  // namespace detail
#endif

// The count of units at the start of the text below 0x80 (with kZeroStops, in 1..0x7F).
// Units are char (bytes), char16_t or a 16-bit wchar_t.
template <bool kZeroStops = false>
TEXT_KERNEL size_t AsciiPrefix(const char* text, size_t length, int level = CurrentLevel()) {
  size_t i = 0;
#ifdef TEXT_KERNELS_SSE2
  if (level >= kSse2) {
    for (; i + 16 <= length; i += 16) {
      const int mask = detail::ByteStops<kZeroStops>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)));
      if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    // The rest of a short text: eight bytes at once, as far as they go.
    if (i + 8 <= length) {
      const int mask =
          detail::ByteStops<kZeroStops>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + i))) & 0xFF;
      if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      i += 8;
    }
  }
#endif
  while (i < length && static_cast<unsigned char>(text[i]) < 0x80 && (!kZeroStops || text[i] != 0)) ++i;
  return i;
}

namespace detail {
// The ASCII prefix of UTF-16 text (with kZeroStops, in 1..0x7F), and with kWrite its units
// as bytes in out, no byte beyond them written.
template <bool kZeroStops, bool kWrite, class Unit>
TEXT_KERNEL size_t WideAsciiRun(const Unit* text, size_t length, char* out, int level) {
  static_assert(sizeof(Unit) == 2, "UTF-16 units");
  size_t i = 0;
#ifdef TEXT_KERNELS_SSE2
  if (level >= kSse2) {
    // Sixteen units a step; where one does not qualify, found by its lane.
    for (; i + 16 <= length; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
      const __m128i bytes = _mm_packus_epi16(a, b);
      if (AllBelow80<kZeroStops>(a, b)) {
        if constexpr (kWrite) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
        continue;
      }
      const size_t n = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(UnitStops<kZeroStops>(a, b))));
      if constexpr (kWrite) {
        size_t k = i;
        if (n >= 8) {
          _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), bytes);
          k += 8;
        }
        // Fewer than eight left: a bound the compiler sees keeps this a plain loop, without
        // the vector set-up that costs more than a short run (words between accented letters).
        for (const size_t end = k + (n & 7); k < end; ++k) out[k] = static_cast<char>(text[k]);
      }
      return i + n;
    }
    // The rest of a short text: eight units at once, as far as they go.
    if (!kWrite && i + 8 <= length) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const int mask = UnitStops<kZeroStops>(a, _mm_setzero_si128()) & 0xFF;
      if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      i += 8;
    }
  }
#endif
  for (; i < length && static_cast<char16_t>(text[i]) < 0x80 && (!kZeroStops || text[i] != 0); ++i)
    if constexpr (kWrite) out[i] = static_cast<char>(text[i]);
  return i;
}
}  // namespace detail

template <bool kZeroStops = false, class Unit>
TEXT_KERNEL size_t AsciiPrefix(const Unit* text, size_t length, int level = CurrentLevel()) {
  return detail::WideAsciiRun<kZeroStops, false>(text, length, nullptr, level);
}

// Copies count units below 0x80 as bytes to units, and back.
template <class Unit>
TEXT_KERNEL void WidenAscii(const char* text, size_t count, Unit* out, int level = CurrentLevel()) {
  size_t i = 0;
#ifdef TEXT_KERNELS_SSE2
  if (level >= kSse2) {
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
    if (i + 8 <= count) {
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
      i += 8;
    }
  }
#endif
  for (; i < count; ++i) out[i] = static_cast<Unit>(static_cast<unsigned char>(text[i]));
}

template <class Unit>
TEXT_KERNEL void NarrowAscii(const Unit* text, size_t count, char* out, int level = CurrentLevel()) {
  size_t i = 0;
#ifdef TEXT_KERNELS_SSE2
  if (level >= kSse2) {
    for (; i + 16 <= count; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
    if (i + 8 <= count) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, _mm_setzero_si128()));
      i += 8;
    }
  }
#endif
  for (; i < count; ++i) out[i] = static_cast<char>(text[i]);
}

// The units of the ASCII prefix (with kZeroStops, in 1..0x7F) copied as bytes to units or
// back, in one pass; answers their count and writes no unit beyond them.
template <bool kZeroStops = false, class Unit>
TEXT_KERNEL size_t WidenAsciiPrefix(const char* text, size_t length, Unit* out, int level = CurrentLevel()) {
  size_t i = 0;
#ifdef TEXT_KERNELS_SSE2
  if (level >= kSse2) {
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const int mask = detail::ByteStops<kZeroStops>(v);
      if (mask == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
        continue;
      }
      const size_t n = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      size_t k = i;
      if (n >= 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        k += 8;
      }
      // Fewer than eight left, as in WideAsciiRun.
      for (const size_t end = k + (n & 7); k < end; ++k)
        out[k] = static_cast<Unit>(static_cast<unsigned char>(text[k]));
      return i + n;
    }
  }
#endif
  for (; i < length && static_cast<unsigned char>(text[i]) < 0x80 && (!kZeroStops || text[i] != 0); ++i)
    out[i] = static_cast<Unit>(static_cast<unsigned char>(text[i]));
  return i;
}

template <bool kZeroStops = false, class Unit>
TEXT_KERNEL size_t NarrowAsciiPrefix(const Unit* text, size_t length, char* out, int level = CurrentLevel()) {
  return detail::WideAsciiRun<kZeroStops, true>(text, length, out, level);
}

// ---- Eight units below U+0800 to UTF-8 -----------------------------------------------

namespace detail {
// Which bytes of eight two-byte lanes to keep, by which lanes take two bytes (the lead byte
// lies low in each lane), and how many that keeps. The count comes from the table too: a
// processor with SSSE3 may lack the population count, and its library call costs more than
// the block.
struct alignas(16) CloseUp {
  unsigned char lanes[256][16];
  unsigned char bytes[256];
};

constexpr CloseUp MakeCloseUp() {
  CloseUp table = {};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned n = 0;
    for (unsigned k = 0; k < 8; ++k) {
      table.lanes[mask][n++] = static_cast<unsigned char>(2 * k);
      if (mask & (1u << k)) table.lanes[mask][n++] = static_cast<unsigned char>(2 * k + 1);
    }
    table.bytes[mask] = static_cast<unsigned char>(n);
    while (n < 16) table.lanes[mask][n++] = 0x80;
  }
  return table;
}

inline constexpr CloseUp kCloseUp = MakeCloseUp();

template <bool kZeroStops, class Unit>
inline size_t TwoByteBlockPlain(const Unit* text, char* out) {
  for (int k = 0; k < 8; ++k)
    if (static_cast<char16_t>(text[k]) >= 0x800 || (kZeroStops && text[k] == 0)) return 0;
  size_t n = 0;
  for (int k = 0; k < 8; ++k) {
    const unsigned u = static_cast<char16_t>(text[k]);
    if (u < 0x80) {
      out[n++] = static_cast<char>(u);
    } else {
      out[n++] = static_cast<char>(0xC0 | (u >> 6));
      out[n++] = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return n;
}

template <bool kZeroStops, class Unit>
inline size_t TwoByteBlocksPlain(const Unit* text, size_t blocks, char*& out, size_t room) {
  size_t i = 0;
  char* o = out;
  for (; blocks > 0 && room - static_cast<size_t>(o - out) >= 16; --blocks, i += 8) {
    const size_t n = TwoByteBlockPlain<kZeroStops>(text + i, o);
    if (n == 0) break;
    o += n;
  }
  out = o;
  return i;
}

#ifdef TEXT_KERNELS_SSSE3
template <bool kZeroStops, class Unit>
__attribute__((target("ssse3"))) inline size_t TwoByteBlocksSsse3(const Unit* text, size_t blocks, char*& out,
                                                                  size_t room) {
  const __m128i zero = _mm_setzero_si128();
  // Bounds worked out once: the units of the blocks, and the bytes written before the last
  // block that still has its sixteen.
  const size_t units = 8 * blocks;
  const size_t limit = room < 16 ? 0 : room - 15;
  size_t i = 0;
  char* o = out;
  for (; i < units && static_cast<size_t>(o - out) < limit; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i fits = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))), zero);
    if (kZeroStops) fits = _mm_andnot_si128(_mm_cmpeq_epi16(v, zero), fits);
    if (_mm_movemask_epi8(fits) != 0xFFFF) break;
    const __m128i twoLanes = _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(twoLanes, zero)));
    if (mask == 0) {  // ASCII alone, between words of a script or in Latin text: no shuffle
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, zero));
      o += 8;
      continue;
    }
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
    const __m128i trail = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i two = _mm_or_si128(lead, _mm_slli_epi16(trail, 8));
    const __m128i words = _mm_or_si128(_mm_and_si128(twoLanes, two), _mm_andnot_si128(twoLanes, v));
    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kCloseUp.lanes[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(words, order));
    o += kCloseUp.bytes[mask];
  }
  out = o;
  return i;
}
#endif
}  // namespace detail

// Blocks of eight units, each below U+0800 (with kZeroStops, and not zero), as their 8 to
// 16 bytes of UTF-8 a block: at most `blocks` of them, each while sixteen bytes of room are
// left (the bytes past a block's own are scratch), up to the first block with a unit that
// does not qualify. Answers the units taken and moves out past their bytes.
template <bool kZeroStops = false, class Unit>
TEXT_KERNEL size_t Utf8TwoByteBlocks(const Unit* text, size_t blocks, char*& out, size_t room,
                                     int level = CurrentLevel()) {
#ifdef TEXT_KERNELS_SSSE3
  if (level >= kSsse3) return detail::TwoByteBlocksSsse3<kZeroStops>(text, blocks, out, room);
#endif
  return detail::TwoByteBlocksPlain<kZeroStops>(text, blocks, out, room);
}

// ---- The UTF-8 length of UTF-16 text -------------------------------------------------

// The bytes beyond one a unit that UTF-8 takes for whole blocks of eight units (one more
// from U+0080, one more again from U+0800), up to the first block holding a unit the caller
// counts itself: a surrogate (kStopAtSurrogate: a pair takes four bytes for two units) or a
// zero. *counted: the units the answer covers, a multiple of eight.
enum class Stop { kSurrogate, kZero };

template <Stop kStop, class Unit>
TEXT_KERNEL size_t Utf8ExtraBytes(const Unit* text, size_t length, size_t* counted) {
  size_t extra = 0;
  size_t i = 0;
#ifdef TEXT_KERNELS_SSE2
  if (CurrentLevel() >= kSse2) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(-1);
    // Sixteen-bit sums, each block adding at most 2 a lane, added up before they overflow.
    while (i + 8 <= length) {
      __m128i sum = zero;
      size_t blocks = 0;
      for (; i + 8 <= length && blocks < 0x3FFF; i += 8, ++blocks) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i stop = kStop == Stop::kZero
                                 ? _mm_cmpeq_epi16(v, zero)
                                 : _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))),
                                                   _mm_set1_epi16(static_cast<short>(0xD800)));
        if (_mm_movemask_epi8(stop)) break;
        const __m128i two =
            _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), zero), ones);
        const __m128i three =
            _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))), zero), ones);
        sum = _mm_sub_epi16(_mm_sub_epi16(sum, two), three);
      }
      alignas(16) uint16_t lanes[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
      for (uint16_t lane : lanes) extra += lane;
      if (blocks < 0x3FFF) break;  // a block the caller counts, or the end
    }
    *counted = i;
    return extra;
  }
#endif
  for (; i + 8 <= length; i += 8) {
    size_t block = 0;
    bool stop = false;
    for (int k = 0; k < 8; ++k) {
      const unsigned u = static_cast<char16_t>(text[i + k]);
      stop |= kStop == Stop::kZero ? u == 0 : (u & 0xF800) == 0xD800;
      block += (u >= 0x80) + (u >= 0x800);
    }
    if (stop) break;
    extra += block;
  }
  *counted = i;
  return extra;
}

// ---- A unit or a zero -----------------------------------------------------------------

// Visits, in order, each place i below `places` whose unit is `unit` or zero, until
// visit(i) answers true; answers that place, or `places` when none stopped the scan.
// Sixteen bytes are read at a time, as far as `length` (at least `places`) lets them go, so
// that a scan for the start of a match reads the text once. Units are char, char16_t or a
// 16-bit wchar_t.
template <class Unit, class Visit>
TEXT_KERNEL size_t ScanUnitOrZero(const Unit* text, size_t places, size_t length, Unit unit, Visit visit,
                                  int level = CurrentLevel()) {
  static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2, "bytes or UTF-16 units");
  size_t i = 0;
#ifdef TEXT_KERNELS_SSE2
  if (level >= kSse2) {
    constexpr size_t kStep = 16 / sizeof(Unit);
    const __m128i zero = _mm_setzero_si128();
    const __m128i want =
        sizeof(Unit) == 1 ? _mm_set1_epi8(static_cast<char>(unit)) : _mm_set1_epi16(static_cast<short>(unit));
    // One bound for both limits: a place to scan, and a whole vector within the length.
    const size_t blocks = length >= kStep ? std::min(places, length - kStep + 1) : 0;
    for (; i < blocks; i += kStep) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i hits = sizeof(Unit) == 1 ? _mm_or_si128(_mm_cmpeq_epi8(v, want), _mm_cmpeq_epi8(v, zero))
                                             : _mm_or_si128(_mm_cmpeq_epi16(v, want), _mm_cmpeq_epi16(v, zero));
      for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask;) {
        const size_t at = i + static_cast<size_t>(__builtin_ctz(mask)) / sizeof(Unit);
        if (at >= places) return places;
        if (visit(at)) return at;
        mask &= mask - 1;
        if constexpr (sizeof(Unit) == 2) mask &= mask - 1;  // a bit a byte: two a unit
      }
    }
  }
#endif
  for (; i < places; ++i)
    if ((text[i] == unit || text[i] == 0) && visit(i)) return i;
  return places;
}

// The first of the length units at text that is `unit` or zero; length when there is none.
template <class Unit>
TEXT_KERNEL size_t FindUnitOrZero(const Unit* text, size_t length, Unit unit, int level = CurrentLevel()) {
  const auto first = [](size_t) { return true; };
  return ScanUnitOrZero(text, length, length, unit, first, level);
}

}  // namespace kernels
