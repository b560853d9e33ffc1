// COM activation for hosts, and the ATL-style module services that an in-process server
// runs on its module state.
//
// Activation reads HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, loads that module once
// per process and asks its DllGetClassObject; CoFreeUnusedLibraries unloads every module
// whose DllCanUnloadNow answers S_OK. A thread calls CoInitializeEx before it activates
// anything (a thread of a process where some thread chose the multithreaded apartment may
// go without, as on Windows).
#pragma once

#include "ComBase.h"
#include "Kernel.h"
#include "Registry.h"
#include "Types.h"

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

typedef enum tagCOINIT {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8
} COINIT;

#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define REGDB_E_READREGDB ((HRESULT)0x80040150)
#define REGDB_E_WRITEREGDB ((HRESULT)0x80040151)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106)

DEFINE_PLATFORM_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

#ifdef __cplusplus
struct IClassFactory : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};
#else
typedef struct IClassFactory IClassFactory;
#endif

typedef struct _COSERVERINFO COSERVERINFO;
typedef HRESULT(WINAPI* LPFNGETCLASSOBJECT)(REFCLSID clsid, REFIID riid, LPVOID* object);
typedef HRESULT(WINAPI* LPFNCANUNLOADNOW)(void);

PLATFORM_BEGIN_DECLS

PLATFORM_API HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD coInit);
PLATFORM_API HRESULT WINAPI CoInitialize(LPVOID reserved);
PLATFORM_API void WINAPI CoUninitialize(void);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", any case; CLSIDFromString also takes a ProgID.
PLATFORM_API HRESULT WINAPI CLSIDFromString(LPCWSTR text, CLSID* clsid);
PLATFORM_API HRESULT WINAPI IIDFromString(LPCWSTR text, IID* iid);
// Writes the braced upper-case form; answers 39 (with the terminator), or 0 when `max` is
// too small.
PLATFORM_API INT WINAPI StringFromGUID2(REFGUID guid, LPWSTR text, INT max);
// HKEY_CLASSES_ROOT\<progId>\CLSID, or the class of its CurVer.
PLATFORM_API HRESULT WINAPI CLSIDFromProgID(LPCWSTR progId, CLSID* clsid);

PLATFORM_API HRESULT WINAPI CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID riid,
                                             LPVOID* object);
PLATFORM_API HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                             LPVOID* object);
PLATFORM_API void WINAPI CoFreeUnusedLibraries(void);

PLATFORM_END_DECLS

// ---------------------------------------------------------------------------------------
// ATL-style module services. They run inside the server module, on its module state.

typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);
typedef HRESULT(WINAPI _ATL_CREATORARGFUNC)(void* pv, REFIID riid, LPVOID* ppv, DWORD_PTR dw);
typedef LPCWSTR(WINAPI _ATL_DESCRIPTIONFUNC)(void);
typedef const struct _ATL_CATMAP_ENTRY*(WINAPI _ATL_CATMAPFUNC)(void);
typedef void(WINAPI _ATL_TERMFUNC)(DWORD_PTR dw);

// One creatable class. The class-object creator is called with the instance creator as
// its first argument; its result is cached in pCF, whose first reference the map holds.
// The map ends with an entry whose pclsid is null.
typedef struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
  _ATL_CREATORFUNC* pfnGetClassObject;
  _ATL_CREATORFUNC* pfnCreateInstance;
  IUnknown* pCF;
  DWORD dwRegister;
  _ATL_DESCRIPTIONFUNC* pfnGetObjectDescription;
  _ATL_CATMAPFUNC* pfnGetCategoryMap;  // component categories are not registered here
  void(WINAPI* pfnObjectMain)(BOOL bStarting);
} _ATL_OBJMAP_ENTRY;

typedef struct _ATL_TERMFUNC_ELEM {
  _ATL_TERMFUNC* pFunc;
  DWORD_PTR dw;
  struct _ATL_TERMFUNC_ELEM* pNext;
} _ATL_TERMFUNC_ELEM;

// The module state. The module changes m_nLockCnt only with InterlockedIncrement and
// InterlockedDecrement and records its type library's identifier in m_libid.
typedef struct _ATL_MODULE {
  UINT cbSize;  // sizeof(_ATL_MODULE) while initialised, 0 otherwise
  HINSTANCE m_hInst;
  HINSTANCE m_hInstResource;
  HINSTANCE m_hInstTypeLib;
  _ATL_OBJMAP_ENTRY* m_pObjMap;
  LONG m_nLockCnt;
  HANDLE m_hHeap;
  CRITICAL_SECTION m_csTypeInfoHolder;
  CRITICAL_SECTION m_csObjMap;
  GUID m_libid;
  _ATL_TERMFUNC_ELEM* m_pTermFuncs;
} _ATL_MODULE;

// An interface table entry: the interface at offset dw of the object, or, with a function
// of its own, what that function answers. The table ends with an entry whose pFunc is null;
// the first entry must be a plain offset (it also answers IUnknown).
typedef struct _ATL_INTMAP_ENTRY {
  const IID* piid;
  DWORD_PTR dw;
  _ATL_CREATORARGFUNC* pFunc;
} _ATL_INTMAP_ENTRY;
#define _ATL_SIMPLEMAPENTRY ((_ATL_CREATORARGFUNC*)1)

#ifdef __cplusplus
struct IRegistrar;
#else
typedef struct IRegistrar IRegistrar;
#endif

PLATFORM_BEGIN_DECLS

PLATFORM_API HRESULT WINAPI AtlModuleInit(_ATL_MODULE* pM, _ATL_OBJMAP_ENTRY* p, HINSTANCE h);
// Runs the termination list (last added first), then releases the cached class objects.
PLATFORM_API HRESULT WINAPI AtlModuleTerm(_ATL_MODULE* pM);
PLATFORM_API HRESULT WINAPI AtlModuleGetClassObject(_ATL_MODULE* pM, REFCLSID rclsid, REFIID riid, LPVOID* ppv);
// Register and unregister every class of the map (or the one named), and the type library
// resource TYPELIB 1 when asked; all of it in one registry transaction.
PLATFORM_API HRESULT WINAPI AtlModuleRegisterServer(_ATL_MODULE* pM, BOOL bRegTypeLib, const CLSID* pCLSID);
PLATFORM_API HRESULT WINAPI AtlModuleUnregisterServerEx(_ATL_MODULE* pM, BOOL bUnRegTypeLib, const CLSID* pCLSID);
// Runs the REGISTRY resource lpszRes of the module with %MODULE% set to the module's path
// and the replacements of pMapEntries. The registrar is built in: pReg must be null.
PLATFORM_API HRESULT WINAPI AtlModuleUpdateRegistryFromResourceD(_ATL_MODULE* pM, LPCWSTR lpszRes, BOOL bRegister,
                                                                 _ATL_REGMAP_ENTRY* pMapEntries, IRegistrar* pReg);
// The type library resource TYPELIB n, where lpszIndex is null (n = 1) or "\n".
PLATFORM_API HRESULT WINAPI AtlModuleRegisterTypeLib(_ATL_MODULE* pM, LPCWSTR lpszIndex);
PLATFORM_API HRESULT WINAPI AtlModuleUnRegisterTypeLib(_ATL_MODULE* pM, LPCWSTR lpszIndex);
PLATFORM_API HRESULT WINAPI AtlModuleAddTermFunc(_ATL_MODULE* pM, _ATL_TERMFUNC* pFunc, DWORD_PTR dw);
PLATFORM_API HRESULT WINAPI AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                                      void** ppvObject);
PLATFORM_API IUnknown* WINAPI AtlComPtrAssign(IUnknown** pp, IUnknown* lp);

PLATFORM_END_DECLS
