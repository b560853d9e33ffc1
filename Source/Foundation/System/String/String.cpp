/*
 * Supplies the base layer of the text classes: construction and destruction of a string object,
 * neutral answers for the virtual operations, and the steps the concrete classes share. Text
 * enters through the non-virtual v_Set or operator=, which pass it to the virtual vv_Set, so the
 * object's own class decides how it is stored. sv_Format builds its result in a stack area first
 * and ends in the same vv_Set. Prototypes are tied to their type records while they are built and
 * torn down.
 */
#include "String.h"

#include <stdio.h>
#include <string.h>

#include "CString.h"
#include "UString.h"
#include "WideFormat.h"

CT_String::CT_String() {}

CT_String::CT_String(const CT_Buffer* pcco_Buffer) : co_Buffer(pcco_Buffer) {}

// A derived prototype built through here is added under the record passed in, but only the base's
// own prototype completes sco_Type. The address decides this, because while this body runs a
// virtual call would still answer as CT_String.
CT_String::CT_String(const CT_Type* pcco_Type) {
  if (CT_Type::sb_InPrototype(this)) CT_Type::sv_AddMember(this, pcco_Type);
  if (this == &sco_Prototype) sco_Type.v_Complete();
}

// Hands over the buffer directly: vv_Set called from here would reach the base version, which does
// nothing.
CT_String::CT_String(const CT_String& co_Other) : co_Buffer(&co_Other.co_Buffer) {}

CT_String::~CT_String() { v_Teardown(&sco_Prototype, &sco_Type); }

void CT_String::v_Teardown(const CT_String* pcco_Prototype, const CT_Type* pcco_Type) {
  if (this == pcco_Prototype) CT_Type::sv_SetTeardown(pcco_Type);
  CT_Type::sv_Teardown(this);
}

// Through the base the classes may differ, so assignment goes the way vv_Set (string) goes:
// shared within a class, converted across.
CT_String& CT_String::operator=(const CT_String& co_Other) {
  if (this != &co_Other) vv_Set(&co_Other);
  return *this;
}

const CT_Type* CT_String::spcco_GetType() { return &sco_Type; }
const CT_Type* CT_String::vpcco_GetType() const { return &sco_Type; }
// Matches this one record only, with no walk through related classes. The result drops const, so
// const callers must put it back.
void* CT_String::vpv_Cast(const CT_Type* pcco_Type) const {
  return pcco_Type == &sco_Type ? const_cast<CT_String*>(this) : nullptr;
}
const void* CT_String::vpcv_Find(const CT_Type* pcco_Type) const { return sco_Type.pcv_Find(this, pcco_Type); }

// The base holds no text of a known kind: every operation does nothing and answers zero.
CT_String* CT_String::vpco_Clone() const { return nullptr; }
void CT_String::vv_SetMaximumLength(uint32_t, int) {}
void CT_String::vv_SetMinMaximumLength(uint32_t, int) {}
void CT_String::vv_Fill(WCHAR, uint32_t, uint32_t) {}
void CT_String::vv_Fill(char, uint32_t, uint32_t) {}
char CT_String::vc_GetAt(uint32_t) const { return 0; }
WCHAR CT_String::vu_GetAt(uint32_t) const { return 0; }
void CT_String::vv_SetAt(WCHAR, uint32_t) {}
void CT_String::vv_SetAt(char, uint32_t) {}
void CT_String::vv_MakeLower() {}
void CT_String::vv_MakeUpper() {}
void CT_String::vv_Delete(uint32_t, uint32_t) {}
uint32_t CT_String::vn_Find(WCHAR, uint32_t) const { return 0; }
uint32_t CT_String::vn_Find(char, uint32_t) const { return 0; }
uint32_t CT_String::vn_Find(const CT_String*, uint32_t) const { return 0; }
void CT_String::vv_UpdateLength() {}
int CT_String::vb_Match(const CT_String*) const { return 0; }
void CT_String::vv_Trim(const CT_String*) {}
void CT_String::vv_TrimRight() {}
void CT_String::vv_TrimLeft() {}
int CT_String::vn_Compare(const CT_String*, uint32_t, uint32_t, uint32_t) const { return 0; }
int CT_String::vn_Compare(const WCHAR*, uint32_t, uint32_t) const { return 0; }
int CT_String::vn_Compare(const char*, uint32_t, uint32_t) const { return 0; }
void CT_String::vv_Translate(const CT_String*, const CT_String*) {}
void CT_String::vv_SetLength(uint32_t) {}
uint32_t CT_String::vn_GetLength() const { return 0; }
uint32_t CT_String::vn_GetMaximumLength() const { return 0; }
void CT_String::vv_SetGrowth(uint32_t) {}
uint32_t CT_String::vn_GetGrowth() const { return 0; }
void CT_String::vv_FormatV(const CT_String*, va_list) {}
void CT_String::vv_Format(const CT_String*, ...) {}
void CT_String::vv_Set(const CT_Buffer*) {}
void CT_String::vv_Set(const WCHAR*, uint32_t) {}
void CT_String::vv_Set(const char*, uint32_t, uint32_t) {}
void CT_String::vv_Set(const CT_String*) {}
void CT_String::vv_Empty(uint32_t) {}
void CT_String::vv_Null() {}
void CT_String::vv_SetFrom(const CT_String*, uint32_t, uint32_t, uint32_t) {}
void CT_String::vv_SetFrom(const WCHAR*, uint32_t, uint32_t) {}
void CT_String::vv_SetFrom(const char*, uint32_t, uint32_t, uint32_t) {}
void CT_String::vv_Insert(const CT_String*, uint32_t, uint32_t, uint32_t) {}
void CT_String::vv_Insert(const WCHAR*, uint32_t, uint32_t) {}
void CT_String::vv_Insert(const char*, uint32_t, uint32_t, uint32_t) {}

void CT_String::v_Set(const CT_String* pcco_Text) { vv_Set(pcco_Text); }
void CT_String::v_Set(const WCHAR* qcu_Text, uint32_t n_Count) { vv_Set(qcu_Text, n_Count); }
void CT_String::v_Set(const CT_Buffer* pcco_Buffer) { vv_Set(pcco_Buffer); }

void CT_String::v_Set(const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage) {
  // kn_OwnCodePage is a marker, not a code page, so it is replaced before vv_Set sees it.
  if (n_CodePage == kn_OwnCodePage) {
    const auto* pcco = static_cast<const CT_CString*>(vpv_Cast(CT_CString::spcco_GetType()));
    n_CodePage = pcco ? pcco->n_GetCodePage() : 0;
  }
  vv_Set(qcc_Text, n_Count, n_CodePage);
}

void CT_String::v_CopyWeWrite() { co_Buffer.v_CopyWeWrite(); }

// Points at the string's own member, so it is never null and lasts only as long as the string.
const CT_Buffer* CT_String::pcco_GetBuffer() const { return &co_Buffer; }

void CT_String::sv_Format(CT_String* pco_Target, const CT_String* pcco_Format, va_list ao_Args) {
  if (!pcco_Format) return;
  if (const void* pcv = pcco_Format->vpv_Cast(CT_CString::spcco_GetType())) {
    char ac_Area[kn_FormatArea];
    // Should formatting fail before writing anything, the area reads as an empty text instead of
    // leftover stack bytes.
    memset(ac_Area, 0, sizeof ac_Area);
    va_list ao_Copy;
    // Formatting uses up a copy, so the caller's argument list stays where it was.
    va_copy(ao_Copy, ao_Args);
    // Output is cut to fit: a 3000-character result keeps its first 2047 and the zero.
    vsnprintf(ac_Area, sizeof ac_Area, static_cast<const CT_CString*>(pcv)->qccz_Get(), ao_Copy);
    va_end(ao_Copy);
    // The target changes only now, after format and arguments have been read, so it may itself be
    // one of them.
    pco_Target->v_Set(ac_Area, kn_All, kn_OwnCodePage);
  } else if (const void* pcv_Wide = pcco_Format->vpv_Cast(CT_UString::spcco_GetType())) {
    WCHAR au_Area[kn_FormatArea];
    va_list ao_Copy;
    va_copy(ao_Copy, ao_Args);
    // The room is given in units, not bytes. The area is not cleared beforehand, so the kn_All
    // below relies on the terminator written here.
    sn_FormatWide(au_Area, kn_FormatArea, static_cast<const CT_UString*>(pcv_Wide)->qcuz_Get(), ao_Copy);
    va_end(ao_Copy);
    pco_Target->vv_Set(au_Area, kn_All);
  }
}
