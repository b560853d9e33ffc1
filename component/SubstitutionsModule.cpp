// The in-process server: module state, object map, class object and the entry points.
#include "SubstitutionsModule.h"

#include <string.h>

#include <atomic>
#include <new>

#include "Substitution.h"
#include "Substitutions.h"

// The exported names stay unmangled, so a host can find the entry points by name, and visible even
// where the build hides symbols by default.
#define SUBSTITUTIONS_ENTRY_POINT extern "C" __attribute__((visibility("default")))

_ATL_MODULE g_Module;

namespace {
constexpr WORD kn_RegistryScript = 103;

// The class object in its cached form: the object map holds its first reference, and each
// reference beyond that one keeps the module loaded.
class CSubstitutionFactory final : public IClassFactory {
 public:
  // The count starts at 0, not 1: the QueryInterface call in h_CreateClassObject takes the first
  // reference, which passes to the caller along with the pointer.
  explicit CSubstitutionFactory(_ATL_CREATORFUNC* pfn_CreateInstance)
      : n_References(0), pfn_Create(pfn_CreateInstance) {
    InitializeCriticalSection(&so_Lock);
  }
  ~CSubstitutionFactory() { DeleteCriticalSection(&so_Lock); }
  CSubstitutionFactory(const CSubstitutionFactory&) = delete;
  CSubstitutionFactory& operator=(const CSubstitutionFactory&) = delete;

  // Answers null on failure and is noexcept, so a failed allocation skips the constructor and
  // h_CreateClassObject can test the pointer.
  static void* operator new(size_t n_Size, const std::nothrow_t&) noexcept {
    return HeapAlloc(GetProcessHeap(), 0, n_Size);
  }
  static void operator delete(void* pv) noexcept {
    if (pv) HeapFree(GetProcessHeap(), 0, pv);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }

  ULONG STDMETHODCALLTYPE AddRef() override {
    // The count and the module's lock count change together under so_Lock, so a concurrent AddRef
    // and Release cannot apply their lock changes out of step with the count. Going 0 to 1 locks
    // nothing, 1 to 2 adds one module lock, and 2 to 3 adds no more.
    EnterCriticalSection(&so_Lock);
    const ULONG n_Count = n_References.fetch_add(1) + 1;
    if (n_Count == 2) v_LockModule();
    LeaveCriticalSection(&so_Lock);
    return n_Count;
  }

  ULONG STDMETHODCALLTYPE Release() override {
    EnterCriticalSection(&so_Lock);
    const ULONG n_Count = n_References.fetch_sub(1) - 1;
    // Mirrors AddRef: falling from 2 to 1 gives back the one module lock, since only the object
    // map's reference is then left.
    if (n_Count == 1) v_UnlockModule();
    LeaveCriticalSection(&so_Lock);
    // The deletion comes after the critical section is left, because the destructor deletes that
    // section; n_Count is a local copy and can still be returned.
    if (n_Count == 0) delete this;
    return n_Count;
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pco_Outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An outer object must ask for IUnknown, because it needs the inner object's own IUnknown to
    // control its lifetime.
    if (pco_Outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return pfn_Create(pco_Outer, riid, ppv);
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL b_Lock) override {
    if (b_Lock)
      v_LockModule();
    else
      v_UnlockModule();
    return S_OK;
  }

 private:
  std::atomic<ULONG> n_References;
  _ATL_CREATORFUNC* pfn_Create;
  CRITICAL_SECTION so_Lock;
};

// The class-object creator: pv is the instance creator of the map entry.
HRESULT WINAPI h_CreateClassObject(void* pv, REFIID riid, LPVOID* ppv) {
  // The creator is handed over as an untyped pointer and cast back to its function type below, so
  // the map entry must supply a function with exactly that signature.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!pv) return E_UNEXPECTED;
  auto* pco_Factory = new (std::nothrow) CSubstitutionFactory(reinterpret_cast<_ATL_CREATORFUNC*>(pv));
  if (!pco_Factory) return E_OUTOFMEMORY;
  const HRESULT h_Result = pco_Factory->QueryInterface(riid, ppv);
  // A refused interface took no reference, so the count is still 0; Release would wrap it below
  // zero and never delete, hence the direct delete.
  if (FAILED(h_Result)) delete pco_Factory;
  return h_Result;
}

HRESULT WINAPI h_UpdateRegistry(BOOL b_Register) {
  return AtlModuleUpdateRegistryFromResourceD(&g_Module, MAKEINTRESOURCEW(kn_RegistryScript), b_Register, nullptr,
                                              nullptr);
}

void WINAPI v_ObjectMain(BOOL) {}

// The type library, registered with the folder of the documentation installed beside the
// module (docs, holding reference.md) as its help folder.
HRESULT h_RegisterTypeLib() {
  WCHAR au_Path[4096];
  const DWORD n_Length = GetModuleFileNameW(g_Module.m_hInst, au_Path, sizeof au_Path / sizeof au_Path[0]);
  // A return equal to the buffer size means the path was cut off, so it is refused as a failure
  // is.
  if (n_Length == 0 || n_Length >= sizeof au_Path / sizeof au_Path[0]) return E_FAIL;
  DWORD n_Folder = n_Length;
  while (n_Folder > 0 && au_Path[n_Folder - 1] != '\\' && au_Path[n_Folder - 1] != '/') --n_Folder;
  if (n_Folder == 0) return E_FAIL;
  static const char kac_Docs[] = "docs";
  WCHAR au_Help[4096 + sizeof kac_Docs];
  memcpy(au_Help, au_Path, n_Folder * sizeof(WCHAR));
  // The loop runs over sizeof kac_Docs, 5 units, so the terminating zero is copied too; au_Help
  // has room for the longest accepted folder plus these.
  for (size_t n = 0; n < sizeof kac_Docs; ++n) au_Help[n_Folder + n] = WCHAR(kac_Docs[n]);
  ITypeLib* pco_Library = nullptr;
  HRESULT h_Result = LoadTypeLib(au_Path, &pco_Library);
  if (FAILED(h_Result)) return h_Result;
  h_Result = RegisterTypeLib(pco_Library, au_Path, au_Help);
  pco_Library->Release();
  return h_Result;
}

// The third and fourth members work together: the class-object creator receives sh_CreateInstance
// as its pv. The entry with a null class identifier ends the table.
_ATL_OBJMAP_ENTRY gaso_ObjectMap[] = {
    {&CLSID_Substitution, &h_UpdateRegistry, &h_CreateClassObject, &CSubstitution::sh_CreateInstance, nullptr, 0,
     nullptr, nullptr, &v_ObjectMain},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};

BOOL WINAPI b_ModuleEntry(HINSTANCE h_Instance, DWORD n_Reason, LPVOID) {
  if (n_Reason == DLL_PROCESS_ATTACH) {
    AtlModuleInit(&g_Module, gaso_ObjectMap, h_Instance);
    // CTypeInfoHolder::sh_Load looks up the registered type library by this identifier, so it must
    // be set before the first type-information request.
    g_Module.m_libid = LIBID_SUBSTITUTIONSLib;
    DisableThreadLibraryCalls(h_Instance);
  } else if (n_Reason == DLL_PROCESS_DETACH) {
    // Termination also runs the functions added with AtlModuleAddTermFunc, which is how the cached
    // type information gets released.
    AtlModuleTerm(&g_Module);
  }
  return TRUE;
}
}  // namespace

PLATFORM_MODULE_ENTRY(b_ModuleEntry);

SUBSTITUTIONS_ENTRY_POINT HRESULT WINAPI DllCanUnloadNow() {
  // Exchanging 0 for 0 reads the count atomically without changing it. Living objects, extra
  // class-object references and LockServer calls all keep it above zero.
  return InterlockedCompareExchange(&g_Module.m_nLockCnt, 0, 0) == 0 ? S_OK : S_FALSE;
}

SUBSTITUTIONS_ENTRY_POINT HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return AtlModuleGetClassObject(&g_Module, rclsid, riid, ppv);
}

SUBSTITUTIONS_ENTRY_POINT HRESULT WINAPI DllRegisterServer() {
  // FALSE leaves the type library out of this step, because h_RegisterTypeLib registers it with
  // the help folder; it runs only once the class registration has succeeded.
  const HRESULT h_Result = AtlModuleRegisterServer(&g_Module, FALSE, nullptr);
  return SUCCEEDED(h_Result) ? h_RegisterTypeLib() : h_Result;
}

SUBSTITUTIONS_ENTRY_POINT HRESULT WINAPI DllUnregisterServer() {
  return AtlModuleUnregisterServerEx(&g_Module, TRUE, nullptr);
}
