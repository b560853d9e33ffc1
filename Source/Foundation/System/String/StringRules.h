#pragma once

#include <string.h>

#include <string_view>
#include <type_traits>

#include "ByteScan.h"
#include "String.h"
#include "TextKernels.h"

// The rules that narrow and wide strings share, written once over the character type.
// S is CT_CString or CT_UString, T its character (char or WCHAR); sizes in the buffer are
// sizeof(T) bytes a character. The classes keep only their differences: conversions, white
// space, and the few operations whose rules differ. Nothing here changes a block that is
// shared, and an operation the heap cannot serve leaves the string as it was.
template <class S>
class CT_StringRules {
 public:
  // Narrow texts longer than this (kn_ShortRun), when terminated, are searched by the C
  // library.
  static constexpr uint32_t kn_InLineSearch = kn_ShortRun;
  using T = typename S::t_Char;
  static constexpr uint32_t kn_Unit = sizeof(T);
  static constexpr uint32_t kn_All = CT_String::kn_All;
  static constexpr uint32_t kn_NotFound = CT_String::kn_NotFound;
  // Longest text a block can hold; longer requests are refused.
  static constexpr uint32_t kn_MaxLength = 0x7FFFFF00u / kn_Unit;

  using t_Unsigned = std::make_unsigned_t<T>;

  // Plain text helpers over zero-terminated runs.
  static uint32_t sn_ZeroLength(const T* pct) { return static_cast<uint32_t>(std::char_traits<T>::length(pct)); }
  static uint32_t sn_ZeroLength(const T* pct, uint32_t n_Max) {
    return static_cast<uint32_t>(spct_FindUnit(pct, n_Max, T(0)) - pct);
  }
  // The first unit of the n at pct that is t or zero; pct + n when there is none. One pass
  // looks for both, as many units at a time as the kernels' level allows (bytes: as many as
  // the widest vectors hold).
  static const T* spct_FindUnit(const T* pct, size_t n, T t) {
    if constexpr (sizeof(T) == 1)
      if (n >= 32)
        if (const char* pcc = pcc_ScanByteOrZero(pct, n, t)) return pcc;
    return pct + kernels::FindUnitOrZero(pct, n, t);
  }
  static int sb_InSet(const T* pct_Set, T t) {
    if (t == 0) return 0;
    for (; *pct_Set; ++pct_Set)
      if (*pct_Set == t) return 1;
    return 0;
  }

  // Storage rule.
  static uint32_t sn_Length(const S* p) { return p->template n_Units<T>(); }
  static uint32_t sn_MaximumLength(const S* p) {
    const st_BufferData* pso = p->co_Buffer.pso_Peek();
    const uint32_t n = pso ? pso->n_MaximumSize / kn_Unit : 0;
    return n ? n - 1 : 0;
  }
  // The block's header when the string holds it alone, read in line; null otherwise (no
  // block, or one shared), where the buffer's own operations decide.
  static st_BufferData* spso_Private(const S* p) {
    st_BufferData* pso = p->co_Buffer.pso_Peek();
    return pso && __atomic_load_n(&pso->n_UseCount, __ATOMIC_ACQUIRE) == 1 ? pso : nullptr;
  }
  static const T* spct_Text(const S* p) {
    const st_BufferData* pso = p->co_Buffer.pso_Peek();
    return pso && pso->n_UsedSize >= kn_Unit ? reinterpret_cast<const T*>(p->co_Buffer.qn_Data) : S::spct_Empty();
  }
  // The text to write into: the block made private, or null when there is none or it could
  // not be copied.
  static T* spt_Writable(S* p) {
    if (spso_Private(p)) return reinterpret_cast<T*>(p->co_Buffer.qn_Data);
    return static_cast<T*>(p->co_Buffer.qv_Get());
  }
  static void sv_End(S* p, T* pt, uint32_t n_Length) {
    pt[n_Length] = 0;
    const uint32_t n_Used = (n_Length + 1) * kn_Unit;
    if (st_BufferData* pso = spso_Private(p)) {
      // What v_SetUsedSize does to a private block: never beyond the block.
      pso->n_UsedSize = n_Used < pso->n_MaximumSize ? n_Used : pso->n_MaximumSize;
      return;
    }
    p->co_Buffer.v_SetUsedSize(n_Used);
  }
  // True when pcv lies inside the string's own block, which a change may move or free.
  static bool sb_Inside(const S* p, const void* pcv) {
    const st_BufferData* pso = p->co_Buffer.pso_Peek();
    const uint8_t* qcn = p->co_Buffer.qn_Data;
    const auto* qcn_At = static_cast<const uint8_t*>(pcv);
    return pso && qcn_At >= qcn && qcn_At < qcn + pso->n_MaximumSize;
  }

  // After a conversion into the string's own buffer: true when it holds the n characters in
  // a private block. Otherwise the heap refused the block and the buffer is as it was.
  static bool sb_Converted(const S* p, uint32_t n) {
    const st_BufferData* pso = spso_Private(p);
    return pso && pso->n_UsedSize == (n + 1) * kn_Unit;
  }

  static void sv_SetMaximumLength(S* p, uint32_t n_Length, int b_Keep) {
    CT_Buffer& co = p->co_Buffer;
    if (n_Length == 0) {
      co.v_SetSize(0, 0);
      return;
    }
    if (n_Length > kn_MaxLength) return;
    const st_BufferData* pso_Before = co.pso_Peek();
    const bool b_Text = pso_Before && pso_Before->n_UsedSize > 0;
    const uint32_t n_Old = sn_Length(p);
    co.v_SetSize((n_Length + 1) * kn_Unit, b_Keep);
    if (sn_MaximumLength(p) < n_Length) return;
    T* pt = spt_Writable(p);
    if (!pt) return;
    // The terminator is written again even when the text fits: a block that was cut to
    // the new size may have lost it.
    sv_End(p, pt, b_Keep && b_Text ? (n_Old < n_Length ? n_Old : n_Length) : 0);
  }
  static void sv_SetMinMaximumLength(S* p, uint32_t n_Length, int b_Keep) {
    if (sn_MaximumLength(p) < n_Length) sv_SetMaximumLength(p, n_Length, b_Keep);
  }
  // Room for n_Length characters, the text kept, in a private block; null when refused.
  static T* spt_Reserve(S* p, uint32_t n_Length) {
    if (n_Length > kn_MaxLength) return nullptr;
    sv_SetMinMaximumLength(p, n_Length, 1);
    if (!p->co_Buffer.qn_Data || sn_MaximumLength(p) < n_Length) return nullptr;
    return spt_Writable(p);
  }
  static void sv_Empty(S* p, uint32_t n_MaximumLength) {
    if (n_MaximumLength > kn_MaxLength) return;
    p->co_Buffer.v_SetSize((n_MaximumLength + 1) * kn_Unit, 0);
    if (sn_MaximumLength(p) < n_MaximumLength) return;
    if (T* pt = spt_Writable(p)) sv_End(p, pt, 0);
  }
  // An empty text with a block: the current block when there is one.
  static void sv_EmptyWithBlock(S* p) {
    if (!p->co_Buffer.qn_Data) p->co_Buffer.v_SetSize(kn_Unit, 0);
    if (T* pt = spt_Writable(p)) sv_End(p, pt, 0);
  }

  static T st_GetAt(const S* p, uint32_t n_Pos) { return n_Pos <= sn_Length(p) ? spct_Text(p)[n_Pos] : 0; }
  static void sv_SetAt(S* p, T t, uint32_t n_Pos, bool b_Cut) {
    const uint32_t n_Length = sn_Length(p);
    if (n_Pos > n_Length || (n_Pos == n_Length && !b_Cut) || p->co_Buffer.n_GetUsedSize() == 0) return;
    T* pt = spt_Writable(p);
    if (!pt) return;
    pt[n_Pos] = t;
    if (b_Cut) p->co_Buffer.v_SetUsedSize((n_Pos + 1) * kn_Unit);
  }

  // Fills count characters from pos; the run raises the length when it ends past the text.
  // b_EndAlways writes the terminator after the run also when it ends inside the text.
  static void sv_Fill(S* p, T t, uint32_t n_Count, uint32_t n_Pos, bool b_EndAlways) {
    const uint32_t n_Length = sn_Length(p);
    if (n_Count == kn_All) n_Count = n_Length;
    if (n_Pos > n_Length || n_Count > kn_MaxLength - n_Pos) return;
    const uint32_t n_End = n_Pos + n_Count;
    if (n_End == 0 && !p->co_Buffer.qn_Data) return;
    T* pt = spt_Reserve(p, n_End);
    if (!pt) return;
    for (uint32_t n = n_Pos; n < n_End; ++n) pt[n] = t;
    if (n_End > n_Length)
      sv_End(p, pt, n_End);
    else if (b_EndAlways)
      pt[n_End] = 0;
  }

  static void sv_ChangeCase(S* p, bool b_Upper) {
    if (sn_Length(p) == 0) return;
    T* pt = spt_Writable(p);
    if (!pt) return;
    const T t_From = b_Upper ? T('a') : T('A');
    const uint32_t n_Length = sn_Length(p);
    for (uint32_t n = 0; n < n_Length && pt[n]; ++n)
      if (pt[n] >= t_From && pt[n] <= t_From + 25) pt[n] = b_Upper ? T(pt[n] - 32) : T(pt[n] + 32);
  }

  static void sv_Delete(S* p, uint32_t n_Count, uint32_t n_Pos) {
    if (n_Count == 0) return;
    const uint32_t n_Length = sn_Length(p);
    if (n_Pos > n_Length) return;
    if (n_Count > n_Length - n_Pos) n_Count = n_Length - n_Pos;  // kn_All among them
    if (n_Count) p->co_Buffer.v_Delete(n_Count * kn_Unit, n_Pos * kn_Unit);
  }

  // The text is searched up to its first zero; the end of the length counts as one.
  static uint32_t sn_Find(const S* p, T t, uint32_t n_Pos) {
    const uint32_t n_Length = sn_Length(p);
    if (n_Pos > n_Length) return kn_NotFound;
    const T* pct = spct_Text(p) + n_Pos;
    const T* pct_At = spct_FindUnit(pct, n_Length - n_Pos, t);
    if (pct_At == pct + (n_Length - n_Pos)) return t == 0 ? n_Length : kn_NotFound;
    return *pct_At == t ? n_Pos + static_cast<uint32_t>(pct_At - pct) : kn_NotFound;
  }
  // Wide text search. Its scan loop is short and runs long: the function starts on a cache
  // line, so that where other code puts it does not split the loop across two.
  [[gnu::aligned(64)]] static uint32_t sn_Find(const S* p, const T* pct_What, uint32_t n_Pos) {
    const uint32_t n_Length = sn_Length(p);
    if (n_Pos > n_Length) return kn_NotFound;
    const T* pct = spct_Text(p) + n_Pos;
    // Wide: one scan for the first unit of the search text or a zero, over the places where a
    // match could start; each hit of a block is taken in turn, tested on its second unit in
    // line and compared in place. The search text holds no zero, so a zero inside a candidate
    // fails the compare, and one before it ends the search.
    const size_t n_What = std::char_traits<T>::length(pct_What);
    if (n_What == 0) return n_Pos;
    const uint32_t n_Rest = n_Length - n_Pos;
    if (n_What > n_Rest) return kn_NotFound;
    const T t_First = pct_What[0];
    auto b_Match = [&](const T* pct_At) {
      return n_What == 1 || (pct_At[1] == pct_What[1] && memcmp(pct_At + 2, pct_What + 2, (n_What - 2) * kn_Unit) == 0);
    };
    // A candidate past the last place, or a zero before it, ends the search.
    const size_t n_Places = n_Rest - n_What + 1;
    const size_t n_At = kernels::ScanUnitOrZero(pct, n_Places, n_Rest, t_First,
                                                [&](size_t i) { return pct[i] == 0 || b_Match(pct + i); });
    return n_At < n_Places && pct[n_At] != 0 ? n_Pos + static_cast<uint32_t>(n_At) : kn_NotFound;
  }

  // Narrow text search. The search text is the n_What bytes at pcc_What up to the first zero
  // among them; the byte after them must be readable (a terminator's place). The text is
  // searched up to its first zero, and a match never holds one. The usual case, a short
  // search text in a short text, is done in one pass (n_FindShortText); the rest out of line.
  [[gnu::always_inline]] static inline uint32_t sn_FindText(const S* p, const char* pcc_What, uint32_t n_What,
                                                            uint32_t n_Pos) {
    static_assert(sizeof(T) == 1);
    const uint32_t n_Length = sn_Length(p);
    if (n_Pos > n_Length) return kn_NotFound;
    if (n_What > kn_ShortText || n_Length - n_Pos > kn_ShortRun) return sn_FindTextLong(p, pcc_What, n_What, n_Pos);
    return n_FindShortText(spct_Text(p), n_Pos, n_Length, pcc_What, n_What);
  }
  // The rest: a long text or search text, pos within the length. Both terminated: the C
  // library's search may serve, whose time stays linear. A long text goes to it at once;
  // over many candidates its own scans beat one scan call a candidate. Otherwise each
  // candidate is compared in line, until candidates that fail late add up.
  [[gnu::noinline]] static uint32_t sn_FindTextLong(const S* p, const char* pcc_What, uint32_t n_What, uint32_t n_Pos) {
    const size_t m = sn_ZeroLength(pcc_What, n_What);
    if (m == 0) return n_Pos;
    const uint32_t n_Rest = sn_Length(p) - n_Pos;
    if (m > n_Rest) return kn_NotFound;
    const char* const pct = spct_Text(p) + n_Pos;
    const char* const pcc_End = pct + n_Rest;
    const bool b_Terminated = *pcc_End == 0 && pcc_What[m] == 0;
    if (n_Rest > kn_InLineSearch && b_Terminated) {
      const char* pcc_At = strstr(pct, pcc_What);
      return pcc_At ? n_Pos + static_cast<uint32_t>(pcc_At - pct) : kn_NotFound;
    }
    size_t n_Budget = 256 + size_t(n_Rest);
    for (const char* pcc = pct;; ++pcc) {
      pcc = spct_FindUnit(pcc, size_t(pcc_End - pcc), pcc_What[0]);
      if (pcc == pcc_End || *pcc == 0) return kn_NotFound;
      if (size_t(pcc_End - pcc) < m) return kn_NotFound;  // the rest of the text is shorter than the search text
      size_t n = 1;
      while (n < m && pcc[n] == pcc_What[n]) ++n;
      if (n == m) return n_Pos + static_cast<uint32_t>(pcc - pct);
      if (n_Budget < n && b_Terminated) {
        const char* pcc_At = strstr(pcc + 1, pcc_What);
        return pcc_At ? n_Pos + static_cast<uint32_t>(pcc_At - pct) : kn_NotFound;
      }
      n_Budget -= n < n_Budget ? n : n_Budget;
    }
  }

  static void sv_UpdateLength(S* p) {
    if (p->co_Buffer.n_GetUsedSize() == 0) {
      sv_EmptyWithBlock(p);
      return;
    }
    T* pt = spt_Writable(p);
    if (!pt) return;
    const uint32_t n_Used = p->co_Buffer.n_GetUsedSize() / kn_Unit;
    uint32_t n_Length = sn_ZeroLength(pt, n_Used);
    // A text without any zero keeps all it has, if the block has room for the terminator.
    if (n_Length == n_Used && n_Length > sn_MaximumLength(p) && !(pt = spt_Reserve(p, n_Length))) return;
    sv_End(p, pt, n_Length);
  }

  // '*' matches any run, '?' any one character, anything else itself; an empty pattern
  // matches every text. Backtracks to the last '*' only, which finds a match whenever one
  // exists.
  static int sb_Match(const T* pct, const T* pct_Pattern) {
    if (!*pct_Pattern) return 1;
    const T* pct_Star = nullptr;
    const T* pct_Mark = nullptr;
    while (*pct) {
      if (*pct_Pattern == T('*')) {
        pct_Star = ++pct_Pattern;
        pct_Mark = pct;
        if (!*pct_Pattern) return 1;
      } else if (*pct_Pattern && (*pct_Pattern == T('?') || *pct_Pattern == *pct)) {
        ++pct_Pattern;
        ++pct;
      } else if (pct_Star) {
        pct_Pattern = pct_Star;
        pct = ++pct_Mark;
      } else {
        return 0;
      }
    }
    while (*pct_Pattern == T('*')) ++pct_Pattern;
    return *pct_Pattern == 0;
  }

  static void sv_Trim(S* p, const T* pct_Set) {
    const T* pct = spct_Text(p);
    uint32_t n_Length = sn_Length(p);
    uint32_t n_Lead = 0;
    while (n_Lead < n_Length && sb_InSet(pct_Set, pct[n_Lead])) ++n_Lead;
    p->vv_Delete(n_Lead, 0);
    n_Length = sn_Length(p);
    if (n_Length == 0) return;
    pct = spct_Text(p);
    uint32_t n = n_Length - 1;
    while (n > 0 && sb_InSet(pct_Set, pct[n])) --n;
    if (n < n_Length - 1) p->vv_Delete(kn_All, n + 1);
  }
  static void sv_TrimLeft(S* p) {
    const T* pct = spct_Text(p);
    const uint32_t n_Length = sn_Length(p);
    uint32_t n = 0;
    while (n < n_Length && S::sb_IsSpace(pct[n])) ++n;
    if (n) p->vv_Delete(n, 0);
  }

  // The text from pos against pct_Other: with kn_All the sign of the first difference, with a
  // count the difference of the characters where at most count of them stopped.
  static int sn_Compare(const S* p, const T* pct_Other, uint32_t n_Count, uint32_t n_Pos) {
    if (n_Count == 0) return 0;
    const uint32_t n_Length = sn_Length(p);
    const T* pct = n_Pos <= n_Length ? spct_Text(p) + n_Pos : S::spct_Empty();
    if (!pct_Other) pct_Other = S::spct_Empty();
    for (uint32_t n = 0; n_Count == kn_All || n < n_Count; ++n) {
      const t_Unsigned a = t_Unsigned(pct[n]);
      const t_Unsigned b = t_Unsigned(pct_Other[n]);
      if (a != b) return n_Count == kn_All ? (a < b ? -1 : 1) : int(a) - int(b);
      if (a == 0) break;
    }
    return 0;
  }

  // Each character found in pct_From at index i becomes pct_To[i] when i < n_To, and is
  // removed otherwise; the walk ends at the first zero, whatever stands after it moves along.
  static void sv_Translate(S* p, const T* pct_From, const T* pct_To, uint32_t n_To) {
    const uint32_t n_Length = sn_Length(p);
    if (n_Length == 0) return;
    T* pt = spt_Writable(p);
    if (!pt) return;
    uint32_t n_Read = 0, n_Write = 0;
    for (; n_Read < n_Length && pt[n_Read]; ++n_Read) {
      const T t = pt[n_Read];
      const T* pct_At = nullptr;
      for (const T* pct = pct_From; *pct; ++pct)
        if (*pct == t) {
          pct_At = pct;
          break;
        }
      if (!pct_At) {
        pt[n_Write++] = t;
      } else if (uint32_t(pct_At - pct_From) < n_To) {
        pt[n_Write++] = pct_To[pct_At - pct_From];
      }
    }
    if (n_Write == n_Read) return;
    memmove(pt + n_Write, pt + n_Read, (n_Length + 1 - n_Read) * kn_Unit);
    p->co_Buffer.v_SetUsedSize((n_Length + 1 - (n_Read - n_Write)) * kn_Unit);
  }

  static void sv_SetLength(S* p, uint32_t n_Length) {
    if (n_Length == 0) p->co_Buffer.v_SetSize(kn_Unit, 0);
    if (T* pt = spt_Reserve(p, n_Length)) sv_End(p, pt, n_Length);
  }

  // Assignment of text of the string's own width: exactly count characters, zeros included.
  static void sv_SetText(S* p, const T* pct, uint32_t n_Count) {
    if (!pct) {
      p->co_Buffer.v_SetSize(0, 0);
      return;
    }
    if (n_Count == kn_All) n_Count = sn_ZeroLength(pct);
    if (n_Count == 0) {
      p->co_Buffer.v_SetSize(0, 0);
      return;
    }
    if (!p->co_Buffer.qn_Data) {
      // No block yet: the block the steps below end with, made at once.
      if (n_Count > kn_MaxLength) return;
      p->co_Buffer.v_SetSize((n_Count + 1) * kn_Unit, 0);
      T* pt = reinterpret_cast<T*>(p->co_Buffer.qn_Data);
      if (!pt) return;
      memcpy(pt, pct, n_Count * kn_Unit);
      pt[n_Count] = 0;
      p->co_Buffer.pso_Peek()->n_UsedSize = (n_Count + 1) * kn_Unit;
      return;
    }
    CT_Buffer co_Hold;  // keeps a source inside our own block where it is
    if (sb_Inside(p, pct)) co_Hold.v_Set(&p->co_Buffer);
    T* pt = spt_Reserve(p, n_Count);
    if (!pt) return;
    memmove(pt, pct, n_Count * kn_Unit);
    sv_End(p, pt, n_Count);
    sv_SetMaximumLength(p, n_Count, 1);
  }

  // The first pos characters followed by count characters of the string's own width.
  static void sv_SetFrom(S* p, const T* pct, uint32_t n_Count, uint32_t n_Pos) {
    if (!pct && n_Count) return;
    if (n_Count == kn_All) n_Count = sn_ZeroLength(pct);
    if (n_Pos > sn_Length(p) || n_Count > kn_MaxLength - n_Pos) return;
    if (n_Count == 0 && n_Pos == 0) {
      sv_EmptyWithBlock(p);
      return;
    }
    CT_Buffer co_Hold;
    if (sb_Inside(p, pct)) co_Hold.v_Set(&p->co_Buffer);
    T* pt = spt_Reserve(p, n_Pos + n_Count);
    if (!pt) return;
    if (n_Count) memmove(pt + n_Pos, pct, n_Count * kn_Unit);
    sv_End(p, pt, n_Pos + n_Count);
  }

  // An empty string gets an empty text with room for count characters before an insertion;
  // b_Always replaces any block it has, else only a missing or smaller one.
  static bool sb_PrepareInsert(S* p, uint32_t n_Count, bool b_Always) {
    CT_Buffer& co = p->co_Buffer;
    if (const st_BufferData* pso = co.pso_Peek(); pso && pso->n_UsedSize != 0) return true;
    if (n_Count > kn_MaxLength) return false;
    if (b_Always || !co.qcv_Get() || co.n_GetMaximumSize() < (n_Count + 1) * kn_Unit)
      co.v_SetSize((n_Count + 1) * kn_Unit, 0);
    T* pt = spt_Writable(p);
    if (!pt) return false;
    sv_End(p, pt, 0);
    return true;
  }
  // Insertion of text of the string's own width (b_Always as for sb_PrepareInsert), once the
  // one-character append in line (CT_String::b_AppendInPlace) has declined. A text from
  // outside the block going into a private block with room is done here: every other case
  // takes the whole way (sv_InsertText) with nothing changed yet. Both ways out of line are
  // tail calls.
  [[gnu::always_inline]] static inline void sv_InsertAny(S* p, const T* pct, uint32_t n_Count, uint32_t n_Pos,
                                                         bool b_Always) {
    st_BufferData* pso = p->co_Buffer.pso_Peek();
    if (!pso || !pct) return sv_InsertText(p, pct, n_Count, n_Pos, b_Always);
    const uint32_t n_Used = pso->n_UsedSize;
    uint8_t* qn = p->co_Buffer.qn_Data;
    const auto* qcn = reinterpret_cast<const uint8_t*>(pct);
    const uint32_t n_Length = n_Used / kn_Unit ? n_Used / kn_Unit - 1 : 0;
    // Count 0 and kn_All fail the count test; an empty text (used size 0) is given its first
    // block and terminator by sb_PrepareInsert.
    if (n_Used == 0 || n_Count - 1 >= kn_MaxLength - n_Length || n_Pos > n_Length)
      return sv_InsertText(p, pct, n_Count, n_Pos, b_Always);
    const uint32_t n_Bytes = n_Count * kn_Unit;
    if (uint64_t(n_Used) + n_Bytes > pso->n_MaximumSize || (qcn >= qn && qcn < qn + pso->n_MaximumSize) ||
        __atomic_load_n(&pso->n_UseCount, __ATOMIC_ACQUIRE) != 1)
      return sv_InsertText(p, pct, n_Count, n_Pos, b_Always);
    const uint32_t n_At = n_Pos * kn_Unit;
    const uint32_t n_Tail = n_Used - n_At;
    pso->n_UsedSize = n_Used + n_Bytes;
    sv_MoveIn(qn + n_At, n_Tail, qcn, n_Bytes);
  }
  // Makes room for n_Bytes at qn, moving the n_Tail bytes there up, and copies the text in.
  [[gnu::noinline]] static void sv_MoveIn(uint8_t* qn, uint32_t n_Tail, const uint8_t* qcn, uint32_t n_Bytes) {
    if (n_Tail + n_Bytes <= 16) {
      // A few bytes each way: no library call for that.
      for (uint32_t n = n_Tail; n-- > 0;) qn[n_Bytes + n] = qn[n];
      for (uint32_t n = 0; n < n_Bytes; ++n) qn[n] = qcn[n];
    } else {
      memmove(qn + n_Bytes, qn, n_Tail);
      memcpy(qn, qcn, n_Bytes);
    }
  }
  [[gnu::noinline]] static void sv_InsertText(S* p, const T* pct, uint32_t n_Count, uint32_t n_Pos, bool b_Always) {
    if (!pct && n_Count) return;
    if (n_Count == kn_All) n_Count = sn_ZeroLength(pct);
    if (!sb_PrepareInsert(p, n_Count, b_Always)) return;
    sv_Insert(p, pct, n_Count, n_Pos);
  }
  static void sv_Insert(S* p, const T* pct, uint32_t n_Count, uint32_t n_Pos) {
    const uint32_t n_Length = sn_Length(p);
    if (n_Count == 0 || n_Pos > n_Length || n_Count > kn_MaxLength - n_Length) return;
    // A private block with room takes the text in place, as CT_Buffer::v_Insert does; the
    // rest, growth and copies, is left to it.
    st_BufferData* pso = p->co_Buffer.pso_Peek();
    const uint32_t n_Bytes = n_Count * kn_Unit;
    if (pso && !sb_Inside(p, pct) && __atomic_load_n(&pso->n_UseCount, __ATOMIC_ACQUIRE) == 1 &&
        uint64_t(pso->n_UsedSize) + n_Bytes <= pso->n_MaximumSize) {
      const uint32_t n_At = n_Pos * kn_Unit;
      const uint32_t n_Tail = pso->n_UsedSize - n_At;
      pso->n_UsedSize += n_Bytes;
      sv_MoveIn(p->co_Buffer.qn_Data + n_At, n_Tail, reinterpret_cast<const uint8_t*>(pct), n_Bytes);
      return;
    }
    sv_InsertGrowing(p, pct, n_Count, n_Pos);
  }
  // The rest of an insertion: a block to grow, copy or make, or a text from inside it.
  [[gnu::noinline]] static void sv_InsertGrowing(S* p, const T* pct, uint32_t n_Count, uint32_t n_Pos) {
    CT_Buffer co_Hold;
    if (sb_Inside(p, pct)) co_Hold.v_Set(&p->co_Buffer);
    p->co_Buffer.v_Insert(pct, n_Count * kn_Unit, n_Pos * kn_Unit);
  }
};
