// COM activation for hosts.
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

// The ATL-style module services that an in-process server runs on its module state.
#include "ModuleServices.h"
