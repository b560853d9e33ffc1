#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "Buffer.h"
#include "Export.h"
#include "Platform.h"
#include "Type.h"

class CT_CString;
class CT_UString;
template <class>
class CT_StringRules;

// The base of the text classes: a virtual-table pointer and one CT_Buffer that holds the text
// and a zero terminator. Copies share the buffer; the first change gives the changed string a
// private copy, so strings that share a block may live on different threads while each string
// object stays on one. An empty string (no block, or used size 0) hands out a static empty
// text, never null. The concrete classes CT_CString (bytes tagged with a code page) and
// CT_UString (UTF-16 units) are told apart by the exact-type test vpv_Cast; this class's own
// operations do nothing and return zero. Counts, positions and code pages are unsigned 32-bit;
// a count of kn_All (all bits set) means "up to the zero". Positions are limits the caller
// keeps; a position past the text leaves the string unchanged.
//
// The order of the virtual operations is the binary contract of the class: never insert one.
class FOUNDATION_EXPORT CT_String {
 public:
  static constexpr uint32_t kn_All = 0xFFFFFFFFu;
  static constexpr uint32_t kn_NotFound = 0xFFFFFFFFu;
  // For v_Set (narrow text): the target's own code page (0 for a target without one).
  static constexpr uint32_t kn_OwnCodePage = 0xFFFFFFFEu;

  FOUNDATION_LOCAL static const CT_Type* spcco_GetType();

  FOUNDATION_LOCAL virtual const CT_Type* vpcco_GetType() const;
  FOUNDATION_LOCAL virtual void* vpv_Cast(const CT_Type* pcco_Type) const;
  FOUNDATION_LOCAL virtual const void* vpcv_Find(const CT_Type* pcco_Type) const;
  FOUNDATION_LOCAL virtual ~CT_String();
  FOUNDATION_LOCAL virtual CT_String* vpco_Clone() const;
  FOUNDATION_LOCAL virtual void vv_SetMaximumLength(uint32_t n_Length, int b_Keep);
  FOUNDATION_LOCAL virtual void vv_SetMinMaximumLength(uint32_t n_Length, int b_Keep);
  FOUNDATION_LOCAL virtual void vv_Fill(WCHAR u_Char, uint32_t n_Count, uint32_t n_Pos);
  FOUNDATION_LOCAL virtual void vv_Fill(char c_Char, uint32_t n_Count, uint32_t n_Pos);
  FOUNDATION_LOCAL virtual char vc_GetAt(uint32_t n_Pos) const;
  FOUNDATION_LOCAL virtual WCHAR vu_GetAt(uint32_t n_Pos) const;
  FOUNDATION_LOCAL virtual void vv_SetAt(WCHAR u_Char, uint32_t n_Pos);
  FOUNDATION_LOCAL virtual void vv_SetAt(char c_Char, uint32_t n_Pos);
  FOUNDATION_LOCAL virtual void vv_MakeLower();
  FOUNDATION_LOCAL virtual void vv_MakeUpper();
  FOUNDATION_LOCAL virtual void vv_Delete(uint32_t n_Count, uint32_t n_Pos);
  FOUNDATION_LOCAL virtual uint32_t vn_Find(WCHAR u_Char, uint32_t n_Pos) const;
  FOUNDATION_LOCAL virtual uint32_t vn_Find(char c_Char, uint32_t n_Pos) const;
  FOUNDATION_LOCAL virtual uint32_t vn_Find(const CT_String* pcco_Text, uint32_t n_Pos) const;
  FOUNDATION_LOCAL virtual void vv_UpdateLength();
  FOUNDATION_LOCAL virtual int vb_Match(const CT_String* pcco_Pattern) const;
  FOUNDATION_LOCAL virtual void vv_Trim(const CT_String* pcco_Set);
  FOUNDATION_LOCAL virtual void vv_TrimRight();
  FOUNDATION_LOCAL virtual void vv_TrimLeft();
  FOUNDATION_LOCAL virtual int vn_Compare(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count,
                                          uint32_t n_Pos) const;
  FOUNDATION_LOCAL virtual int vn_Compare(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos) const;
  FOUNDATION_LOCAL virtual int vn_Compare(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos) const;
  FOUNDATION_LOCAL virtual void vv_Translate(const CT_String* pcco_From, const CT_String* pcco_To);
  FOUNDATION_LOCAL virtual void vv_SetLength(uint32_t n_Length);
  FOUNDATION_LOCAL virtual uint32_t vn_GetLength() const;
  FOUNDATION_LOCAL virtual uint32_t vn_GetMaximumLength() const;
  FOUNDATION_LOCAL virtual void vv_SetGrowth(uint32_t n_Growth);
  FOUNDATION_LOCAL virtual uint32_t vn_GetGrowth() const;
  FOUNDATION_LOCAL virtual void vv_FormatV(const CT_String* pcco_Format, va_list ao_Args);
  FOUNDATION_LOCAL virtual void vv_Format(const CT_String* pcco_Format, ...);
  FOUNDATION_LOCAL virtual void vv_Set(const CT_Buffer* pcco_Buffer);
  FOUNDATION_LOCAL virtual void vv_Set(const WCHAR* qcu_Text, uint32_t n_Count);
  FOUNDATION_LOCAL virtual void vv_Set(const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage);
  FOUNDATION_LOCAL virtual void vv_Set(const CT_String* pcco_Text);
  FOUNDATION_LOCAL virtual void vv_Empty(uint32_t n_MaximumLength);
  FOUNDATION_LOCAL virtual void vv_Null();
  FOUNDATION_LOCAL virtual void vv_SetFrom(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count,
                                           uint32_t n_Pos);
  FOUNDATION_LOCAL virtual void vv_SetFrom(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos);
  FOUNDATION_LOCAL virtual void vv_SetFrom(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos, uint32_t n_CodePage);
  FOUNDATION_LOCAL virtual void vv_Insert(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count,
                                          uint32_t n_Pos);
  FOUNDATION_LOCAL virtual void vv_Insert(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos);
  FOUNDATION_LOCAL virtual void vv_Insert(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos, uint32_t n_CodePage);

  CT_String& operator=(const CT_String& co_Other);

  void v_Set(const CT_String* pcco_Text);
  void v_Set(const WCHAR* qcu_Text, uint32_t n_Count);
  void v_Set(const CT_Buffer* pcco_Buffer);
  // kn_OwnCodePage keeps a CT_CString target's code page; any other target converts with 0.
  FOUNDATION_LOCAL void v_Set(const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage);

  void v_CopyWeWrite();
  const CT_Buffer* pcco_GetBuffer() const;

  FOUNDATION_LOCAL static CT_Type sco_Type;
  FOUNDATION_LOCAL static CT_String sco_Prototype;

 protected:
  CT_String();
  explicit CT_String(const CT_Buffer* pcco_Buffer);
  // Builds the static prototype and takes part in registering the class records.
  FOUNDATION_LOCAL explicit CT_String(const CT_Type* pcco_Type);
  FOUNDATION_LOCAL CT_String(const CT_String& co_Other);

  // The formatting that both concrete classes share: a CT_CString format goes through the C
  // library's formatted output, a CT_UString format through our wide one, each into a work
  // area of kn_FormatArea characters; anything else leaves the target unchanged.
  static constexpr uint32_t kn_FormatArea = 2048;
  FOUNDATION_LOCAL static void sv_Format(CT_String* pco_Target, const CT_String* pcco_Format, va_list ao_Args);

  // Steps every destructor level runs: a prototype announces its record's teardown, then
  // every level reports the object.
  FOUNDATION_LOCAL void v_Teardown(const CT_String* pcco_Prototype, const CT_Type* pcco_Type);

  // The length in characters of T, read in line.
  template <class T>
  uint32_t n_Units() const {
    const st_BufferData* pso = co_Buffer.pso_Peek();
    const uint32_t n = pso ? pso->n_UsedSize / uint32_t(sizeof(T)) : 0;
    return n ? n - 1 : 0;
  }
  // The busiest change, one character onto the end of a private block with room for it, done
  // in line: the terminator steps up one. False, with nothing changed, for anything else (no
  // block, another count or position, a full or shared block, a text from inside the block,
  // a block whose last unit is not a zero), which takes the whole way. The zero is tested,
  // not copied, so that one append's store does not wait for the last one's.
  template <class T>
  [[gnu::always_inline]] inline bool b_AppendInPlace(const T* pct, uint32_t n_Count, uint32_t n_Pos) {
    constexpr uint32_t kn_Unit = sizeof(T);
    st_BufferData* pso = co_Buffer.pso_Peek();
    if (!pso || !pct || n_Count != 1) return false;
    const uint32_t n_Used = pso->n_UsedSize;
    T* pt = reinterpret_cast<T*>(co_Buffer.qn_Data);
    if ((uint64_t(n_Pos) + 1) * kn_Unit != n_Used || n_Pos >= 0x7FFFFF00u / kn_Unit ||
        n_Used + kn_Unit > pso->n_MaximumSize || uintptr_t(pct) - uintptr_t(pt) < pso->n_MaximumSize ||
        pt[n_Pos] != 0 || __atomic_load_n(&pso->n_UseCount, __ATOMIC_ACQUIRE) != 1)
      return false;
    pt[n_Pos] = *pct;
    pt[n_Pos + 1] = 0;
    pso->n_UsedSize = n_Used + kn_Unit;
    return true;
  }

  CT_Buffer co_Buffer;

  template <class>
  friend class CT_StringRules;
};
