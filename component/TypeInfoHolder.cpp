/*
 * Loads the type information of ISubstitution on first demand and shares it, with a table of its
 * method names, across the module until termination. The first sh_Get call loads under the
 * module's type-information lock; later calls read the published pointer without locking. Loading
 * tries the registered library first, then the one inside the module. Name lookups search the
 * table and fall back to the type information. The table is written before the pointer is
 * published, so it may be read only after sh_Get has succeeded.
 */
#include "TypeInfoHolder.h"

#include <atomic>

#include "Substitutions.h"
#include "SubstitutionsModule.h"

namespace {
// The table owns pu_Name, which v_FreeNames releases; n_Length is its length in units without the
// terminator.
struct st_CachedName {
  BSTR pu_Name;
  UINT n_Length;
  DISPID n_Id;
};

// Published last, after the name cache is complete; read without the lock.
std::atomic<ITypeInfo*> gpco_Info{nullptr};
// Plain variables suffice: they are set before the release store to gpco_Info, and readers come to
// them through its acquire load.
st_CachedName* gpso_Names = nullptr;
UINT gn_Names = 0;

UINT n_Length(const OLECHAR* pcu_Text) {
  UINT n = 0;
  while (pcu_Text[n]) ++n;
  return n;
}

void v_FreeNames(st_CachedName* pso_Names, UINT n_Names) {
  if (!pso_Names) return;
  for (UINT n = 0; n < n_Names; ++n) SysFreeString(pso_Names[n].pu_Name);
  HeapFree(GetProcessHeap(), 0, pso_Names);
}

// The names of the interface's own methods. A cache that cannot be built is no fault:
// every name then goes to the type information's lookup.
st_CachedName* pso_BuildNames(ITypeInfo* pco_Info, UINT* pn_Names) {
  *pn_Names = 0;
  TYPEATTR* pso_Attr = nullptr;
  if (FAILED(pco_Info->GetTypeAttr(&pso_Attr)) || !pso_Attr) return nullptr;
  // The count is copied out first, because pso_Attr is invalid once released.
  const UINT n_Functions = pso_Attr->cFuncs;
  pco_Info->ReleaseTypeAttr(pso_Attr);
  if (n_Functions == 0) return nullptr;
  // Sized for the case where every function yields a name; skipped ones leave unused room at the
  // end, and *pn_Names counts only the filled entries.
  auto* pso_Names = static_cast<st_CachedName*>(HeapAlloc(GetProcessHeap(), 0, n_Functions * sizeof(st_CachedName)));
  if (!pso_Names) return nullptr;
  UINT n_Names = 0;
  for (UINT n = 0; n < n_Functions; ++n) {
    FUNCDESC* pso_Func = nullptr;
    if (FAILED(pco_Info->GetFuncDesc(n, &pso_Func)) || !pso_Func) continue;
    BSTR pu_Name = nullptr;
    // The returned BSTR moves into the table without a copy, so it is not freed here.
    if (SUCCEEDED(pco_Info->GetDocumentation(pso_Func->memid, &pu_Name, nullptr, nullptr, nullptr)) && pu_Name)
      pso_Names[n_Names++] = {pu_Name, SysStringLen(pu_Name), pso_Func->memid};
    pco_Info->ReleaseFuncDesc(pso_Func);
  }
  *pn_Names = n_Names;
  return pso_Names;
}
}  // namespace

// The pointer handed out is borrowed: no reference is added for the caller. A failed load is not
// remembered, so the next call tries again, and n_Locale matters only to the call that loads.
HRESULT CTypeInfoHolder::sh_Get(LCID n_Locale, ITypeInfo** ppco_Info) {
  ITypeInfo* pco_Info = gpco_Info.load(std::memory_order_acquire);
  HRESULT h_Result = S_OK;
  if (!pco_Info) {
    EnterCriticalSection(&g_Module.m_csTypeInfoHolder);
    // Checked again under the lock, since another thread may have finished loading while this one
    // waited.
    if (!gpco_Info.load(std::memory_order_relaxed)) h_Result = sh_Load(n_Locale);
    LeaveCriticalSection(&g_Module.m_csTypeInfoHolder);
    pco_Info = gpco_Info.load(std::memory_order_acquire);
  }
  *ppco_Info = pco_Info;
  return pco_Info ? S_OK : (FAILED(h_Result) ? h_Result : E_UNEXPECTED);
}

namespace {
// The module's own type library (its resource 1), for a host that created the object
// without registration: through an activation context, or the module loaded directly.
HRESULT h_LoadOwnTypeLib(ITypeLib** ppco_Library) {
  constexpr DWORD kn_PathUnits = 4096;
  WCHAR au_Path[kn_PathUnits];
  const DWORD n_Path = GetModuleFileNameW(g_Module.m_hInst, au_Path, kn_PathUnits);
  if (n_Path == 0 || n_Path >= kn_PathUnits) return TYPE_E_CANTLOADLIBRARY;
  // REGKIND_NONE loads the library without writing anything to the registry.
  return LoadTypeLibEx(au_Path, REGKIND_NONE, ppco_Library);
}
}  // namespace

HRESULT CTypeInfoHolder::sh_Load(LCID n_Locale) {
  ITypeLib* pco_Library = nullptr;
  HRESULT h_Result = LoadRegTypeLib(g_Module.m_libid, 1, 0, n_Locale, &pco_Library);
  if (h_Result == TYPE_E_LIBNOTREGISTERED) {
    // If the fallback fails as well, the caller gets the original "not registered" result, not the
    // fallback's own error.
    if (FAILED(h_LoadOwnTypeLib(&pco_Library))) return h_Result;
    h_Result = S_OK;
  }
  if (FAILED(h_Result)) return h_Result;
  ITypeInfo* pco_Info = nullptr;
  h_Result = pco_Library->GetTypeInfoOfGuid(IID_ISubstitution, &pco_Info);
  pco_Library->Release();
  if (FAILED(h_Result)) return h_Result;
  ITypeInfo* pco_Info2 = nullptr;
  // ITypeInfo2 derives from ITypeInfo, so the newer pointer can replace the older one; where it is
  // not offered, the first pointer stays in use.
  if (SUCCEEDED(pco_Info->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(&pco_Info2))) && pco_Info2) {
    pco_Info->Release();
    pco_Info = pco_Info2;
  }
  UINT n_Names = 0;
  st_CachedName* pso_Names = pso_BuildNames(pco_Info, &n_Names);
  // The cleanup is registered before anything is published. If that fails, both the table and the
  // type information are released here, as nothing would free them at termination.
  h_Result = AtlModuleAddTermFunc(&g_Module, &sv_Release, 0);
  if (FAILED(h_Result)) {
    v_FreeNames(pso_Names, n_Names);
    pco_Info->Release();
    return h_Result;
  }
  gpso_Names = pso_Names;
  gn_Names = n_Names;
  gpco_Info.store(pco_Info, std::memory_order_release);
  return S_OK;
}

// Runs at module termination and takes back what sh_Load published: the names, the table and the
// one reference held on the type information.
void WINAPI CTypeInfoHolder::sv_Release(DWORD_PTR) {
  ITypeInfo* pco_Info = gpco_Info.exchange(nullptr);
  v_FreeNames(gpso_Names, gn_Names);
  gpso_Names = nullptr;
  gn_Names = 0;
  if (pco_Info) pco_Info->Release();
}

HRESULT CTypeInfoHolder::sh_GetIDsOfNames(LCID n_Locale, LPOLESTR* ppu_Names, UINT n_Names, DISPID* pn_Ids) {
  ITypeInfo* pco_Info = nullptr;
  HRESULT h_Result = sh_Get(n_Locale, &pco_Info);
  if (FAILED(h_Result)) return h_Result;
  // Tested after the load, so a load failure is reported ahead of a null argument.
  if (n_Names != 0 && (!ppu_Names || !pn_Ids)) return E_POINTER;
  for (UINT n = 0; n < n_Names; ++n) {
    const OLECHAR* pcu_Name = ppu_Names[n];
    bool b_Found = false;
    if (pcu_Name) {
      const UINT n_NameLength = n_Length(pcu_Name);
      for (UINT k = 0; k < gn_Names && !b_Found; ++k) {
        const st_CachedName& so_Cached = gpso_Names[k];
        // The match is exact, including case. GetDateSample and GetTimeSample both have 13 units,
        // so the length test passes and memcmp decides; a name in other casing misses and goes to
        // the type information.
        if (so_Cached.n_Length == n_NameLength &&
            memcmp(so_Cached.pu_Name, pcu_Name, n_NameLength * sizeof(OLECHAR)) == 0) {
          pn_Ids[n] = so_Cached.n_Id;
          b_Found = true;
        }
      }
    }
    if (!b_Found) {
      h_Result = pco_Info->GetIDsOfNames(&ppu_Names[n], 1, &pn_Ids[n]);
      // The first name that cannot be resolved ends the call; identifiers already written for
      // earlier names stay in pn_Ids.
      if (FAILED(h_Result)) return h_Result;
    }
  }
  return S_OK;
}
