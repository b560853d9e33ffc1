#include "Substitution.h"

#include "CString.h"
#include "ErrorReport.h"
#include "SubstitutionsModule.h"
#include "UString.h"
#include "TypeInfoHolder.h"

namespace {
// The failure of a conversion that gave nothing: the thread's error, or a lack of memory.
HRESULT h_FromLastError() {
  const DWORD n_Error = GetLastError();
  return n_Error != ERROR_SUCCESS && n_Error != ERROR_NOT_ENOUGH_MEMORY && n_Error != ERROR_OUTOFMEMORY
             ? HRESULT_FROM_WIN32(n_Error)
             : E_OUTOFMEMORY;
}

// A BSTR argument into a string: into a narrow one in the code page it was made with, or a
// wide one. A null BSTR is the empty text, as automation defines it; a text that has
// characters but comes out empty did not convert (no memory, or the code page refused it).
template <class t_String>
HRESULT h_FromBstr(BSTR pu_Text, t_String* pco_Result) {
  static const OLECHAR sau_Empty[1] = {0};
  const OLECHAR* pcu_Text = pu_Text ? pu_Text : sau_Empty;
  SetLastError(ERROR_SUCCESS);
  pco_Result->vv_Set(pcu_Text, CT_String::kn_All);
  return pcu_Text[0] == 0 || pco_Result->vn_GetLength() != 0 ? S_OK : h_FromLastError();
}

HRESULT h_ToBstr(const CT_UString* pcco_Text, BSTR* ppu_Result) {
  *ppu_Result = SysAllocStringLen(pcco_Text->qcuz_Get(), pcco_Text->vn_GetLength());
  return *ppu_Result ? S_OK : E_OUTOFMEMORY;
}

// A narrow result's text, read with the code page it carries by the library's own
// conversion, the one that made it. *ppu_Result is null when the conversion fails.
HRESULT h_ToBstr(const CT_CString* pcco_Text, BSTR* ppu_Result) {
  *ppu_Result = nullptr;
  SetLastError(ERROR_SUCCESS);
  const CT_UString co_Wide(pcco_Text);
  if (pcco_Text->vn_GetLength() != 0 && co_Wide.vn_GetLength() == 0) return h_FromLastError();
  return h_ToBstr(&co_Wide, ppu_Result);
}

// The dispatch identifiers whose calls the object's own Invoke shapes for script engines.
constexpr DISPID kn_DateSample = 1, kn_TimeSample = 2, kn_NumberSample = 3;
constexpr DISPID kn_ShortDateList = 5, kn_LongDateList = 6, kn_TimeStyleList = 7, kn_CalendarNames = 9;

// A method's failure, left explained for its caller's thread.
HRESULT h_Checked(DISPID n_Id, HRESULT h_Result) {
  return FAILED(h_Result)
             ? substitution_errors::sh_Report(n_Id, substitution_errors::en_Problem::ke_Failed, -1, h_Result)
             : h_Result;
}
HRESULT h_NullResult(DISPID n_Id, int n_Parameter) {
  return substitution_errors::sh_Report(n_Id, substitution_errors::en_Problem::ke_NullPointer, n_Parameter, E_POINTER);
}

bool b_IsVariantReference(const VARIANT& so_Argument) {
  return so_Argument.vt == (VT_BYREF | VT_VARIANT) && so_Argument.pvarVal != nullptr;
}

// A list of BSTRs as the array of VARIANTs that script engines index: the same entries in
// the same order, lower bound 0. The BSTRs move into the new array; *pso_List holds the
// new array on success and is unchanged on failure.
HRESULT h_ToVariantList(VARIANT* pso_List) {
  if (pso_List->vt != (VT_ARRAY | VT_BSTR) || !pso_List->parray) return E_UNEXPECTED;
  SAFEARRAY* pso_Texts = pso_List->parray;
  LONG n_Lower = 0, n_Upper = -1;
  HRESULT h_Result = SafeArrayGetLBound(pso_Texts, 1, &n_Lower);
  if (SUCCEEDED(h_Result)) h_Result = SafeArrayGetUBound(pso_Texts, 1, &n_Upper);
  if (FAILED(h_Result)) return h_Result;
  // Bounds 0 to 4 give 5 entries; an empty list has its upper bound one below the lower and gives
  // 0.
  const ULONG n_Count = static_cast<ULONG>(n_Upper - n_Lower + 1);
  SAFEARRAY* pso_Items = SafeArrayCreateVector(VT_VARIANT, 0, n_Count);
  if (!pso_Items) return E_OUTOFMEMORY;
  BSTR* ppu_Texts = nullptr;
  VARIANT* pso_Entries = nullptr;
  h_Result = SafeArrayAccessData(pso_Texts, reinterpret_cast<void**>(&ppu_Texts));
  if (SUCCEEDED(h_Result)) {
    h_Result = SafeArrayAccessData(pso_Items, reinterpret_cast<void**>(&pso_Entries));
    if (SUCCEEDED(h_Result)) {
      for (ULONG n = 0; n < n_Count; ++n) {
        pso_Entries[n].vt = VT_BSTR;
        pso_Entries[n].bstrVal = ppu_Texts[n];
        // Ownership passes to the new array. The old slot must be null, or SafeArrayDestroy below
        // would free a string that the new array still holds.
        ppu_Texts[n] = nullptr;
      }
      SafeArrayUnaccessData(pso_Items);
    }
    SafeArrayUnaccessData(pso_Texts);
  }
  // Strings move only when both arrays are accessible, so at this point none has moved: the new
  // array is empty and the caller's list is still whole.
  if (FAILED(h_Result)) {
    SafeArrayDestroy(pso_Items);
    return h_Result;
  }
  SafeArrayDestroy(pso_Texts);
  pso_List->vt = VT_ARRAY | VT_VARIANT;
  pso_List->parray = pso_Items;
  return S_OK;
}

void* pv_HeapNew(size_t n_Size) { return HeapAlloc(GetProcessHeap(), 0, n_Size); }
void v_HeapDelete(void* pv) {
  if (pv) HeapFree(GetProcessHeap(), 0, pv);
}
}  // namespace

// The count starts at 0 and the first successful QueryInterface raises it to 1. The outer object
// is kept without a reference, since it owns this one and a counted pointer back would keep both
// alive for ever. The module stays locked until the destructor.
CSubstitution::CSubstitution(IUnknown* pco_OuterObject) : n_References(0), pco_Outer(pco_OuterObject) {
  InitializeCriticalSection(&so_EngineLock);
  v_LockModule();
}

CSubstitution::~CSubstitution() {
  DeleteCriticalSection(&so_EngineLock);
  v_UnlockModule();
}

// Being noexcept, it may return null, and the new expression then skips the constructor and yields
// null, which sh_CreateInstance tests. Memory from here must go back through the matching delete,
// to the same process heap.
void* CSubstitution::operator new(size_t n_Size, const std::nothrow_t&) noexcept { return pv_HeapNew(n_Size); }
void CSubstitution::operator delete(void* pv) noexcept { v_HeapDelete(pv); }

HRESULT WINAPI CSubstitution::sh_CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  HRESULT h_Result;
  if (pv) {
    // An outer object must ask for IUnknown first: only that pointer controls the wrapper's own
    // count, while the other interfaces forward to the outer object.
    if (!IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    auto* pco_Object = new (std::nothrow) CSubstitutionAggregate(static_cast<IUnknown*>(pv));
    if (!pco_Object) return E_OUTOFMEMORY;
    h_Result = pco_Object->QueryInterface(riid, ppv);
    // A failed query leaves the count at 0, so the object is deleted directly; Release would take
    // the count below zero.
    if (FAILED(h_Result)) delete pco_Object;
  } else {
    auto* pco_Object = new (std::nothrow) CSubstitution(nullptr);
    if (!pco_Object) return E_OUTOFMEMORY;
    h_Result = pco_Object->QueryInterface(riid, ppv);
    if (FAILED(h_Result)) delete pco_Object;
  }
  return h_Result;
}

HRESULT CSubstitution::InternalQueryInterface(REFIID riid, void** ppv) {
  char* pc_This = reinterpret_cast<char*>(this);
  // Distance from the object's start to its ISubstitution part, which the table needs to find the
  // interface. IDispatch uses the same one, as ISubstitution derives from it.
  const DWORD_PTR n_Dual = static_cast<DWORD_PTR>(reinterpret_cast<char*>(static_cast<ISubstitution*>(this)) - pc_This);
  const DWORD_PTR n_ErrorInfo =
      static_cast<DWORD_PTR>(reinterpret_cast<char*>(static_cast<ISupportErrorInfo*>(this)) - pc_This);
  // The first entry also answers a request for IUnknown, so it must stay a simple offset entry.
  const _ATL_INTMAP_ENTRY aso_Interfaces[] = {
      {&IID_ISubstitution, n_Dual, _ATL_SIMPLEMAPENTRY},
      {&IID_IDispatch, n_Dual, _ATL_SIMPLEMAPENTRY},
      {&IID_ISupportErrorInfo, n_ErrorInfo, _ATL_SIMPLEMAPENTRY},
      {nullptr, 0, nullptr},
  };
  return AtlInternalQueryInterface(this, aso_Interfaces, riid, ppv);
}

HRESULT STDMETHODCALLTYPE CSubstitution::QueryInterface(REFIID riid, void** ppv) {
  return pco_Outer ? pco_Outer->QueryInterface(riid, ppv) : InternalQueryInterface(riid, ppv);
}

ULONG STDMETHODCALLTYPE CSubstitution::AddRef() {
  return pco_Outer ? pco_Outer->AddRef() : n_References.fetch_add(1) + 1;
}

ULONG STDMETHODCALLTYPE CSubstitution::Release() {
  if (pco_Outer) return pco_Outer->Release();
  const ULONG n_Left = n_References.fetch_sub(1) - 1;
  if (n_Left == 0) delete this;
  return n_Left;
}

HRESULT STDMETHODCALLTYPE CSubstitution::GetTypeInfoCount(UINT* pn_Count) {
  if (!pn_Count) return E_POINTER;
  *pn_Count = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSubstitution::GetTypeInfo(UINT, LCID n_Locale, ITypeInfo** ppco_Info) {
  if (!ppco_Info) return E_POINTER;
  *ppco_Info = nullptr;
  ITypeInfo* pco_Info = nullptr;
  const HRESULT h_Result = CTypeInfoHolder::sh_Get(n_Locale, &pco_Info);
  if (FAILED(h_Result)) return h_Result;
  // sh_Get lends its pointer, and Invoke uses it without a Release; the reference handed to the
  // caller is therefore added here.
  pco_Info->AddRef();
  *ppco_Info = pco_Info;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSubstitution::GetIDsOfNames(REFIID, LPOLESTR* ppu_Names, UINT n_Names, LCID n_Locale,
                                                       DISPID* pn_Ids) {
  return CTypeInfoHolder::sh_GetIDsOfNames(n_Locale, ppu_Names, n_Names, pn_Ids);
}

// Script engines index only arrays of VARIANTs and pass their variables as references to
// VARIANTs, which the type information's Invoke refuses for a BSTR* parameter; engines that
// pass arguments by value (JScript, .NET) receive only what a call returns. So this Invoke
// carries out the four methods with only [out] parameters itself: the lists come back as
// arrays of VARIANTs, into the variable given or, called without one, as the result; the
// calendar names go into references to VARIANTs or to BSTRs, or come back as an array of
// the two. A date or time sample with its one text argument, the calls made most, succeeds
// here as the type information would carry it out; any other call, and those when they
// fail, goes to the type information as it is. Every failure comes back explained.
HRESULT STDMETHODCALLTYPE CSubstitution::Invoke(DISPID n_Id, REFIID, LCID n_Locale, WORD n_Flags,
                                                DISPPARAMS* pso_Params, VARIANT* pso_Result, EXCEPINFO* pso_Exception,
                                                UINT* pn_ArgError) {
  ITypeInfo* pco_Info = nullptr;
  HRESULT h_Result = CTypeInfoHolder::sh_Get(n_Locale, &pco_Info);
  if (FAILED(h_Result)) return h_Result;
  if ((n_Id == kn_DateSample || n_Id == kn_TimeSample) && (n_Flags & DISPATCH_METHOD) && pso_Params &&
      pso_Params->cNamedArgs == 0 && pso_Params->cArgs == 1 && pso_Params->rgvarg &&
      pso_Params->rgvarg[0].vt == VT_BSTR) {
    BSTR pu_Sample = nullptr;
    const BSTR pu_Picture = pso_Params->rgvarg[0].bstrVal;
    if (SUCCEEDED(n_Id == kn_DateSample ? GetDateSample(pu_Picture, &pu_Sample)
                                        : GetTimeSample(pu_Picture, &pu_Sample))) {
      if (pso_Result) {
        VariantInit(pso_Result);
        pso_Result->vt = VT_BSTR;
        pso_Result->bstrVal = pu_Sample;
      } else {
        SysFreeString(pu_Sample);
      }
      return S_OK;
    }
    // Nothing was kept: the type information makes the call again and reports its failure.
    SysFreeString(pu_Sample);
  }
  const bool b_List = n_Id == kn_ShortDateList || n_Id == kn_LongDateList || n_Id == kn_TimeStyleList;
  if ((n_Flags & DISPATCH_METHOD) && pso_Params && (b_List || n_Id == kn_CalendarNames))
    return h_InvokeResults(n_Id, pso_Params, pso_Result, pso_Exception, pn_ArgError);
  h_Result = pco_Info->Invoke(static_cast<ISubstitution*>(this), n_Id, n_Flags, pso_Params, pso_Result, pso_Exception,
                              pn_ArgError);
  if (h_Result == DISP_E_EXCEPTION) {
    substitution_errors::sv_CompleteException(pso_Exception);
  } else if (h_Result == DISP_E_BADPARAMCOUNT || h_Result == DISP_E_TYPEMISMATCH ||
             h_Result == DISP_E_PARAMNOTOPTIONAL || h_Result == DISP_E_PARAMNOTFOUND) {
    h_Result = sh_ExplainArguments(n_Id, h_Result, pso_Params, pso_Exception, pn_ArgError);
  }
  return h_Result;
}

// Which argument the type information refused, and why, in words: the first [in] argument
// that is missing or does not convert to its parameter's type.
HRESULT CSubstitution::sh_ExplainArguments(DISPID n_Id, HRESULT h_Result, const DISPPARAMS* pso_Params,
                                           EXCEPINFO* pso_Exception, UINT* pn_ArgError) {
  using namespace substitution_errors;
  if (h_Result == DISP_E_BADPARAMCOUNT || !pso_Params || !pso_Params->rgvarg)
    return sh_Raise(n_Id, en_Problem::ke_Count, -1, h_Result, pso_Exception);
  const int n_Given = static_cast<int>(pso_Params->cArgs);
  const int n_In = sn_InParameters(n_Id) < n_Given ? sn_InParameters(n_Id) : n_Given;
  for (int n = 0; n < n_In; ++n) {
    const UINT n_Index = static_cast<UINT>(n_Given - 1 - n);  // arguments come last first
    const VARIANT& so_Argument = pso_Params->rgvarg[n_Index];
    const bool b_Missing = so_Argument.vt == VT_ERROR && so_Argument.scode == DISP_E_PARAMNOTFOUND;
    VARIANT so_Converted;
    VariantInit(&so_Converted);
    const bool b_Fits = !b_Missing && SUCCEEDED(VariantChangeType(&so_Converted, const_cast<VARIANT*>(&so_Argument), 0,
                                                                  se_InType(n_Id, n)));
    VariantClear(&so_Converted);
    if (b_Fits) continue;
    if (pn_ArgError) *pn_ArgError = n_Index;
    return sh_Raise(n_Id, b_Missing ? en_Problem::ke_Missing : en_Problem::ke_WrongType, n, h_Result, pso_Exception,
                    &so_Argument);
  }
  return sh_Raise(n_Id, en_Problem::ke_WrongType, -1, h_Result, pso_Exception);
}

// The lists and the calendar names, for script engines (see Invoke).
HRESULT CSubstitution::h_InvokeResults(DISPID n_Id, DISPPARAMS* pso_Params, VARIANT* pso_Result,
                                       EXCEPINFO* pso_Exception, UINT* pn_ArgError) {
  using namespace substitution_errors;
  const bool b_List = n_Id != kn_CalendarNames;
  if (pso_Params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  const UINT n_Expected = b_List ? 1 : 2;
  const UINT n_Given = pso_Params->cArgs;
  if (n_Given != n_Expected && n_Given != 0)
    return sh_Raise(n_Id, en_Problem::ke_Count, -1, DISP_E_BADPARAMCOUNT, pso_Exception);
  if (n_Given != 0 && !pso_Params->rgvarg) return E_INVALIDARG;
  for (UINT n = 0; n < n_Given; ++n) {
    const VARIANT& so_Argument = pso_Params->rgvarg[n];
    const bool b_BstrReference = so_Argument.vt == (VT_BYREF | VT_BSTR) && so_Argument.pbstrVal;
    if (!b_IsVariantReference(so_Argument) && (b_List || !b_BstrReference)) {
      if (pn_ArgError) *pn_ArgError = n;
      return sh_Raise(n_Id, en_Problem::ke_WrongType, static_cast<int>(n_Expected - 1 - n), DISP_E_TYPEMISMATCH,
                      pso_Exception, &so_Argument);
    }
  }
  VARIANT so_Value;
  VariantInit(&so_Value);
  HRESULT h_Result = b_List ? h_ScriptList(n_Id, &so_Value) : h_ScriptNames(&so_Value);
  if (FAILED(h_Result)) {
    VariantClear(&so_Value);
    return sh_Raise(n_Id, en_Problem::ke_Failed, -1, h_Result, pso_Exception);
  }
  if (n_Given == 0) {
    if (pso_Result)
      *pso_Result = so_Value;
    else
      VariantClear(&so_Value);
    return S_OK;
  }
  if (b_List) {
    VARIANT* pso_Target = pso_Params->rgvarg[0].pvarVal;
    VariantClear(pso_Target);
    *pso_Target = so_Value;
  } else {
    // The two names move out of the array; arguments come last first: rgvarg[1] is the
    // default calendar's name.
    VARIANT* pso_Names = nullptr;
    SafeArrayAccessData(so_Value.parray, reinterpret_cast<void**>(&pso_Names));
    for (UINT n = 0; n < 2; ++n) {
      VARIANT& so_Argument = pso_Params->rgvarg[1 - n];
      const BSTR pu_Name = pso_Names[n].bstrVal;
      pso_Names[n].vt = VT_EMPTY;
      if (b_IsVariantReference(so_Argument)) {
        // A script's variable: what it held before is its own to give up.
        VariantClear(so_Argument.pvarVal);
        so_Argument.pvarVal->vt = VT_BSTR;
        so_Argument.pvarVal->bstrVal = pu_Name;
      } else {
        *so_Argument.pbstrVal = pu_Name;  // an [out] BSTR, overwritten as the type information does
      }
    }
    SafeArrayUnaccessData(so_Value.parray);
    VariantClear(&so_Value);
  }
  if (pso_Result) VariantInit(pso_Result);
  return S_OK;
}

HRESULT CSubstitution::h_ScriptList(DISPID n_Id, VARIANT* pso_List) {
  HRESULT h_Result = n_Id == kn_ShortDateList  ? GetShortDateList(pso_List)
                     : n_Id == kn_LongDateList ? GetLongDateList(pso_List)
                                               : GetTimeStyleList(pso_List);
  if (SUCCEEDED(h_Result)) h_Result = h_ToVariantList(pso_List);
  return h_Result;
}

// The two calendar names as an array of two VARIANTs holding text.
HRESULT CSubstitution::h_ScriptNames(VARIANT* pso_Names) {
  BSTR apu_Names[2] = {nullptr, nullptr};
  HRESULT h_Result = GetCalendarNames(&apu_Names[0], &apu_Names[1]);
  if (FAILED(h_Result)) return h_Result;
  SAFEARRAY* pso_Array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  VARIANT* pso_Items = nullptr;
  if (!pso_Array || FAILED(SafeArrayAccessData(pso_Array, reinterpret_cast<void**>(&pso_Items)))) {
    SysFreeString(apu_Names[0]);
    SysFreeString(apu_Names[1]);
    if (pso_Array) SafeArrayDestroy(pso_Array);
    return E_OUTOFMEMORY;
  }
  for (int n = 0; n < 2; ++n) {
    pso_Items[n].vt = VT_BSTR;
    pso_Items[n].bstrVal = apu_Names[n];
  }
  SafeArrayUnaccessData(pso_Array);
  pso_Names->vt = VT_ARRAY | VT_VARIANT;
  pso_Names->parray = pso_Array;
  return S_OK;
}

HRESULT CSubstitution::h_Sample(DISPID n_Id, BSTR pu_Picture, BSTR* ppu_Result) {
  WCHAR au_Text[SubstitutionEngine::kn_SampleRoom];
  // A rendering the platform refuses comes back empty, with the platform's error left.
  SetLastError(ERROR_SUCCESS);
  const uint32_t n_Units = Locked([&](SubstitutionEngine& co) {
    return n_Id == kn_DateSample ? co.GetDateSample(pu_Picture, au_Text) : co.GetTimeSample(pu_Picture, au_Text);
  });
  *ppu_Result = SysAllocStringLen(au_Text, n_Units);
  return *ppu_Result ? S_OK : h_Checked(n_Id, E_OUTOFMEMORY);
}

HRESULT STDMETHODCALLTYPE CSubstitution::GetDateSample(BSTR bstrFormat, BSTR* bstrResult) {
  if (!bstrResult) return h_NullResult(kn_DateSample, 1);
  *bstrResult = nullptr;
  return h_Sample(kn_DateSample, bstrFormat, bstrResult);
}

HRESULT STDMETHODCALLTYPE CSubstitution::GetTimeSample(BSTR bstrFormat, BSTR* bstrResult) {
  if (!bstrResult) return h_NullResult(kn_TimeSample, 1);
  *bstrResult = nullptr;
  return h_Sample(kn_TimeSample, bstrFormat, bstrResult);
}

HRESULT STDMETHODCALLTYPE CSubstitution::GetNumberSample(BSTR digit, BSTR decimal, BSTR* bstrResult) {
  if (!bstrResult) return h_NullResult(kn_NumberSample, 2);
  *bstrResult = nullptr;
  // UTF-8 holds every separator a client may give, whatever the system's code page.
  CT_CString co_Result(CP_UTF8);
  CT_CString co_Decimal(CP_UTF8);
  CT_CString co_Digit(CP_UTF8);
  HRESULT h_Result = h_FromBstr(decimal, &co_Decimal);
  if (SUCCEEDED(h_Result)) h_Result = h_FromBstr(digit, &co_Digit);
  if (FAILED(h_Result)) return h_Checked(kn_NumberSample, h_Result);
  Locked([&](SubstitutionEngine& co) { co.GetNumberSample(&co_Digit, &co_Decimal, &co_Result); });
  return h_Checked(kn_NumberSample, h_ToBstr(&co_Result, bstrResult));
}

HRESULT STDMETHODCALLTYPE CSubstitution::SetTargetLocale(LONG locale) {
  Locked([&](SubstitutionEngine& co) { co.SetTargetLocale(static_cast<uint32_t>(locale)); });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSubstitution::GetShortDateList(VARIANT* varShort) {
  if (!varShort) return h_NullResult(kn_ShortDateList, 0);
  return h_Checked(kn_ShortDateList, Locked([&](SubstitutionEngine& co) { return co.GetShortDateList(varShort); }));
}

HRESULT STDMETHODCALLTYPE CSubstitution::GetLongDateList(VARIANT* varLong) {
  if (!varLong) return h_NullResult(kn_LongDateList, 0);
  return h_Checked(kn_LongDateList, Locked([&](SubstitutionEngine& co) { return co.GetLongDateList(varLong); }));
}

HRESULT STDMETHODCALLTYPE CSubstitution::GetTimeStyleList(VARIANT* varTime) {
  if (!varTime) return h_NullResult(kn_TimeStyleList, 0);
  return h_Checked(kn_TimeStyleList, Locked([&](SubstitutionEngine& co) { return co.GetTimeStyleList(varTime); }));
}

HRESULT STDMETHODCALLTYPE CSubstitution::SetCalendar(LONG Calendar) {
  Locked([&](SubstitutionEngine& co) { co.SetCalendar(Calendar); });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSubstitution::GetCalendarNames(BSTR* bstrDefault, BSTR* bstrAlternative) {
  if (!bstrDefault || !bstrAlternative) return h_NullResult(kn_CalendarNames, bstrDefault ? 1 : 0);
  *bstrDefault = nullptr;
  *bstrAlternative = nullptr;
  CT_CString co_Default(0);
  CT_CString co_Alternative(0);
  Locked([&](SubstitutionEngine& co) { co.GetCalendarNames(&co_Default, &co_Alternative); });
  HRESULT h_Result = h_ToBstr(&co_Default, bstrDefault);
  if (SUCCEEDED(h_Result)) h_Result = h_ToBstr(&co_Alternative, bstrAlternative);
  if (FAILED(h_Result)) {
    SysFreeString(*bstrDefault);
    *bstrDefault = nullptr;
  }
  return h_Checked(kn_CalendarNames, h_Result);
}

HRESULT STDMETHODCALLTYPE CSubstitution::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_ISubstitution) ? S_OK : S_FALSE;
}

// The inner object gets the outer pointer and forwards its reference calls there. It is a member,
// so it lives exactly as long as the wrapper.
CSubstitutionAggregate::CSubstitutionAggregate(IUnknown* pco_Outer) : n_References(0), co_Inner(pco_Outer) {}

void* CSubstitutionAggregate::operator new(size_t n_Size, const std::nothrow_t&) noexcept { return pv_HeapNew(n_Size); }
void CSubstitutionAggregate::operator delete(void* pv) noexcept { v_HeapDelete(pv); }

HRESULT STDMETHODCALLTYPE CSubstitutionAggregate::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IUnknown is the one interface answered by the wrapper itself; forwarding it would hand the
  // outer object its own pointer and leave the wrapper with no reference.
  if (IsEqualIID(riid, IID_IUnknown)) {
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  return co_Inner.InternalQueryInterface(riid, ppv);
}

ULONG STDMETHODCALLTYPE CSubstitutionAggregate::AddRef() { return n_References.fetch_add(1) + 1; }

// The last Release on this IUnknown destroys the wrapper and its inner object together; references
// to the other interfaces are counted by the outer object.
ULONG STDMETHODCALLTYPE CSubstitutionAggregate::Release() {
  const ULONG n_Left = n_References.fetch_sub(1) - 1;
  if (n_Left == 0) delete this;
  return n_Left;
}
