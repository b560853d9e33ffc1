/*
 * Implements the narrow text class: zero-terminated bytes in a shareable buffer, tagged with a
 * code page. Most operations pass straight to the rules template R; what is decided here is mainly
 * how other kinds of text become bytes. A text object is tested for narrow first, then wide.
 * Narrow text is taken byte for byte, while wide text is converted, usually into a temporary
 * CT_CString whose bytes then go through the same rules. The code page steers conversions to and
 * from wide characters and is not applied to bytes already stored.
 */
#include "CString.h"

#include <string.h>

#include <new>

#include "StringConvert.h"
#include "StringRules.h"
#include "UString.h"

namespace {
using R = CT_StringRules<CT_CString>;

// Null when the text is not of the wide class, so callers can use the result as the test itself.
const CT_UString* pcco_AsWide(const CT_String* pcco) {
  return static_cast<const CT_UString*>(pcco->vpv_Cast(CT_UString::spcco_GetType()));
}
const CT_CString* pcco_AsNarrow(const CT_String* pcco) {
  // A string of exactly this class has the prototype's virtual table: one comparison, no
  // call, for the usual case.
  const void* apv[2];
  // Reads the first pointer-sized bytes of both objects, where the virtual table pointer stands;
  // memcpy does this without an aliasing cast. If they differ, the virtual cast still decides.
  memcpy(&apv[0], static_cast<const void*>(pcco), sizeof(void*));
  memcpy(&apv[1], static_cast<const void*>(&CT_CString::sco_Prototype), sizeof(void*));
  if (apv[0] == apv[1]) return static_cast<const CT_CString*>(pcco);
  return static_cast<const CT_CString*>(pcco->vpv_Cast(CT_CString::spcco_GetType()));
}
}  // namespace

const char CT_CString::sac_Empty[1] = {0};

CT_CString::CT_CString(uint32_t n_CodePage) : n_CodePage(n_CodePage) {}

CT_CString::CT_CString(const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage) : n_CodePage(n_CodePage) {
  vv_Set(qcc_Text, n_Count, n_CodePage);
}

CT_CString::CT_CString(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_CodePage) : n_CodePage(n_CodePage) {
  vv_Set(qcu_Text, n_Count);
}

CT_CString::CT_CString(const CT_Buffer* pcco_Buffer, uint32_t n_CodePage)
    : CT_String(pcco_Buffer), n_CodePage(n_CodePage) {}

// The page given here matters for wide text only: when pcco_Text is narrow, vv_Set replaces it
// with the source's own page and shares the source's block. A temporary built with page 0 from a
// narrow text therefore holds the unchanged bytes. A null text gives an empty string that keeps
// the given page.
CT_CString::CT_CString(const CT_String* pcco_Text, uint32_t n_CodePage) : n_CodePage(n_CodePage) { vv_Set(pcco_Text); }

CT_CString::CT_CString(const CT_CString* pcco_Text)
    : CT_String(&pcco_Text->co_Buffer), n_CodePage(pcco_Text->n_CodePage) {}

// The base part is built plainly, so this record lists only the object itself.
CT_CString::CT_CString(const CT_Type* pcco_Type) : n_CodePage(0) {
  if (CT_Type::sb_InPrototype(this)) CT_Type::sv_AddMember(this, pcco_Type);
  if (this == &sco_Prototype) sco_Type.v_Complete();
}

CT_CString::CT_CString(const CT_CString& co_Other) : CT_String(co_Other), n_CodePage(co_Other.n_CodePage) {}

CT_CString::~CT_CString() { v_Teardown(&sco_Prototype, &sco_Type); }

CT_CString& CT_CString::operator=(const CT_CString& co_Other) {
  co_Buffer.v_Set(&co_Other.co_Buffer);
  n_CodePage = co_Other.n_CodePage;
  return *this;
}

const CT_Type* CT_CString::spcco_GetType() { return &sco_Type; }
const CT_Type* CT_CString::vpcco_GetType() const { return &sco_Type; }
void* CT_CString::vpv_Cast(const CT_Type* pcco_Type) const {
  return pcco_Type == &sco_Type ? const_cast<CT_CString*>(this) : nullptr;
}
const void* CT_CString::vpcv_Find(const CT_Type* pcco_Type) const { return sco_Type.pcv_Find(this, pcco_Type); }

// The copy shares this string's block and code page; null when the object cannot be allocated.
CT_CString* CT_CString::vpco_Clone() const { return new (std::nothrow) CT_CString(this); }

void CT_CString::vv_SetMaximumLength(uint32_t n_Length, int b_Keep) { R::sv_SetMaximumLength(this, n_Length, b_Keep); }
// Only ever raises the limit: with a maximum of 20, asking for 10 changes nothing and asking for
// 30 sets 30.
void CT_CString::vv_SetMinMaximumLength(uint32_t n_Length, int b_Keep) {
  if (vn_GetMaximumLength() < n_Length) vv_SetMaximumLength(n_Length, b_Keep);
}

void CT_CString::vv_Fill(WCHAR u_Char, uint32_t n_Count, uint32_t n_Pos) {
  R::sv_Fill(this, CT_StringConvert::sc_FromUnicode(u_Char, n_CodePage), n_Count, n_Pos, true);
}
void CT_CString::vv_Fill(char c_Char, uint32_t n_Count, uint32_t n_Pos) {
  R::sv_Fill(this, c_Char, n_Count, n_Pos, true);
}

char CT_CString::vc_GetAt(uint32_t n_Pos) const { return c_GetAt(n_Pos); }
// Converts the single byte at n_Pos by itself. Positions count bytes, so half of a two-byte
// character is not joined with its neighbour.
WCHAR CT_CString::vu_GetAt(uint32_t n_Pos) const { return CT_StringConvert::su_ToUnicode(c_GetAt(n_Pos), n_CodePage); }
void CT_CString::vv_SetAt(WCHAR u_Char, uint32_t n_Pos) {
  v_SetAt(CT_StringConvert::sc_FromUnicode(u_Char, n_CodePage), n_Pos);
}
void CT_CString::vv_SetAt(char c_Char, uint32_t n_Pos) { v_SetAt(c_Char, n_Pos); }

void CT_CString::vv_MakeLower() { R::sv_ChangeCase(this, false); }
void CT_CString::vv_MakeUpper() { R::sv_ChangeCase(this, true); }
void CT_CString::vv_Delete(uint32_t n_Count, uint32_t n_Pos) { R::sv_Delete(this, n_Count, n_Pos); }

uint32_t CT_CString::vn_Find(WCHAR u_Char, uint32_t n_Pos) const {
  // The zero character is found at the end of the text, as the narrow zero is; converted,
  // it would be an empty search text.
  if (u_Char == 0) return vn_Find(char(0), n_Pos);
  // Searched for as a text, not as one char, because one wide unit may convert to several bytes in
  // this string's code page.
  const CT_CString co_Char(&u_Char, 1, n_CodePage);
  return vn_Find(&co_Char, n_Pos);
}
uint32_t CT_CString::vn_Find(char c_Char, uint32_t n_Pos) const { return R::sn_Find(this, c_Char, n_Pos); }
namespace {
// Any other text: converted with code page 0 first.
[[gnu::noinline]] uint32_t n_FindConverted(const CT_CString* pco, const CT_String* pcco_Text, uint32_t n_Pos) {
  // A null text arrives here too and becomes an empty search text.
  const CT_CString co_Text(pcco_Text, 0);
  return R::sn_FindText(pco, co_Text.qccz_Get(), R::sn_Length(&co_Text), n_Pos);
}
}  // namespace
uint32_t CT_CString::vn_Find(const CT_String* pcco_Text, uint32_t n_Pos) const {
  // A narrow text is searched for as it stands, which is what its copy would hold.
  if (const CT_CString* pcco = pcco_Text ? pcco_AsNarrow(pcco_Text) : nullptr)
    return R::sn_FindText(this, R::spct_Text(pcco), R::sn_Length(pcco), n_Pos);
  return n_FindConverted(this, pcco_Text, n_Pos);
}

void CT_CString::vv_UpdateLength() { R::sv_UpdateLength(this); }

int CT_CString::vb_Match(const CT_String* pcco_Pattern) const {
  const CT_CString co_Pattern(pcco_Pattern, 0);
  return R::sb_Match(qccz_Get(), co_Pattern.qccz_Get());
}

// A null set means white space as sb_IsSpace defines it for the right end; otherwise the
// characters of the set are trimmed.
void CT_CString::vv_Trim(const CT_String* pcco_Set) {
  if (!pcco_Set) {
    vv_TrimLeft();
    vv_TrimRight();
    return;
  }
  const CT_CString co_Set(pcco_Set, 0);
  R::sv_Trim(this, co_Set.qccz_Get());
}

void CT_CString::vv_TrimRight() {
  if (char* qc = R::spt_Writable(this)) {
    // The length is read after the writable pointer is obtained, then walked back over white
    // space. For "ab" followed by a space and a tab, n goes from 4 to 2 and the zero lands at
    // index 2. A text of white space alone stops at 0.
    uint32_t n = R::sn_Length(this);
    while (n > 0 && sb_IsSpace(qc[n - 1])) --n;
    qc[n] = 0;
  }
  // The new zero alone does not change the recorded size, so the length must be brought up to date
  // afterwards.
  vv_UpdateLength();
}

void CT_CString::vv_TrimLeft() { R::sv_TrimLeft(this); }

int CT_CString::vn_Compare(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count, uint32_t n_Pos) const {
  const CT_CString co_Text(pcco_Text, n_CodePage);
  const uint32_t n_Length = co_Text.vn_GetLength();
  // An index past the end is held at the terminator, so index 9 in a text of 4 bytes compares with
  // an empty text instead of reading beyond it.
  return R::sn_Compare(this, co_Text.qccz_Get() + (n_Index < n_Length ? n_Index : n_Length), n_Count, n_Pos);
}
int CT_CString::vn_Compare(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos) const {
  const CT_CString co_Text(qcu_Text, n_Count, n_CodePage);
  return R::sn_Compare(this, co_Text.qccz_Get(), n_Count, n_Pos);
}
int CT_CString::vn_Compare(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos) const {
  return R::sn_Compare(this, qcc_Text, n_Count, n_Pos);
}

void CT_CString::vv_Translate(const CT_String* pcco_From, const CT_String* pcco_To) {
  if (!pcco_From || !pcco_To || vn_GetLength() == 0) return;
  // Counted in the source's own units, before conversion; the smaller of this and the converted
  // length is used, so 5 units that become 4 bytes give 4.
  uint32_t n_To = pcco_To->vn_GetLength();
  const CT_CString co_From(pcco_From, 0);
  const CT_CString co_To(pcco_To, 0);
  // A converted replacement text may be shorter than its source; never read past it.
  if (n_To > co_To.vn_GetLength()) n_To = co_To.vn_GetLength();
  R::sv_Translate(this, co_From.qccz_Get(), co_To.qccz_Get(), n_To);
}

void CT_CString::vv_SetLength(uint32_t n_Length) { R::sv_SetLength(this, n_Length); }
uint32_t CT_CString::vn_GetMaximumLength() const { return R::sn_MaximumLength(this); }
void CT_CString::vv_SetGrowth(uint32_t n_Growth) { co_Buffer.v_SetGrowth(n_Growth); }
uint32_t CT_CString::vn_GetGrowth() const { return co_Buffer.n_GetGrowth(); }

void CT_CString::vv_FormatV(const CT_String* pcco_Format, va_list ao_Args) { sv_Format(this, pcco_Format, ao_Args); }
void CT_CString::vv_Format(const CT_String* pcco_Format, ...) {
  va_list ao_Args;
  va_start(ao_Args, pcco_Format);
  sv_Format(this, pcco_Format, ao_Args);
  va_end(ao_Args);
}
void CT_CString::vv_FormatArgs(const CT_String* pcco_Format, va_list ao_Args) { sv_Format(this, pcco_Format, ao_Args); }

void CT_CString::vv_Set(const CT_Buffer* pcco_Buffer) {
  if (!pcco_Buffer) {
    vv_Null();
    return;
  }
  // Takes over the text only; the code page tag stays as it was.
  co_Buffer.v_Set(pcco_Buffer);
}

// Replaces the text with the converted units. Null or empty input drops the text, and kn_All is
// resolved to a real count first; the code page is kept.
void CT_CString::vv_Set(const WCHAR* qcu_Text, uint32_t n_Count) {
  if (!qcu_Text) {
    vv_Null();
    return;
  }
  if (n_Count == kn_All) n_Count = CT_StringRules<CT_UString>::sn_ZeroLength(qcu_Text);
  if (n_Count == 0) {
    vv_Null();
    return;
  }
  CT_Buffer co_Hold;
  // The source may lie in this string's own block, which the conversion is about to replace. The
  // extra reference keeps those units alive until the function returns.
  if (R::sb_Inside(this, qcu_Text)) co_Hold.v_Set(&co_Buffer);
  const uint32_t n = CT_StringConvert::sn_FromUnicodeToFit(&co_Buffer, qcu_Text, n_Count, n_CodePage, nullptr, nullptr);
  if (!R::sb_Converted(this, n)) return;
  vv_SetMaximumLength(n, 1);
}

// The bytes are stored without conversion; the page is only recorded, and it is recorded even when
// qcc_Text is null.
void CT_CString::vv_Set(const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage) {
  this->n_CodePage = n_CodePage;
  R::sv_SetText(this, qcc_Text, n_Count);
}

// Narrow text brings its code page along; wide text is converted with the page already set here. A
// text of neither class leaves the string unchanged.
void CT_CString::vv_Set(const CT_String* pcco_Text) {
  if (!pcco_Text) {
    vv_Null();
  } else if (const CT_CString* pcco = pcco_AsNarrow(pcco_Text)) {
    co_Buffer.v_Set(&pcco->co_Buffer);
    n_CodePage = pcco->n_CodePage;
  } else if (const CT_UString* pcco_Wide = pcco_AsWide(pcco_Text)) {
    vv_Set(pcco_Wide->qcuz_Get(), pcco_Wide->vn_GetLength());
    // Done after the conversion, so the conversion itself still receives kn_All; only the tag left
    // behind becomes 0.
    if (n_CodePage == kn_All) n_CodePage = 0;
  }
}

void CT_CString::vv_Empty(uint32_t n_MaximumLength) { R::sv_Empty(this, n_MaximumLength); }
void CT_CString::vv_Null() { co_Buffer.v_SetSize(0, 0); }

void CT_CString::vv_SetFrom(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count, uint32_t n_Pos) {
  if (!pcco_Text) return;
  const uint32_t n_Length = pcco_Text->vn_GetLength();
  if (n_Index > n_Length) return;
  // The check above keeps this subtraction from wrapping. With length 5 and index 3, kn_All is cut
  // to 2; index 5 gives a count of 0.
  if (n_Count > n_Length - n_Index) n_Count = n_Length - n_Index;
  if (const CT_CString* pcco = pcco_AsNarrow(pcco_Text))
    vv_SetFrom(pcco->qccz_Get() + n_Index, n_Count, n_Pos, kn_All);
  else if (const CT_UString* pcco_Wide = pcco_AsWide(pcco_Text))
    vv_SetFrom(pcco_Wide->qcuz_Get() + n_Index, n_Count, n_Pos);
}

// Converted into a temporary first: a converted text may need more than two bytes a unit,
// which the string's own block would not have room for.
void CT_CString::vv_SetFrom(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos) {
  // Null passes only with a count of 0. As kn_All is not 0, the zero search on the next line is
  // not reached with a null pointer.
  if (!qcu_Text && n_Count) return;
  if (n_Count == kn_All) n_Count = CT_StringRules<CT_UString>::sn_ZeroLength(qcu_Text);
  if (n_Pos > vn_GetLength()) return;
  if (n_Count == 0 && n_Pos == 0) {
    R::sv_EmptyWithBlock(this);
    return;
  }
  CT_CString co_Text(n_CodePage);
  const uint32_t n =
      CT_StringConvert::sn_FromUnicode(&co_Text.co_Buffer, qcu_Text, n_Count, n_CodePage, nullptr, nullptr);
  // A failed conversion has touched only the temporary, so this string keeps its text.
  if (!R::sb_Converted(&co_Text, n)) return;
  R::sv_SetFrom(this, co_Text.qccz_Get(), n, n_Pos);
}

// The unnamed last parameter is a code page that has no effect: the bytes go in as they are.
void CT_CString::vv_SetFrom(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos, uint32_t) {
  R::sv_SetFrom(this, qcc_Text, n_Count, n_Pos);
}

void CT_CString::vv_Insert(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count, uint32_t n_Pos) {
  if (!pcco_Text) return;
  const uint32_t n_Length = pcco_Text->vn_GetLength();
  if (n_Index > n_Length) return;
  if (n_Count > n_Length - n_Index) n_Count = n_Length - n_Index;
  if (const CT_CString* pcco = pcco_AsNarrow(pcco_Text))
    vv_Insert(pcco->qccz_Get() + n_Index, n_Count, n_Pos, kn_All);
  else if (const CT_UString* pcco_Wide = pcco_AsWide(pcco_Text))
    vv_Insert(pcco_Wide->qcuz_Get() + n_Index, n_Count, n_Pos);
}

void CT_CString::vv_Insert(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos) {
  if (!qcu_Text && n_Count) return;
  if (n_Count == kn_All) n_Count = CT_StringRules<CT_UString>::sn_ZeroLength(qcu_Text);
  // The preparation is tested first, so it runs even for an empty text; a refusal ends the call
  // before any conversion is done.
  if (!R::sb_PrepareInsert(this, n_Count, false) || n_Count == 0) return;
  const CT_CString co_Text(qcu_Text, n_Count, n_CodePage);
  // The length comes from the converted text because n_Count is in wide units, and the number of
  // bytes may differ.
  R::sv_Insert(this, co_Text.qccz_Get(), co_Text.vn_GetLength(), n_Pos);
}

void CT_CString::v_InsertText(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos) {
  R::sv_InsertAny(this, qcc_Text, n_Count, n_Pos, false);
}

char CT_CString::c_GetAt(uint32_t n_Pos) const { return R::st_GetAt(this, n_Pos); }
void CT_CString::v_SetAt(char c_Char, uint32_t n_Pos) { R::sv_SetAt(this, c_Char, n_Pos, c_Char == 0); }
uint32_t CT_CString::n_GetCodePage() const { return n_CodePage; }
// Changes the tag alone. The stored bytes stay the same and are read under the new page from then
// on.
void CT_CString::v_SetCodePage(uint32_t n_CodePage) { this->n_CodePage = n_CodePage; }
const char* CT_CString::qccz_Get() const { return R::spct_Text(this); }

// The range covers codes 9 to 13: tab, line feed, vertical tab, form feed and carriage return. It
// ignores locale and code page, and bytes of 0x80 and above do not match whether char is signed or
// not.
int CT_CString::sb_IsSpace(char c_Char) { return c_Char == ' ' || (c_Char >= '\t' && c_Char <= '\r'); }
