// The ATL-style module services: the server's module state, its class objects, its
// registration from the REGISTRY and TYPELIB resources, and interface-table lookup.
#include <new>
#include <string>
#include <vector>

#include "Guard.h"
#include "Platform.h"
#include "registry/RegistryTransaction.h"
#include "Utf.h"
#include "WideChars.h"

namespace {

// File paths go to the system's WCHAR interfaces as they are.
using WidePath = std::basic_string<WCHAR>;

// The size field doubles as the mark of an initialised module: AtlModuleInit sets it and
// AtlModuleTerm puts it back to 0.
bool Ready(const _ATL_MODULE* pM) { return pM && pM->cbSize == sizeof(_ATL_MODULE); }

// A last error of 0 becomes E_FAIL, since HRESULT_FROM_WIN32(0) is S_OK and would make the failure
// look like success.
HRESULT LastErrorResult() {
  DWORD code = GetLastError();
  return code ? HRESULT_FROM_WIN32(code) : E_FAIL;
}

HRESULT ModulePath(HINSTANCE module, WidePath* path) {
  std::vector<WCHAR> buffer(4096);
  DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A length that fills the buffer means the path was cut short, so it is refused rather than
  // used.
  if (length == 0 || length >= buffer.size()) return LastErrorResult();
  path->assign(buffer.data(), length);
  return S_OK;
}

// The resource name for a type library index: null is 1, "\2" (or "2") is 2.
HRESULT TypeLibResource(LPCWSTR index, WORD* number) {
  *number = 1;
  if (!index || !*index) return S_OK;
  const WCHAR* p = index[0] == u'\\' ? index + 1 : index;
  unsigned value = 0;
  if (!*p) return E_INVALIDARG;
  for (; *p; ++p) {
    // Checking before the multiplication keeps value from overflowing on long input. The largest
    // value let through is 6553, which can grow to 65539 at most; the range check after the loop
    // refuses what exceeds 65535.
    if (*p < u'0' || *p > u'9' || value > 6553) return E_INVALIDARG;
    value = value * 10 + (*p - u'0');
  }
  if (value == 0 || value > 0xFFFF) return E_INVALIDARG;
  *number = static_cast<WORD>(value);
  return S_OK;
}

// Loads the type library that index names and gives in path the text under which it can be
// registered. On success the caller must release lib.
HRESULT LoadModuleTypeLib(_ATL_MODULE* pM, LPCWSTR index, ITypeLib** lib, WidePath* path) {
  *lib = nullptr;
  WORD number;
  HRESULT hr = TypeLibResource(index, &number);
  if (FAILED(hr)) return hr;
  hr = ModulePath(pM->m_hInstTypeLib, path);
  if (FAILED(hr)) return hr;
  // Library 1 is the default and needs no suffix; "2" and "\2" both add "\2" to the module's path.
  // A null index always has number 1, so it is not dereferenced here.
  if (number != 1) *path += OLESTR("\\") + WidePath(index[0] == OLESTR('\\') ? index + 1 : index);
#ifdef _WIN32
  // Windows' loader reads the module's TYPELIB resource named by the path itself.
  return LoadTypeLibEx(path->c_str(), REGKIND_NONE, lib);
#else
  HRSRC found = FindResourceW(pM->m_hInstTypeLib, MAKEINTRESOURCEW(number), OLESTR("TYPELIB"));
  HGLOBAL data = found ? LoadResource(pM->m_hInstTypeLib, found) : nullptr;
  if (!data) return TYPE_E_CANTLOADLIBRARY;
  return PlatformLoadTypeLibFromMemory(LockResource(data), SizeofResource(pM->m_hInstTypeLib, found), lib);
#endif
}

// Runs `work` as one registry transaction: all of it reaches the registry, or none.
template <typename Work>
HRESULT InTransaction(Work work) {
  // If the transaction cannot begin, work is not run at all.
  LONG status = support::BeginRegistryTransaction();
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  HRESULT hr;
  try {
    hr = work();
  } catch (...) {
    support::EndRegistryTransaction(FALSE);  // nothing of a failed registration stays
    throw;
  }
  // A failed result ends the transaction with FALSE, which discards the changes. The status of
  // ending it is reported only when work succeeded, so the first error is the one the caller sees.
  status = support::EndRegistryTransaction(SUCCEEDED(hr));
  if (SUCCEEDED(hr) && status != ERROR_SUCCESS) hr = HRESULT_FROM_WIN32(status);
  return hr;
}

// Runs the registration function of each class in the object map, or just of the class pCLSID
// names. It stops at the first failure and undoes nothing itself; its callers run it inside
// InTransaction for that. The map ends at an entry whose pclsid is null.
HRESULT UpdateClasses(_ATL_MODULE* pM, BOOL doRegister, const CLSID* pCLSID) {
  for (_ATL_OBJMAP_ENTRY* entry = pM->m_pObjMap; entry && entry->pclsid; ++entry) {
    if (pCLSID && !IsEqualCLSID(*pCLSID, *entry->pclsid)) continue;
    if (!entry->pfnUpdateRegistry) continue;
    HRESULT hr = entry->pfnUpdateRegistry(doRegister);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT UpdateRegistryFromResource(_ATL_MODULE* pM, LPCWSTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries,
                                   IRegistrar* pReg) {
  if (!Ready(pM) || !lpszRes) return E_INVALIDARG;
  if (pReg) return E_NOTIMPL;
  WidePath path;
  HRESULT hr = ModulePath(pM->m_hInst, &path);
  if (FAILED(hr)) return hr;
  HRSRC found = FindResourceW(pM->m_hInstResource, lpszRes, OLESTR("REGISTRY"));
  HGLOBAL data = found ? LoadResource(pM->m_hInstResource, found) : nullptr;
  if (!data) return LastErrorResult();
  std::string_view bytes(static_cast<const char*>(LockResource(data)), SizeofResource(pM->m_hInstResource, found));
  std::u16string script;
  if (!support::FromUtf8(bytes, &script)) return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);

  std::vector<_ATL_REGMAP_ENTRY> map{{OLESTR("MODULE"), path.c_str()}};
  for (const _ATL_REGMAP_ENTRY* entry = pMapEntries; entry && entry->szKey; ++entry) map.push_back(*entry);
  map.push_back({nullptr, nullptr});
  return PlatformRunRegistryScript(support::AsWchar(script.data()), script.size(), bRegister, map.data(), nullptr);
}

HRESULT RegisterModuleTypeLib(_ATL_MODULE* pM, LPCWSTR lpszIndex) {
  if (!Ready(pM)) return E_UNEXPECTED;
  ITypeLib* lib;
  WidePath path;
  HRESULT hr = LoadModuleTypeLib(pM, lpszIndex, &lib, &path);
  if (FAILED(hr)) return hr;
  hr = RegisterTypeLib(lib, path.data(), nullptr);
  lib->Release();
  return hr;
}

// The library has to be loaded even to unregister it, because its identifier, version, locale and
// system kind are read from its attributes.
HRESULT UnRegisterModuleTypeLib(_ATL_MODULE* pM, LPCWSTR lpszIndex) {
  if (!Ready(pM)) return E_UNEXPECTED;
  ITypeLib* lib;
  WidePath path;
  HRESULT hr = LoadModuleTypeLib(pM, lpszIndex, &lib, &path);
  if (FAILED(hr)) return hr;
  TLIBATTR* attr = nullptr;
  hr = lib->GetLibAttr(&attr);
  if (SUCCEEDED(hr)) {
    hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
    // The attributes belong to the library, so they go back before it is released.
    lib->ReleaseTLibAttr(attr);
  }
  lib->Release();
  return hr;
}

}  // namespace

extern "C" {

// Sets up the module state that the other services check with Ready. That check reads cbSize, so
// the caller must hand in a structure whose cbSize is already set to something, normally 0, the
// first time.
PLATFORM_API HRESULT WINAPI AtlModuleInit(_ATL_MODULE* pM, _ATL_OBJMAP_ENTRY* p, HINSTANCE h) {
  if (!pM) return E_INVALIDARG;
  if (Ready(pM)) return S_OK;  // already initialised; the state stays as it is
  pM->cbSize = sizeof(_ATL_MODULE);
  // Code, resources and type library all start out in the same module; the other functions read
  // the three handles separately.
  pM->m_hInst = pM->m_hInstResource = pM->m_hInstTypeLib = h;
  pM->m_pObjMap = p;
  pM->m_nLockCnt = 0;
  pM->m_hHeap = GetProcessHeap();
  pM->m_libid = GUID_NULL;
  pM->m_pTermFuncs = nullptr;
  InitializeCriticalSection(&pM->m_csTypeInfoHolder);
  InitializeCriticalSection(&pM->m_csObjMap);
  // The factories must start as null: AtlModuleGetClassObject creates one only where pCF is null,
  // and AtlModuleTerm releases any that is not.
  for (_ATL_OBJMAP_ENTRY* entry = p; entry && entry->pclsid; ++entry) {
    entry->pCF = nullptr;
    if (entry->pfnObjectMain) entry->pfnObjectMain(TRUE);
  }
  return S_OK;
}

// Undoes AtlModuleInit: first the termination functions, then the cached factories and each
// class's pfnObjectMain(FALSE), then the critical sections. A second call finds cbSize at 0 and
// does nothing.
PLATFORM_API HRESULT WINAPI AtlModuleTerm(_ATL_MODULE* pM) {
  if (!pM) return E_INVALIDARG;
  if (!Ready(pM)) return S_OK;
  // The list is detached before it is walked, so the module no longer points at elements that are
  // being deleted.
  _ATL_TERMFUNC_ELEM* elem = pM->m_pTermFuncs;
  pM->m_pTermFuncs = nullptr;
  while (elem) {
    // AtlModuleAddTermFunc adds at the front, so the functions run in reverse order of being
    // added: A, B, C are called as C, B, A.
    elem->pFunc(elem->dw);
    _ATL_TERMFUNC_ELEM* next = elem->pNext;
    delete elem;
    elem = next;
  }
  for (_ATL_OBJMAP_ENTRY* entry = pM->m_pObjMap; entry && entry->pclsid; ++entry) {
    if (entry->pCF) entry->pCF->Release();
    entry->pCF = nullptr;
    if (entry->pfnObjectMain) entry->pfnObjectMain(FALSE);
  }
  DeleteCriticalSection(&pM->m_csObjMap);
  DeleteCriticalSection(&pM->m_csTypeInfoHolder);
  // Cleared last; from here on Ready fails and the module can be initialised anew.
  pM->cbSize = 0;
  return S_OK;
}

// Finds the class in the object map, creates its factory on first request and keeps it in pCF for
// later ones. AtlModuleTerm releases the kept reference.
PLATFORM_API HRESULT WINAPI AtlModuleGetClassObject(_ATL_MODULE* pM, REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!Ready(pM)) return E_UNEXPECTED;
  for (_ATL_OBJMAP_ENTRY* entry = pM->m_pObjMap; entry && entry->pclsid; ++entry) {
    // An entry without pfnGetClassObject is passed over, so its class is reported as not available
    // unless another entry supplies it.
    if (!entry->pfnGetClassObject || !IsEqualCLSID(rclsid, *entry->pclsid)) continue;
    HRESULT hr = S_OK;
    // The lock keeps two threads from each creating a factory for the same entry and losing one of
    // them.
    EnterCriticalSection(&pM->m_csObjMap);
    if (!entry->pCF)
      hr = entry->pfnGetClassObject(reinterpret_cast<void*>(entry->pfnCreateInstance), IID_IUnknown,
                                    reinterpret_cast<void**>(&entry->pCF));
    LeaveCriticalSection(&pM->m_csObjMap);
    if (FAILED(hr)) {
      // Whatever a failed creation left here must not be taken for a factory by the next call.
      entry->pCF = nullptr;
      return hr;
    }
    // The factory is kept as IUnknown; this query gives the caller the interface it wants with a
    // reference of its own.
    return entry->pCF->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Registers the classes and then, if asked, the type library, all in one transaction: when the
// library fails, the class entries already written are discarded too.
PLATFORM_API HRESULT WINAPI AtlModuleRegisterServer(_ATL_MODULE* pM, BOOL bRegTypeLib, const CLSID* pCLSID) {
  if (!Ready(pM)) return E_UNEXPECTED;
  return support::GuardResult([&] {
    return InTransaction([&] {
      HRESULT hr = UpdateClasses(pM, TRUE, pCLSID);
      if (SUCCEEDED(hr) && bRegTypeLib) hr = AtlModuleRegisterTypeLib(pM, nullptr);
      return hr;
    });
  });
}

// Takes the same steps in the same order as registration, so a failure at the type library also
// brings the class entries back.
PLATFORM_API HRESULT WINAPI AtlModuleUnregisterServerEx(_ATL_MODULE* pM, BOOL bUnRegTypeLib, const CLSID* pCLSID) {
  if (!Ready(pM)) return E_UNEXPECTED;
  return support::GuardResult([&] {
    return InTransaction([&] {
      HRESULT hr = UpdateClasses(pM, FALSE, pCLSID);
      if (SUCCEEDED(hr) && bUnRegTypeLib) hr = AtlModuleUnRegisterTypeLib(pM, nullptr);
      return hr;
    });
  });
}

PLATFORM_API HRESULT WINAPI AtlModuleUpdateRegistryFromResourceD(_ATL_MODULE* pM, LPCWSTR lpszRes, BOOL bRegister,
                                                                 _ATL_REGMAP_ENTRY* pMapEntries, IRegistrar* pReg) {
  return support::GuardResult([&] { return UpdateRegistryFromResource(pM, lpszRes, bRegister, pMapEntries, pReg); });
}

PLATFORM_API HRESULT WINAPI AtlModuleRegisterTypeLib(_ATL_MODULE* pM, LPCWSTR lpszIndex) {
  return support::GuardResult([&] { return RegisterModuleTypeLib(pM, lpszIndex); });
}

PLATFORM_API HRESULT WINAPI AtlModuleUnRegisterTypeLib(_ATL_MODULE* pM, LPCWSTR lpszIndex) {
  return support::GuardResult([&] { return UnRegisterModuleTypeLib(pM, lpszIndex); });
}

PLATFORM_API HRESULT WINAPI AtlModuleAddTermFunc(_ATL_MODULE* pM, _ATL_TERMFUNC* pFunc, DWORD_PTR dw) {
  if (!Ready(pM) || !pFunc) return E_INVALIDARG;
  // Uses the non-throwing form because nothing here would stop an exception from leaving through
  // the C interface.
  auto* elem = new (std::nothrow) _ATL_TERMFUNC_ELEM{pFunc, dw, nullptr};
  if (!elem) return E_OUTOFMEMORY;
  // The list shares the object map's critical section, so additions from several threads do not
  // lose each other's elements.
  EnterCriticalSection(&pM->m_csObjMap);
  elem->pNext = pM->m_pTermFuncs;
  pM->m_pTermFuncs = elem;
  LeaveCriticalSection(&pM->m_csObjMap);
  return S_OK;
}

// Walks an interface table whose entries are either plain offsets into the object or functions
// that look further. An entry with a null piid is "blind": its function is asked about every
// interface. The table ends at a null pFunc.
PLATFORM_API HRESULT WINAPI AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                                      void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  // The first entry must be a plain offset, since it also serves as the object's IUnknown.
  if (!pThis || !pEntries || pEntries->pFunc != _ATL_SIMPLEMAPENTRY) return E_INVALIDARG;
  auto at = [pThis](DWORD_PTR offset) { return reinterpret_cast<IUnknown*>(static_cast<BYTE*>(pThis) + offset); };
  if (IsEqualIID(iid, IID_IUnknown)) {
    // Taking IUnknown from the first entry every time gives the same pointer for each query, which
    // COM requires for comparing object identity.
    IUnknown* unknown = at(pEntries->dw);
    unknown->AddRef();
    *ppvObject = unknown;
    return S_OK;
  }
  for (const _ATL_INTMAP_ENTRY* entry = pEntries; entry->pFunc; ++entry) {
    bool blind = entry->piid == nullptr;
    if (!blind && !IsEqualIID(iid, *entry->piid)) continue;
    if (entry->pFunc == _ATL_SIMPLEMAPENTRY) {
      if (blind) continue;
      IUnknown* unknown = at(entry->dw);
      unknown->AddRef();
      *ppvObject = unknown;
      return S_OK;
    }
    // The function receives the entry's dw as it stands and is itself responsible for the
    // reference on what it returns.
    HRESULT hr = entry->pFunc(pThis, iid, ppvObject, entry->dw);
    if (hr == S_OK) return S_OK;
    // An entry for exactly this interface settles the matter when it fails, whereas a blind one
    // that fails leaves the rest of the table to be tried.
    if (!blind && FAILED(hr)) return hr;
  }
  return E_NOINTERFACE;
}

PLATFORM_API IUnknown* WINAPI AtlComPtrAssign(IUnknown** pp, IUnknown* lp) {
  if (!pp) return nullptr;
  // The new pointer gains its reference before the old one loses its own: if both are the same
  // object with a count of 1, it goes to 2 and back to 1 instead of being destroyed at 0.
  if (lp) lp->AddRef();
  if (*pp) (*pp)->Release();
  *pp = lp;
  return lp;
}

}  // extern "C"
