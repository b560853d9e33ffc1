/*
 * Declares a string whose bytes sit in the buffer inherited from CT_String, with the code page as
 * the only data each object adds. Code that holds just a CT_String works through the virtual
 * methods, while code that knows the class can use the plain byte accessors. Reading the length
 * and appending are in line, and an insert that cannot be done as an append in place goes on to
 * v_InsertText. The static type record and prototype identify the class at run time.
 */
#pragma once

#include "String.h"

// Narrow text: bytes and a zero terminator (length n uses n + 1 bytes), tagged with the
// Windows code page used whenever the text is converted to or from UTF-16 (0 = the system
// ANSI code page). Operations are byte-wise; growth counts bytes. White space is the bytes 9
// to 13 and 32; case change touches A-Z and a-z only.
class FOUNDATION_EXPORT CT_CString : public CT_String {
 public:
  using t_Char = char;

  // Explicit, so that a number is never silently turned into an empty string carrying that code
  // page.
  explicit CT_CString(uint32_t n_CodePage = 0);
  // So that a literal code page such as 0 is not taken for a null pointer.
  FOUNDATION_LOCAL explicit CT_CString(int n_CodePage) : CT_CString(uint32_t(n_CodePage)) {}
  // The bytes are taken to be in n_CodePage already and are only tagged with it; the wide form
  // below converts to that page instead.
  CT_CString(const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage);
  CT_CString(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_CodePage);
  explicit CT_CString(const CT_Buffer* pcco_Buffer, uint32_t n_CodePage = 0);
  explicit CT_CString(const CT_String* pcco_Text, uint32_t n_CodePage = 0);
  explicit CT_CString(const CT_CString* pcco_Text);
  FOUNDATION_LOCAL explicit CT_CString(const CT_Type* pcco_Type);
  FOUNDATION_LOCAL CT_CString(const CT_CString& co_Other);
  FOUNDATION_LOCAL ~CT_CString() override;
  CT_CString& operator=(const CT_CString& co_Other);

  FOUNDATION_LOCAL static const CT_Type* spcco_GetType();

  FOUNDATION_LOCAL const CT_Type* vpcco_GetType() const override;
  FOUNDATION_LOCAL void* vpv_Cast(const CT_Type* pcco_Type) const override;
  FOUNDATION_LOCAL const void* vpcv_Find(const CT_Type* pcco_Type) const override;
  // Returns the narrower type, so a caller holding a CT_CString needs no cast.
  FOUNDATION_LOCAL CT_CString* vpco_Clone() const override;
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
  FOUNDATION_EXPORT uint32_t vn_GetLength() const override { return n_Units<char>(); }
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
  // n_Index and n_Count select a part of pcco_Text, while n_Pos is a place in this string;
  // vv_Insert below reads its arguments the same way.
  FOUNDATION_LOCAL void vv_SetFrom(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count,
                                   uint32_t n_Pos) override;
  FOUNDATION_LOCAL void vv_SetFrom(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos) override;
  FOUNDATION_LOCAL void vv_SetFrom(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos,
                                   uint32_t n_CodePage) override;
  FOUNDATION_LOCAL void vv_Insert(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count,
                                  uint32_t n_Pos) override;
  FOUNDATION_LOCAL void vv_Insert(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos) override;
  FOUNDATION_LOCAL void vv_Insert(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos,
                                  uint32_t n_CodePage) override {
    // When b_AppendInPlace answers false it must have left the text alone, because v_InsertText
    // then does the whole insert again with the same arguments. n_CodePage plays no part: the
    // bytes are inserted unconverted.
    if (!b_AppendInPlace(qcc_Text, n_Count, n_Pos)) v_InsertText(qcc_Text, n_Count, n_Pos);
  }
  // A new virtual method, not an override, so it adds an entry to the virtual table after the
  // inherited ones; moving it among other new virtuals would shift that entry.
  FOUNDATION_LOCAL virtual void vv_FormatArgs(const CT_String* pcco_Format, va_list ao_Args);

  char c_GetAt(uint32_t n_Pos) const;
  // Storing 0 cuts the text at n_Pos.
  void v_SetAt(char c_Char, uint32_t n_Pos);
  uint32_t n_GetCodePage() const;
  void v_SetCodePage(uint32_t n_CodePage);
  // Do not keep the pointer across a call that changes the string, since setting or growing the
  // text can replace the block behind it.
  const char* qccz_Get() const;

  // A lone terminator, which lets spct_Empty return a valid text without any block.
  FOUNDATION_LOCAL static const char sac_Empty[1];
  FOUNDATION_LOCAL static CT_Type sco_Type;
  // Has to stay an object of exactly this class: the quick test for narrow text compares virtual
  // table pointers with it, and its construction completes sco_Type.
  FOUNDATION_LOCAL static CT_CString sco_Prototype;

  FOUNDATION_LOCAL static int sb_IsSpace(char c_Char);
  static const char* spct_Empty() { return sac_Empty; }

 private:
  FOUNDATION_LOCAL void v_InsertText(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos);

  // Says how to read the bytes in the buffer, so code that takes over another string's buffer must
  // take this along. Parameters of the same name hide it, hence the this-> in some methods.
  uint32_t n_CodePage;

  // Opens the private members to every instantiation of the rules, not just the one for this
  // class.
  template <class>
  friend class CT_StringRules;
};
