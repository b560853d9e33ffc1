#pragma once

#include "Platform.h"

// The type information of ISubstitution for IDispatch, loaded once per process from the
// registered type library with the locale of the first call that needs it (with none
// registered, from the module's own library), under the module's type-information lock, and
// released when the module terminates. While it cannot
// be loaded, every call tries again and answers the loading error. With it comes a cache of
// the interface's method names, matched exactly, before the type information's own lookup.
class CTypeInfoHolder {
 public:
  // The type information without a reference added; valid until the module terminates.
  static HRESULT sh_Get(LCID n_Locale, ITypeInfo** ppco_Info);
  static HRESULT sh_GetIDsOfNames(LCID n_Locale, LPOLESTR* ppu_Names, UINT n_Names, DISPID* pn_Ids);

 private:
  static HRESULT sh_Load(LCID n_Locale);
  static void WINAPI sv_Release(DWORD_PTR n_Data);
};
