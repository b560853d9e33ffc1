#include "UString.h"

#include <new>

#include "CString.h"
#include "StringConvert.h"
#include "StringRules.h"

namespace {
using R = CT_StringRules<CT_UString>;

// Null means another kind of text, so callers use the result as the test. The argument itself must
// not be null, since the cast is a virtual call on it.
const CT_UString* pcco_AsWide(const CT_String* pcco) {
  return static_cast<const CT_UString*>(pcco->vpv_Cast(CT_UString::spcco_GetType()));
}
const CT_CString* pcco_AsNarrow(const CT_String* pcco) {
  return static_cast<const CT_CString*>(pcco->vpv_Cast(CT_CString::spcco_GetType()));
}
}  // namespace

const WCHAR CT_UString::sau_Empty[1] = {0};

CT_UString::CT_UString() {}

CT_UString::CT_UString(uint32_t n_MaximumLength) { vv_Empty(n_MaximumLength); }

CT_UString::CT_UString(const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage) {
  vv_Set(qcc_Text, n_Count, n_CodePage);
}

CT_UString::CT_UString(const WCHAR* qcu_Text, uint32_t n_Count) { vv_Set(qcu_Text, n_Count); }

CT_UString::CT_UString(const CT_Buffer* pcco_Buffer) : CT_String(pcco_Buffer) {}

// Null gives a null text through vv_Set. A text that is neither wide nor narrow leaves the object
// as the base constructor made it.
CT_UString::CT_UString(const CT_String* pcco_Text) { vv_Set(pcco_Text); }

// Reads the source at once, so null is not allowed here, unlike in the CT_String overload.
CT_UString::CT_UString(const CT_CString* pcco_Text) {
  vv_Set(pcco_Text->qccz_Get(), pcco_Text->vn_GetLength(), pcco_Text->n_GetCodePage());
}

CT_UString::CT_UString(const CT_UString* pcco_Text) : CT_String(&pcco_Text->co_Buffer) {}

// The base part registers too, so this record lists the object under both records.
CT_UString::CT_UString(const CT_Type* pcco_Type) : CT_String(&CT_String::sco_Type) {
  if (CT_Type::sb_InPrototype(this)) CT_Type::sv_AddMember(this, pcco_Type);
  // Only the prototype completes the record, and only after its own registration above.
  if (this == &sco_Prototype) sco_Type.v_Complete();
}

CT_UString::CT_UString(const CT_UString& co_Other) : CT_String(co_Other) {}

CT_UString::~CT_UString() { v_Teardown(&sco_Prototype, &sco_Type); }

CT_UString& CT_UString::operator=(const CT_UString& co_Other) {
  co_Buffer.v_Set(&co_Other.co_Buffer);
  return *this;
}

const CT_Type* CT_UString::spcco_GetType() { return &sco_Type; }
const CT_Type* CT_UString::vpcco_GetType() const { return &sco_Type; }
// Answers to exactly this class's record; asking for the base's record gives null too.
void* CT_UString::vpv_Cast(const CT_Type* pcco_Type) const {
  return pcco_Type == &sco_Type ? const_cast<CT_UString*>(this) : nullptr;
}
const void* CT_UString::vpcv_Find(const CT_Type* pcco_Type) const { return sco_Type.pcv_Find(this, pcco_Type); }

// The caller gets a new object, or null when the allocation fails, because nothrow new does not
// throw.
CT_UString* CT_UString::vpco_Clone() const { return new (std::nothrow) CT_UString(this); }

void CT_UString::vv_SetMaximumLength(uint32_t n_Length, int b_Keep) { R::sv_SetMaximumLength(this, n_Length, b_Keep); }
void CT_UString::vv_SetMinMaximumLength(uint32_t n_Length, int b_Keep) {
  // Only raises the maximum: at 10, a request for 6 does nothing and one for 20 sets 20.
  if (vn_GetMaximumLength() < n_Length) vv_SetMaximumLength(n_Length, b_Keep);
}

void CT_UString::vv_Fill(WCHAR u_Char, uint32_t n_Count, uint32_t n_Pos) {
  R::sv_Fill(this, u_Char, n_Count, n_Pos, true);
}
// A narrow fill that ends inside the text leaves the rest of it visible.
void CT_UString::vv_Fill(char c_Char, uint32_t n_Count, uint32_t n_Pos) {
  R::sv_Fill(this, CT_StringConvert::su_ToUnicode(c_Char, 0), n_Count, n_Pos, false);
}

// The unit is converted alone, so half of a surrogate pair goes in without its partner.
char CT_UString::vc_GetAt(uint32_t n_Pos) const { return CT_StringConvert::sc_FromUnicode(u_GetAt(n_Pos), 0); }
WCHAR CT_UString::vu_GetAt(uint32_t n_Pos) const { return u_GetAt(n_Pos); }
void CT_UString::vv_SetAt(WCHAR u_Char, uint32_t n_Pos) { v_SetAt(u_Char, n_Pos); }
// Cuts when the given character is 0, whatever its conversion gave.
void CT_UString::vv_SetAt(char c_Char, uint32_t n_Pos) {
  R::sv_SetAt(this, CT_StringConvert::su_ToUnicode(c_Char, 0), n_Pos, c_Char == 0);
}

void CT_UString::vv_MakeLower() { R::sv_ChangeCase(this, false); }
void CT_UString::vv_MakeUpper() { R::sv_ChangeCase(this, true); }
void CT_UString::vv_Delete(uint32_t n_Count, uint32_t n_Pos) { R::sv_Delete(this, n_Count, n_Pos); }

uint32_t CT_UString::vn_Find(WCHAR u_Char, uint32_t n_Pos) const { return R::sn_Find(this, u_Char, n_Pos); }
uint32_t CT_UString::vn_Find(char c_Char, uint32_t n_Pos) const {
  return R::sn_Find(this, CT_StringConvert::su_ToUnicode(c_Char, 0), n_Pos);
}
uint32_t CT_UString::vn_Find(const CT_String* pcco_Text, uint32_t n_Pos) const {
  // A wide text is searched for as it stands, which is what its copy would hold.
  if (pcco_Text && pcco_Text->vpv_Cast(CT_UString::spcco_GetType()))
    return R::sn_Find(this, static_cast<const CT_UString*>(pcco_Text)->qcuz_Get(), n_Pos);
  // Any other text, null included, becomes a wide temporary that lives until the search is done.
  const CT_UString co_Text(pcco_Text);
  return R::sn_Find(this, co_Text.qcuz_Get(), n_Pos);
}

void CT_UString::vv_UpdateLength() { R::sv_UpdateLength(this); }

int CT_UString::vb_Match(const CT_String* pcco_Pattern) const {
  const CT_UString co_Pattern(pcco_Pattern);
  return R::sb_Match(qcuz_Get(), co_Pattern.qcuz_Get());
}

void CT_UString::vv_Trim(const CT_String* pcco_Set) {
  if (!pcco_Set) {
    vv_TrimLeft();
    vv_TrimRight();
    return;
  }
  const CT_UString co_Set(pcco_Set);
  R::sv_Trim(this, co_Set.qcuz_Get());
}

// Marks where the last run of white space starts; only a run that reaches the end is cut.
void CT_UString::vv_TrimRight() {
  const uint32_t n_Length = R::sn_Length(this);
  if (n_Length == 0) return;
  const WCHAR* qcu = qcuz_Get();
  // kn_NotFound means that no run is open. In "a b  " the run opened at 1 is dropped at "b", the
  // next opens at 3, and the cut falls there.
  uint32_t n_Run = kn_NotFound;
  for (uint32_t n = 0; n < n_Length && qcu[n]; ++n) {
    if (!sb_IsSpace(qcu[n]))
      n_Run = kn_NotFound;
    else if (n_Run == kn_NotFound)
      n_Run = n;
  }
  if (n_Run == kn_NotFound) return;
  // The run's start is kept as an index, so it holds in whatever block the writable pointer refers
  // to. Without a writable block the text stays as it was.
  WCHAR* qu = R::spt_Writable(this);
  if (!qu) return;
  qu[n_Run] = 0;
  // The zero is a plain store into the block, so the length has to be brought in line afterwards.
  vv_UpdateLength();
}

void CT_UString::vv_TrimLeft() { R::sv_TrimLeft(this); }

int CT_UString::vn_Compare(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count, uint32_t n_Pos) const {
  const CT_UString co_Text(pcco_Text);
  const uint32_t n_Length = co_Text.vn_GetLength();
  // n_Index counts units of the converted text. Past the end it is held at the terminator: with
  // length 5, index 9 starts at 5 and compares against an empty text.
  return R::sn_Compare(this, co_Text.qcuz_Get() + (n_Index < n_Length ? n_Index : n_Length), n_Count, n_Pos);
}
int CT_UString::vn_Compare(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos) const {
  return R::sn_Compare(this, qcu_Text, n_Count, n_Pos);
}
// The count given in bytes becomes the number of units they converted to.
int CT_UString::vn_Compare(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos) const {
  const CT_UString co_Text(qcc_Text, n_Count, 0);
  // kn_All is passed on unchanged, so an open-ended comparison is not narrowed to the converted
  // length.
  return R::sn_Compare(this, co_Text.qcuz_Get(), n_Count == kn_All ? kn_All : co_Text.vn_GetLength(), n_Pos);
}

void CT_UString::vv_Translate(const CT_String* pcco_From, const CT_String* pcco_To) {
  if (!pcco_From || !pcco_To || vn_GetLength() == 0) return;
  uint32_t n_To = pcco_To->vn_GetLength();
  const CT_UString co_From(pcco_From);
  const CT_UString co_To(pcco_To);
  // A converted replacement text may be shorter than its source; never read past it.
  if (n_To > co_To.vn_GetLength()) n_To = co_To.vn_GetLength();
  R::sv_Translate(this, co_From.qcuz_Get(), co_To.qcuz_Get(), n_To);
}

void CT_UString::vv_SetLength(uint32_t n_Length) { R::sv_SetLength(this, n_Length); }
uint32_t CT_UString::vn_GetMaximumLength() const { return R::sn_MaximumLength(this); }
void CT_UString::vv_SetGrowth(uint32_t n_Growth) {
  // The buffer counts bytes. The limit keeps the doubling within 32 bits: 0x7FFFFFFF gives
  // 0xFFFFFFFE, while 0x80000000 would wrap to 0. Larger values are ignored and the old growth
  // stays.
  if (n_Growth <= 0x7FFFFFFFu) co_Buffer.v_SetGrowth(2 * n_Growth);
}
uint32_t CT_UString::vn_GetGrowth() const { return co_Buffer.n_GetGrowth() / 2; }

void CT_UString::vv_FormatV(const CT_String* pcco_Format, va_list ao_Args) { sv_Format(this, pcco_Format, ao_Args); }
// Wraps the arguments in a va_list for the same formatter that vv_FormatV and vv_FormatArgs use.
void CT_UString::vv_Format(const CT_String* pcco_Format, ...) {
  va_list ao_Args;
  va_start(ao_Args, pcco_Format);
  sv_Format(this, pcco_Format, ao_Args);
  va_end(ao_Args);
}
void CT_UString::vv_FormatArgs(const CT_String* pcco_Format, va_list ao_Args) { sv_Format(this, pcco_Format, ao_Args); }

// The bytes are taken as wide units already; nothing is converted here.
void CT_UString::vv_Set(const CT_Buffer* pcco_Buffer) {
  if (!pcco_Buffer) {
    vv_Null();
    return;
  }
  co_Buffer.v_Set(pcco_Buffer);
}

void CT_UString::vv_Set(const WCHAR* qcu_Text, uint32_t n_Count) { R::sv_SetText(this, qcu_Text, n_Count); }

void CT_UString::vv_Set(const char* qcc_Text, uint32_t n_Count, uint32_t n_CodePage) {
  if (!qcc_Text) {
    vv_Null();
    return;
  }
  // Resolved before the zero test, so an empty terminated text also ends up null.
  if (n_Count == kn_All) n_Count = CT_StringRules<CT_CString>::sn_ZeroLength(qcc_Text);
  if (n_Count == 0) {
    vv_Null();
    return;
  }
  CT_Buffer co_Hold;
  // The source may point into the very block that the conversion is about to rewrite. co_Hold is
  // set to that block first and lives until the method returns.
  if (R::sb_Inside(this, qcc_Text)) co_Hold.v_Set(&co_Buffer);
  const uint32_t n = CT_StringConvert::sn_ToUnicode(&co_Buffer, qcc_Text, n_Count, n_CodePage);
  if (!R::sb_Converted(this, n)) return;
  // n counts units, which can be fewer than the bytes given: two bytes that form one character
  // give 1.
  vv_SetMaximumLength(n, 1);
}

// A text of neither kind changes nothing, whereas null clears.
void CT_UString::vv_Set(const CT_String* pcco_Text) {
  if (!pcco_Text) {
    vv_Null();
  } else if (const CT_UString* pcco = pcco_AsWide(pcco_Text)) {
    co_Buffer.v_Set(&pcco->co_Buffer);
  } else if (const CT_CString* pcco_Narrow = pcco_AsNarrow(pcco_Text)) {
    vv_Set(pcco_Narrow->qccz_Get(), pcco_Narrow->vn_GetLength(), pcco_Narrow->n_GetCodePage());
  }
}

void CT_UString::vv_Empty(uint32_t n_MaximumLength) { R::sv_Empty(this, n_MaximumLength); }
// Size 0 leaves no room even for a terminator, unlike an empty text, which uses 2 bytes.
void CT_UString::vv_Null() { co_Buffer.v_SetSize(0, 0); }

void CT_UString::vv_SetFrom(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count, uint32_t n_Pos) {
  if (!pcco_Text) return;
  const uint32_t n_Length = pcco_Text->vn_GetLength();
  // An index equal to the length goes on with a count of 0; only one beyond it leaves this text
  // untouched.
  if (n_Index > n_Length) return;
  // Cannot wrap, as the index is at most the length. With length 5 and index 3, a count of 10
  // becomes 2. For narrow text these are bytes, cut out before conversion.
  if (n_Count > n_Length - n_Index) n_Count = n_Length - n_Index;
  if (const CT_CString* pcco = pcco_AsNarrow(pcco_Text))
    vv_SetFrom(pcco->qccz_Get() + n_Index, n_Count, n_Pos, pcco->n_GetCodePage());
  else if (const CT_UString* pcco_Wide = pcco_AsWide(pcco_Text))
    vv_SetFrom(pcco_Wide->qcuz_Get() + n_Index, n_Count, n_Pos);
}

void CT_UString::vv_SetFrom(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos) {
  R::sv_SetFrom(this, qcu_Text, n_Count, n_Pos);
}

// Converted straight into the block: count bytes never give more than count units.
void CT_UString::vv_SetFrom(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos, uint32_t n_CodePage) {
  // Null is accepted only with a count of 0, which still ends the text at n_Pos.
  if (!qcc_Text && n_Count) return;
  if (n_Count == kn_All) n_Count = CT_StringRules<CT_CString>::sn_ZeroLength(qcc_Text);
  // Compared by subtraction because n_Pos + n_Count could wrap.
  if (n_Pos > vn_GetLength() || n_Count > R::kn_MaxLength - n_Pos) return;
  if (n_Count == 0 && n_Pos == 0) {
    R::sv_EmptyWithBlock(this);
    return;
  }
  CT_Buffer co_Hold;
  // Has to come before the reserve, which prepares the block for writing.
  if (R::sb_Inside(this, qcc_Text)) co_Hold.v_Set(&co_Buffer);
  // Reserves for one unit per byte, and the end is set from the real number: at position 4, 6
  // bytes that give 3 units reserve 10 and end at 7.
  WCHAR* qu = R::spt_Reserve(this, n_Pos + n_Count);
  if (!qu) return;
  const uint32_t n = n_Count ? CT_StringConvert::sn_ToUnicode(qu + n_Pos, qcc_Text, n_Count, n_CodePage) : 0;
  R::sv_End(this, qu, n_Pos + n);
}

void CT_UString::vv_Insert(const CT_String* pcco_Text, uint32_t n_Index, uint32_t n_Count, uint32_t n_Pos) {
  if (!pcco_Text) return;
  const uint32_t n_Length = pcco_Text->vn_GetLength();
  if (n_Index > n_Length) return;
  // Clamped as in vv_SetFrom, in the source's own characters.
  if (n_Count > n_Length - n_Index) n_Count = n_Length - n_Index;
  if (const CT_CString* pcco = pcco_AsNarrow(pcco_Text))
    vv_Insert(pcco->qccz_Get() + n_Index, n_Count, n_Pos, pcco->n_GetCodePage());
  else if (const CT_UString* pcco_Wide = pcco_AsWide(pcco_Text))
    vv_Insert(pcco_Wide->qcuz_Get() + n_Index, n_Count, n_Pos);
}

// The slower path of the in-line vv_Insert, taken when b_AppendInPlace declines.
void CT_UString::v_InsertText(const WCHAR* qcu_Text, uint32_t n_Count, uint32_t n_Pos) {
  R::sv_InsertAny(this, qcu_Text, n_Count, n_Pos, true);
}

void CT_UString::vv_Insert(const char* qcc_Text, uint32_t n_Count, uint32_t n_Pos, uint32_t n_CodePage) {
  if (!qcc_Text && n_Count) return;
  if (n_Count == kn_All) n_Count = CT_StringRules<CT_CString>::sn_ZeroLength(qcc_Text);
  // The preparation runs for a count of 0 as well, so the order of the two tests matters.
  if (!R::sb_PrepareInsert(this, n_Count, true) || n_Count == 0) return;
  // The number of units is known only after conversion, and the insert needs it: 4 bytes that give
  // 2 units must insert 2.
  const CT_UString co_Text(qcc_Text, n_Count, n_CodePage);
  R::sv_Insert(this, co_Text.qcuz_Get(), co_Text.vn_GetLength(), n_Pos);
}

WCHAR CT_UString::u_GetAt(uint32_t n_Pos) const { return R::st_GetAt(this, n_Pos); }
void CT_UString::v_SetAt(WCHAR u_Char, uint32_t n_Pos) { R::sv_SetAt(this, u_Char, n_Pos, u_Char == 0); }
const WCHAR* CT_UString::qcuz_Get() const { return R::spct_Text(this); }

int CT_UString::sb_IsSpace(WCHAR u_Char) {
  // Below 256 the platform is not asked, so the no-break space 0xA0 does not count as white space.
  if (u_Char < 256) return u_Char == ' ' || (u_Char >= '\t' && u_Char <= '\r');
  WORD n_Type = 0;
  // A failed query counts as not white space.
  return GetStringTypeW(CT_CTYPE1, &u_Char, 1, &n_Type) && (n_Type & C1_SPACE) != 0;
}
