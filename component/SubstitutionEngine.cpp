#include "SubstitutionEngine.h"

#include <string.h>

#include <new>
#include <string>

#include "CString.h"
#include "Calendar.h"
#include "Number.h"
#include "Time.h"
#include "UString.h"

namespace {
// The enumeration callbacks get only the picture; they find the engine being filled here.
// Each thread fills at most one engine at a time, synchronously, so a per-thread pointer
// keeps engines filled on different threads apart.
thread_local SubstitutionEngine* tpco_Filling = nullptr;

// The code page of every list entry.
constexpr uint32_t kn_PictureCodePage = CP_UTF8;

constexpr uint32_t kn_ListGrowth = 8;
constexpr int32_t kn_SampleNumber = 123456789;
constexpr uint32_t kn_SampleDecimals = 2;

// A picture string's memory comes from the process heap like every other block here.
CT_CString* pco_NewPicture() {
  void* pv = HeapAlloc(GetProcessHeap(), 0, sizeof(CT_CString));
  return pv ? new (pv) CT_CString(0) : nullptr;
}

void v_DeletePicture(CT_String* pco_Picture) {
  pco_Picture->~CT_String();
  HeapFree(GetProcessHeap(), 0, pco_Picture);
}

char c_Separator(const CT_String* pcco_Text) {
  return pcco_Text->vn_Compare("", CT_String::kn_All, 0) != 0 ? pcco_Text->vc_GetAt(0) : '\0';
}

// A separator's first character as bytes of its code page. Where that character takes
// several bytes (any non-ASCII character under the default UTF-8 system code page) it is
// kept whole: its lead byte alone would be no character at all.
struct st_Separator {
  char ac_Bytes[8];
  uint32_t n_Bytes;
};

st_Separator so_Separator(const CT_String* pcco_Text) {
  st_Separator so{{c_Separator(pcco_Text)}, 1};
  const auto* pcco_Narrow = static_cast<const CT_CString*>(pcco_Text->vpv_Cast(CT_CString::spcco_GetType()));
  if (!pcco_Narrow || static_cast<unsigned char>(so.ac_Bytes[0]) < 0x80) return so;
  CT_UString co_Wide(pcco_Narrow);
  const WCHAR* qcu = co_Wide.qcuz_Get();
  const uint32_t n_Units = (qcu[0] >= 0xD800 && qcu[0] < 0xDC00 && qcu[1] >= 0xDC00 && qcu[1] < 0xE000) ? 2 : 1;
  CT_CString co_First(qcu, n_Units, pcco_Narrow->n_GetCodePage());
  const uint32_t n_Length = co_First.vn_GetLength();
  // Only a whole character that the text really starts with stands for the lead byte.
  if (n_Length < 2 || n_Length > sizeof so.ac_Bytes ||
      strncmp(pcco_Narrow->qccz_Get(), co_First.qccz_Get(), n_Length) != 0)
    return so;
  memcpy(so.ac_Bytes, co_First.qccz_Get(), n_Length);
  so.n_Bytes = n_Length;
  return so;
}
}  // namespace

SubstitutionEngine::SubstitutionEngine()
    : n_TargetLocale(0),
      n_Calendar(0),
      co_ShortDates(sizeof(CT_CString*), kn_ListGrowth, 0),
      co_LongDates(sizeof(CT_CString*), kn_ListGrowth, 0),
      co_Times(sizeof(CT_CString*), kn_ListGrowth, 0) {}

SubstitutionEngine::~SubstitutionEngine() { ClearFormatLists(); }

void SubstitutionEngine::SetTargetLocale(uint32_t n_Locale) {
  n_TargetLocale = n_Locale;
  ClearFormatLists();
  FillFormatLists();
}

void SubstitutionEngine::SetCalendar(int32_t n_Mode) { n_Calendar = n_Mode; }

void SubstitutionEngine::FillFormatLists() {
  // An identifier that names no locale has no pictures, and is not handed to the
  // enumerations: Wine's fault on one where Windows' fail. 0 and the two default
  // identifiers stand for the user's locale.
  const bool b_Default =
      n_TargetLocale == 0 || n_TargetLocale == LOCALE_USER_DEFAULT || n_TargetLocale == LOCALE_SYSTEM_DEFAULT;
  if (!b_Default && !IsValidLocale(n_TargetLocale, LCID_SUPPORTED)) return;
  SubstitutionEngine* pco_Outer = tpco_Filling;
  // The wide enumeration gives every picture whole: the 8-bit one gives it in the locale's
  // ANSI code page, which need not hold all of it (ru-RU's narrow no-break space in 1251),
  // or in the system's page for a locale that has none (hi-IN).
  tpco_Filling = this;
  EnumDateFormatsW(&sb_Add<&SubstitutionEngine::co_ShortDates>, n_TargetLocale, DATE_SHORTDATE);
  EnumDateFormatsW(&sb_Add<&SubstitutionEngine::co_LongDates>, n_TargetLocale, DATE_LONGDATE);
  EnumTimeFormatsW(&sb_Add<&SubstitutionEngine::co_Times>, n_TargetLocale, 0);
  tpco_Filling = pco_Outer;
}

void SubstitutionEngine::ClearFormatLists() {
  sv_Clear(&co_ShortDates);
  sv_Clear(&co_LongDates);
  sv_Clear(&co_Times);
}

template <CT_VoidArray SubstitutionEngine::*pco_List>
BOOL CALLBACK SubstitutionEngine::sb_Add(LPWSTR qcu_Picture) {
  if (tpco_Filling) sv_Append(&(tpco_Filling->*pco_List), qcu_Picture);
  return TRUE;
}

void SubstitutionEngine::sv_Append(CT_VoidArray* pco_List, const WCHAR* qcuz_Picture) {
  CT_CString* pco_Picture = pco_NewPicture();
  if (pco_Picture) {
    pco_Picture->v_SetCodePage(kn_PictureCodePage);
    if (qcuz_Picture) pco_Picture->v_Set(qcuz_Picture, CT_String::kn_All);
  }
  const uint32_t n_Before = pco_List->n_GetCount();
  pco_List->v_Add(&pco_Picture);
  // An array that could not grow keeps nothing of the picture.
  if (pco_List->n_GetCount() == n_Before && pco_Picture) v_DeletePicture(pco_Picture);
}

void SubstitutionEngine::sv_Clear(CT_VoidArray* pco_List) {
  while (pco_List->n_GetCount() != 0) {
    CT_CString* pco_Picture = nullptr;
    pco_List->v_GetAt(&pco_Picture, 1);
    pco_List->v_Delete(1);
    if (pco_Picture) v_DeletePicture(pco_Picture);
  }
}

HRESULT SubstitutionEngine::sh_ToArray(const CT_VoidArray* pcco_List, VARIANT* pso_Result) {
  VariantInit(pso_Result);
  const uint32_t n_Count = pcco_List->n_GetCount();
  SAFEARRAYBOUND so_Bound = {n_Count, 0};
  SAFEARRAY* pso_Array = SafeArrayCreate(VT_BSTR, 1, &so_Bound);
  if (!pso_Array) return E_OUTOFMEMORY;
  for (uint32_t n = 0; n < n_Count; ++n) {
    CT_CString* pco_Picture = nullptr;
    pcco_List->v_GetAt(&pco_Picture, n + 1);
    // Widened with the code page the entry carries.
    const CT_UString co_Wide = pco_Picture ? CT_UString(pco_Picture) : CT_UString();
    // A picture that did not survive the widening must not pass as an empty one.
    const bool b_Lost = pco_Picture && pco_Picture->vn_GetLength() != 0 && co_Wide.vn_GetLength() == 0;
    BSTR pu_Text = b_Lost ? nullptr : SysAllocString(co_Wide.qcuz_Get());
    LONG n_Index = static_cast<LONG>(n);
    const HRESULT h_Put = pu_Text ? SafeArrayPutElement(pso_Array, &n_Index, pu_Text) : E_OUTOFMEMORY;
    SysFreeString(pu_Text);
    if (FAILED(h_Put)) {
      SafeArrayDestroy(pso_Array);
      return E_OUTOFMEMORY;
    }
  }
  pso_Result->vt = VT_ARRAY | VT_BSTR;
  pso_Result->parray = pso_Array;
  return S_OK;
}

HRESULT SubstitutionEngine::GetShortDateList(VARIANT* pso_Result) const {
  return sh_ToArray(&co_ShortDates, pso_Result);
}

HRESULT SubstitutionEngine::GetLongDateList(VARIANT* pso_Result) const { return sh_ToArray(&co_LongDates, pso_Result); }

HRESULT SubstitutionEngine::GetTimeStyleList(VARIANT* pso_Result) const { return sh_ToArray(&co_Times, pso_Result); }

void SubstitutionEngine::GetDateSample(const CT_String* pcco_Picture, CT_String* pco_Result) const {
  const CT_Time co_Now(CT_Time::ke_Current);
  co_Now.v_FormatDate(pco_Result, pcco_Picture, n_TargetLocale, n_Calendar != 0 ? DATE_USE_ALT_CALENDAR : 0);
}

void SubstitutionEngine::GetTimeSample(const CT_String* pcco_Picture, CT_String* pco_Result) const {
  const CT_Time co_Now(CT_Time::ke_Current);
  co_Now.v_FormatTime(pco_Result, pcco_Picture, n_TargetLocale);
}

static_assert(SubstitutionEngine::kn_SampleRoom == CT_Time::kn_RenderRoom);

uint32_t SubstitutionEngine::GetDateSample(const WCHAR* qcuz_Picture, WCHAR (&au_Out)[kn_SampleRoom]) const {
  return CT_Time::sn_FormatCurrentDate(au_Out, qcuz_Picture, n_TargetLocale,
                                       n_Calendar != 0 ? DATE_USE_ALT_CALENDAR : 0);
}

uint32_t SubstitutionEngine::GetTimeSample(const WCHAR* qcuz_Picture, WCHAR (&au_Out)[kn_SampleRoom]) const {
  return CT_Time::sn_FormatCurrentTime(au_Out, qcuz_Picture, n_TargetLocale);
}

void SubstitutionEngine::GetNumberSample(const CT_String* pcco_Digit, const CT_String* pcco_Decimal,
                                         CT_String* pco_Result) const {
  const st_Separator so_Group = so_Separator(pcco_Digit);
  const st_Separator so_Decimal = so_Separator(pcco_Decimal);
  constexpr char kc_GroupMark = '\x01', kc_DecimalMark = '\x02';
  const bool b_Whole = (so_Group.n_Bytes > 1 || so_Decimal.n_Bytes > 1) && so_Group.ac_Bytes[0] != kc_DecimalMark &&
                       so_Decimal.ac_Bytes[0] != kc_GroupMark;
  if (!b_Whole) {
    sv_FormatNumber(pco_Result, kn_SampleNumber, CT_String::kn_All, so_Group.ac_Bytes[0], so_Decimal.ac_Bytes[0],
                    kn_SampleDecimals);
    return;
  }
  // The formatter places single bytes: marks stand in for the longer characters.
  CT_CString co_Field(0);
  sv_FormatNumber(&co_Field, kn_SampleNumber, CT_String::kn_All,
                  so_Group.n_Bytes > 1 ? kc_GroupMark : so_Group.ac_Bytes[0],
                  so_Decimal.n_Bytes > 1 ? kc_DecimalMark : so_Decimal.ac_Bytes[0], kn_SampleDecimals);
  std::string s_Text;
  for (const char* qcc = co_Field.qccz_Get(); *qcc; ++qcc) {
    if (*qcc == kc_GroupMark && so_Group.n_Bytes > 1)
      s_Text.append(so_Group.ac_Bytes, so_Group.n_Bytes);
    else if (*qcc == kc_DecimalMark && so_Decimal.n_Bytes > 1)
      s_Text.append(so_Decimal.ac_Bytes, so_Decimal.n_Bytes);
    else
      s_Text.push_back(*qcc);
  }
  pco_Result->v_Set(s_Text.c_str(), CT_String::kn_All, CT_String::kn_OwnCodePage);
}

void SubstitutionEngine::GetCalendarNames(CT_String* pco_Default, CT_String* pco_Alternative) const {
  CT_CString co_Default(0);
  CT_CString co_Alternative(0);
  CT_Calendar::b_GetCalendarName(n_TargetLocale, &co_Default);
  CT_Calendar::b_GetAlternativeCalendarName(n_TargetLocale, &co_Alternative);
  // Each name keeps the code page its bytes are in, which the caller reads it with.
  pco_Default->v_Set(co_Default.qccz_Get(), CT_String::kn_All, co_Default.n_GetCodePage());
  pco_Alternative->v_Set(co_Alternative.qccz_Get(), CT_String::kn_All, co_Alternative.n_GetCodePage());
}
