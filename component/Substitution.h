#pragma once

#include <atomic>
#include <new>

#include "Platform.h"
#include "Substitutions.h"
#include "SubstitutionEngine.h"

// The automation class Substitution: the dual interface ISubstitution (IDispatch on the same
// pointer, which is also the object's IUnknown) and ISupportErrorInfo on a second pointer.
// Each method hands its BSTR arguments to the engine (pictures wide, separators as UTF-8),
// runs it under the object's own lock, and hands the results back as new BSTRs: the samples
// as the engine renders them wide, other texts read with the code page they carry; no
// exception leaves a method, and a failing one leaves its explanation for the caller
// (ErrorReport.h).
// Created plain, the object counts its own references and deletes itself at zero; created
// inside an outer object, its IUnknown methods go to the outer one and the wrapper
// CSubstitutionAggregate owns it. Every living object holds one lock on the module.
//
// No virtual function may be added to this class: hosts call the interfaces by slot.
class CSubstitution final : public ISubstitution, public ISupportErrorInfo {
 public:
  explicit CSubstitution(IUnknown* pco_Outer);
  ~CSubstitution();
  CSubstitution(const CSubstitution&) = delete;
  CSubstitution& operator=(const CSubstitution&) = delete;

  // Memory for objects comes from the process heap; a failed allocation answers null.
  static void* operator new(size_t n_Size, const std::nothrow_t&) noexcept;
  static void operator delete(void* pv) noexcept;

  // The instance creator of the object map: plain when pv is null, else aggregated in the
  // outer object pv (which must then ask for IUnknown).
  static HRESULT WINAPI sh_CreateInstance(void* pv, REFIID riid, LPVOID* ppv);

  // The interface table lookup, without the outer object.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pn_Count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT n_Index, LCID n_Locale, ITypeInfo** ppco_Info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* ppu_Names, UINT n_Names, LCID n_Locale,
                                          DISPID* pn_Ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID n_Id, REFIID riid, LCID n_Locale, WORD n_Flags, DISPPARAMS* pso_Params,
                                   VARIANT* pso_Result, EXCEPINFO* pso_Exception, UINT* pn_ArgError) override;

  // ISubstitution
  HRESULT STDMETHODCALLTYPE GetDateSample(BSTR bstrFormat, BSTR* bstrResult) override;
  HRESULT STDMETHODCALLTYPE GetTimeSample(BSTR bstrFormat, BSTR* bstrResult) override;
  HRESULT STDMETHODCALLTYPE GetNumberSample(BSTR digit, BSTR decimal, BSTR* bstrResult) override;
  HRESULT STDMETHODCALLTYPE SetTargetLocale(LONG locale) override;
  HRESULT STDMETHODCALLTYPE GetShortDateList(VARIANT* varShort) override;
  HRESULT STDMETHODCALLTYPE GetLongDateList(VARIANT* varLong) override;
  HRESULT STDMETHODCALLTYPE GetTimeStyleList(VARIANT* varTime) override;
  HRESULT STDMETHODCALLTYPE SetCalendar(LONG Calendar) override;
  HRESULT STDMETHODCALLTYPE GetCalendarNames(BSTR* bstrDefault, BSTR* bstrAlternative) override;

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  // The parts of Invoke that are the object's own (not virtual: the interfaces' tables stay
  // as they are).
  HRESULT h_InvokeResults(DISPID n_Id, DISPPARAMS* pso_Params, VARIANT* pso_Result, EXCEPINFO* pso_Exception,
                          UINT* pn_ArgError);
  static HRESULT sh_ExplainArguments(DISPID n_Id, HRESULT h_Result, const DISPPARAMS* pso_Params,
                                     EXCEPINFO* pso_Exception, UINT* pn_ArgError);
  HRESULT h_ScriptList(DISPID n_Id, VARIANT* pso_List);
  HRESULT h_ScriptNames(VARIANT* pso_Names);
  // The date or time sample (dispatch identifier 1 or 2) into a new BSTR.
  HRESULT h_Sample(DISPID n_Id, BSTR pu_Picture, BSTR* ppu_Result);

  // Runs an engine operation under the object's lock.
  template <class t_Operation>
  auto Locked(t_Operation&& o_Operation) {
    struct st_Hold {
      CRITICAL_SECTION* pso;
      ~st_Hold() { LeaveCriticalSection(pso); }
    };
    EnterCriticalSection(&so_EngineLock);
    st_Hold so_Hold{&so_EngineLock};
    return o_Operation(co_Engine);
  }

  std::atomic<ULONG> n_References;
  IUnknown* pco_Outer;  // the aggregating object, or null
  CRITICAL_SECTION so_EngineLock;
  SubstitutionEngine co_Engine;
};

// The aggregated form: its IUnknown answers IUnknown itself and every other interface from
// the inner object, whose own IUnknown methods reach the outer object. Releasing the last
// reference of the wrapper destroys the inner object.
class CSubstitutionAggregate final : public IUnknown {
 public:
  explicit CSubstitutionAggregate(IUnknown* pco_Outer);
  CSubstitutionAggregate(const CSubstitutionAggregate&) = delete;
  CSubstitutionAggregate& operator=(const CSubstitutionAggregate&) = delete;

  static void* operator new(size_t n_Size, const std::nothrow_t&) noexcept;
  static void operator delete(void* pv) noexcept;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

 private:
  std::atomic<ULONG> n_References;
  CSubstitution co_Inner;
};
