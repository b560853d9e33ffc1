#pragma once

#include "String.h"

// Wide text: UTF-16 units and a zero terminator (length n uses 2n + 2 bytes); a surrogate
// pair counts as two characters. Narrow input is converted with code page 0 unless it comes
// from a CT_CString (its own code page) or the operation takes one. Growth counts units (the
// buffer's growth halved). White space is the units 9 to 13 and 32 and every unit from 256 up
// that the platform's character-type query marks as space; case change touches A-Z, a-z.
class FOUNDATION_EXPORT CT_UString : public CT_String {
 public:
  using t_Char = WCHAR;

  CT_UString();
  explicit CT_UString(uint32_t n_MaximumLength);
  // So that a literal length such as 0 is not taken for a null pointer.
  FOUNDATION_LOCAL explicit CT_UString(int n_MaximumLength) : CT_UString(uint32_t(n_MaximumLength)) {}
  CT_UString(const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage);
  CT_UString(const WCHAR* qcu_Text, uint32_t n_Count);
  explicit CT_UString(const CT_Buffer* pcco_Buffer);
  explicit CT_UString(const CT_String* pcco_Text);
  explicit CT_UString(const CT_CString* pcco_Text);
  explicit CT_UString(const CT_UString* pcco_Text);
  FOUNDATION_LOCAL explicit CT_UString(const CT_Type* pcco_Type);
  FOUNDATION_LOCAL CT_UString(const CT_UString& co_Other);
  FOUNDATION_LOCAL ~CT_UString() override;
  CT_UString& operator=(const CT_UString& co_Other);

  FOUNDATION_LOCAL static const CT_Type* spcco_GetType();

  FOUNDATION_LOCAL const CT_Type* vpcco_GetType() const override;
  FOUNDATION_LOCAL void* vpv_Cast(const CT_Type* pcco_Type) const override;
  FOUNDATION_LOCAL const void* vpcv_Find(const CT_Type* pcco_Type) const override;
  FOUNDATION_LOCAL CT_UString* vpco_Clone() const override;
  FOUNDATION_LOCAL void vv_SetMaximumLength(uint32_t n_Length, int b_Keep) override;
  FOUNDATION_LOCAL void vv_SetMinMaximumLength(uint32_t n_Length, int b_Keep) override;
  FOUNDATION_LOCAL void vv_Fill(WCHAR u_Char, uint32_t n_Count, uint32_t n_Pos) override;
  FOUNDATION_LOCAL void vv_Fill(char c_Char, uint32_t n_Count, uint32_t n_Pos) override;
  FOUNDATION_LOCAL char vc_GetAt(uint32_t n_Pos) const override;
  FOUNDATION_LOCAL WCHAR vu_GetAt(uint32_t n_Pos) const override;
  FOUNDATION_LOCAL void vv_SetAt(WCHAR u_Char, uint32_t n_Pos) override;
  FOUNDATION_LOCAL void vv_SetAt(char c_Char, uint32_t n_Pos) override;
  FOUNDATION_LOCAL void vv_MakeLower() override;
  FOUNDATION_LOCAL void vv_MakeUpper() override;
  FOUNDATION_LOCAL void vv_Delete(uint32_t n_Count, uint32_t n_Pos) override;
  FOUNDATION_LOCAL uint32_t vn_Find(WCHAR u_Char, uint32_t n_Pos) const override;
  FOUNDATION_LOCAL uint32_t vn_Find(char c_Char, uint32_t n_Pos) const override;
  FOUNDATION_LOCAL uint32_t vn_Find(const CT_String* pcco_Text, uint32_t n_Pos) const override;
  FOUNDATION_LOCAL void vv_UpdateLength() override;
  FOUNDATION_LOCAL int vb_Match(const CT_String* pcco_Pattern) const override;
  FOUNDATION_LOCAL void vv_Trim(const CT_String* pcco_Set) override;
  FOUNDATION_LOCAL void vv_TrimRight() override;
  FOUNDATION_LOCAL void vv_TrimLeft() override;
  FOUNDATION_LOCAL int vn_Compare(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count,
                                  uint32_t n_Pos) const override;
  FOUNDATION_LOCAL int vn_Compare(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos) const override;
  FOUNDATION_LOCAL int vn_Compare(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos) const override;
  FOUNDATION_LOCAL void vv_Translate(const CT_String* pcco_From, const CT_String* pcco_To) override;
  FOUNDATION_LOCAL void vv_SetLength(uint32_t n_Length) override;
  // In line, as the one-character append, so that appending at the length makes no call;
  // still exported for the callers that reach it through the virtual table.
  FOUNDATION_EXPORT uint32_t vn_GetLength() const override { return n_Units<WCHAR>(); }
  uint32_t vn_GetMaximumLength() const override;
  void vv_SetGrowth(uint32_t n_Growth) override;
  uint32_t vn_GetGrowth() const override;
  FOUNDATION_LOCAL void vv_FormatV(const CT_String* pcco_Format, va_list ao_Args) override;
  FOUNDATION_LOCAL void vv_Format(const CT_String* pcco_Format, ...) override;
  FOUNDATION_LOCAL void vv_Set(const CT_Buffer* pcco_Buffer) override;
  FOUNDATION_LOCAL void vv_Set(const WCHAR* qcu_Text, uint32_t n_Count) override;
  FOUNDATION_LOCAL void vv_Set(const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage) override;
  FOUNDATION_LOCAL void vv_Set(const CT_String* pcco_Text) override;
  FOUNDATION_LOCAL void vv_Empty(uint32_t n_MaximumLength) override;
  FOUNDATION_LOCAL void vv_Null() override;
  FOUNDATION_LOCAL void vv_SetFrom(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count,
                                   uint32_t n_Pos) override;
  FOUNDATION_LOCAL void vv_SetFrom(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos) override;
  FOUNDATION_LOCAL void vv_SetFrom(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos,
                                   uint32_t n_CodePage) override;
  FOUNDATION_LOCAL void vv_Insert(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count,
                                  uint32_t n_Pos) override;
  FOUNDATION_LOCAL void vv_Insert(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos) override {
    if (!b_AppendInPlace(qcu_Text, n_Count, n_Pos)) v_InsertText(qcu_Text, n_Count, n_Pos);
  }
  FOUNDATION_LOCAL void vv_Insert(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos, uint32_t n_CodePage) override;
  FOUNDATION_LOCAL virtual void vv_FormatArgs(const CT_String* pcco_Format, va_list ao_Args);

  WCHAR u_GetAt(uint32_t n_Pos) const;
  // Storing 0 cuts the text at n_Pos.
  void v_SetAt(WCHAR u_Char, uint32_t n_Pos);
  const WCHAR* qcuz_Get() const;

  static const WCHAR sau_Empty[1];
  FOUNDATION_LOCAL static CT_Type sco_Type;
  FOUNDATION_LOCAL static CT_UString sco_Prototype;

  FOUNDATION_LOCAL static int sb_IsSpace(WCHAR u_Char);
  static const WCHAR* spct_Empty() { return sau_Empty; }

 private:
  FOUNDATION_LOCAL void v_InsertText(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos);

  template <class>
  friend class CT_StringRules;
};
