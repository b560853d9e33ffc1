// The ATL-style module services and the registrar: our own code on both builds. Here they
// run on this platform's registry, type libraries and resources; in the Windows build on
// Windows' own, which has no declarations of them.
#pragma once

#ifdef _WIN32
#include "WindowsServices.h"
#else
#include "ComBase.h"
#include "Kernel.h"
#include "Types.h"
#endif

PLATFORM_BEGIN_DECLS

// The registrar: runs a registry script to register (TRUE) or to unregister (FALSE).
//
//   HKCR { NoRemove CLSID { ForceRemove {guid} = s 'Text' { InprocServer32 = s '%MODULE%'
//          { val ThreadingModel = s 'Both' } } } }
//
// Tokens are separated by white space; a name is a bare word or '…' with '' for a quote.
// Markers: ForceRemove (delete then create; unregistering deletes the whole key), NoRemove
// (never deleted), Delete (delete the key when registering), val (a named value). Values:
// s 'text', d number (decimal or 0x hex), b hexbytes. %NAME% is replaced by the entry of
// `replacements` whose key is NAME (case-insensitive; %% is a percent sign); the text
// replaced is taken as literal characters of the token it stands in, so it can never end a
// quote, open a brace or name another key. The array ends with a null key.
//
// The whole script is parsed before anything is changed: a malformed script
// (HRESULT_FROM_WIN32(ERROR_INVALID_DATA), with the line in *errorLine when errorLine is not
// null) changes nothing. Here the changes are also made as one transaction, so that a failing
// registry call changes nothing either; Windows' registry has no such transaction for these
// keys, and there a registry call that fails ends the run where it stands.
typedef struct _ATL_REGMAP_ENTRY {
  LPCWSTR szKey;
  LPCWSTR szData;
} _ATL_REGMAP_ENTRY;

// `length` counts characters; (SIZE_T)-1 reads up to the zero character.
PLATFORM_API HRESULT WINAPI PlatformRunRegistryScript(LPCWSTR script, SIZE_T length, BOOL doRegister,
                                                      const _ATL_REGMAP_ENTRY* replacements, UINT* errorLine);

PLATFORM_END_DECLS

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
