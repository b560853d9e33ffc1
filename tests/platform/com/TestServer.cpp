// A small in-process server built on the platform's module services, as a real server is:
// module entry, module state and object map, a cached class object, plain and aggregated
// instances, and registration from its own REGISTRY and TYPELIB resources.
#include <string.h>

#include <new>

#include "Platform.h"
#include "PlatformTestLib.h"

// Unmangled names with default visibility, so that GetProcAddress finds the entry points by plain
// name.
#define SERVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What the module saw of its own start-up and shut-down, for the tests to read.
char g_log[512];
// Both this and g_log start as zero without running code, so Note already works when g_startup is
// built.
void (*g_watch)(const char* event);
HINSTANCE g_instance;

void Note(const char* event) {
  // strncat writes its terminator beyond the given limit, hence the 1 taken off. With 500
  // characters in the log, 512 - 500 - 1 = 11 more fit, and the rest is dropped.
  strncat(g_log, event, sizeof g_log - strlen(g_log) - 1);
  strncat(g_log, ";", sizeof g_log - strlen(g_log) - 1);
  if (g_watch) g_watch(event);
}

// Stands for the module's prioritised start-up objects.
struct StartupObject {
  StartupObject() : alive(true) { Note("statics built"); }
  ~StartupObject() {
    alive = false;
    Note("statics destroyed");
  }
  bool alive;
};
// Lower numbers are built earlier, so this comes before statics without a priority.
__attribute__((init_priority(1000))) StartupObject g_startup;

_ATL_MODULE g_module;

// One count covers living greeters, a factory held by clients and LockServer calls.
// DllCanUnloadNow looks at nothing else.
void Lock() { InterlockedIncrement(&g_module.m_nLockCnt); }
void Unlock() { InterlockedDecrement(&g_module.m_nLockCnt); }

class Greeter final : public IGreeter {
 public:
  // The lock is tied to the object's lifetime. An aggregate contains a Greeter and so is counted
  // without a lock of its own. The outer object is not referenced, since it owns this one and a
  // reference back would keep both alive.
  explicit Greeter(IUnknown* outer) : outer_(outer) { Lock(); }
  ~Greeter() { Unlock(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return outer_ ? outer_->QueryInterface(riid, object) : InnerQueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return outer_ ? outer_->AddRef() : static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    // Under aggregation refs_ is not used and the outer object decides about lifetime.
    if (outer_) return outer_->Release();
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    // Uses the local copy, because the object may be gone by now.
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE LockCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = g_module.m_nLockCnt;
    return S_OK;
  }

  // Answers from the table without asking the outer object. The aggregate calls this one, as
  // QueryInterface would go to the outer object and could come back in a circle.
  HRESULT InnerQueryInterface(REFIID riid, void** object) {
    static const _ATL_INTMAP_ENTRY kEntries[] = {{&IID_IGreeter, 0, _ATL_SIMPLEMAPENTRY}, {nullptr, 0, nullptr}};
    return AtlInternalQueryInterface(this, kEntries, riid, object);
  }

 private:
  IUnknown* outer_;
  LONG refs_ = 0;
};

// The aggregated form: its own IUnknown and count; every other interface comes from the
// inner object, whose IUnknown calls go to the outer object.
class AggregatedGreeter final : public IUnknown {
 public:
  explicit AggregatedGreeter(IUnknown* outer) : inner_(outer) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // This is the one interface with the aggregate's own identity and count. The outer object
    // holds it to keep the inner object alive.
    if (IsEqualIID(riid, IID_IUnknown)) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // The reference for the result goes through the Greeter's AddRef and therefore lands on the
    // outer object.
    return inner_.InnerQueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 private:
  LONG refs_ = 0;
  Greeter inner_;
};

HRESULT WINAPI CreateGreeter(void* outer, REFIID riid, LPVOID* object) {
  *object = nullptr;
  IUnknown* created = outer
                          ? static_cast<IUnknown*>(new (std::nothrow) AggregatedGreeter(static_cast<IUnknown*>(outer)))
                          : static_cast<IUnknown*>(new (std::nothrow) Greeter(nullptr));
  if (!created) return E_OUTOFMEMORY;
  // Holds the object during the query. On success the count goes 1, 2 and back to 1, which is the
  // caller's reference. On failure it goes from 1 to 0.
  created->AddRef();
  HRESULT hr = created->QueryInterface(riid, object);
  created->Release();  // on failure this destroys it
  return hr;
}

// The class object. The object map holds its first reference; every further one keeps
// the module loaded.
class Factory final : public IClassFactory {
 public:
  explicit Factory(_ATL_CREATORFUNC* create) : create_(create) { InitializeCriticalSection(&section_); }
  ~Factory() { DeleteCriticalSection(&section_); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    EnterCriticalSection(&section_);
    LONG count = InterlockedIncrement(&refs_);
    // Count 1 is the object map's reference and must not keep the module loaded, so the lock is
    // taken on the way from 1 to 2 and dropped on the way back. The critical section joins both
    // steps: without it another thread could release and unlock before this lock is taken, and the
    // module would briefly look unused.
    if (count == 2) Lock();
    LeaveCriticalSection(&section_);
    return static_cast<ULONG>(count);
  }
  ULONG STDMETHODCALLTYPE Release() override {
    EnterCriticalSection(&section_);
    LONG count = InterlockedDecrement(&refs_);
    if (count == 1) Unlock();
    LeaveCriticalSection(&section_);
    // Only after leaving the section, because the destructor deletes it.
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // At creation the outer object may get only the inner IUnknown. Another interface would send
    // its counting to the outer object and leave nobody holding the inner one.
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return create_(outer, riid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      Lock();
    else
      Unlock();
    return S_OK;
  }

 private:
  _ATL_CREATORFUNC* create_;
  LONG refs_ = 0;
  CRITICAL_SECTION section_;
};

HRESULT WINAPI CreateFactory(void* create, REFIID riid, LPVOID* object) {
  *object = nullptr;
  // The map passes the instance creator as a plain pointer, and the factory keeps it for
  // CreateInstance.
  auto* factory = new (std::nothrow) Factory(reinterpret_cast<_ATL_CREATORFUNC*>(create));
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, object);
  // A failed query added no reference, so the count is still zero and Release could not be used to
  // destroy the factory.
  if (FAILED(hr)) delete factory;
  return hr;
}

HRESULT WINAPI UpdateRegistry(BOOL doRegister) {
  return AtlModuleUpdateRegistryFromResourceD(&g_module, MAKEINTRESOURCEW(101), doRegister, nullptr, nullptr);
}

_ATL_OBJMAP_ENTRY g_objectMap[] = {
    {&CLSID_Greeter, &UpdateRegistry, &CreateFactory, &CreateGreeter, nullptr, 0, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};

BOOL WINAPI ModuleEntry(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Records whether the entry runs after the module's statics are built. The detach branch does
    // the same for their destruction.
    Note(g_startup.alive ? "attach after statics" : "attach before statics");
    g_instance = instance;
    AtlModuleInit(&g_module, g_objectMap, instance);
    g_module.m_libid = LIBID_PlatformTestLib;
    // The entry acts only on process attach and detach, so notices about threads are not needed.
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    Note(g_startup.alive ? "detach before statics go" : "detach after statics went");
    // Runs the module's termination, which also releases the factory cached in the object map.
    AtlModuleTerm(&g_module);
  }
  return TRUE;
}

PLATFORM_MODULE_ENTRY(ModuleEntry);

}  // namespace

SERVER_EXPORT HRESULT WINAPI DllCanUnloadNow(void) { return g_module.m_nLockCnt == 0 ? S_OK : S_FALSE; }

SERVER_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
  return AtlModuleGetClassObject(&g_module, clsid, riid, object);
}

// TRUE includes the type library, here and in the unregistering call below.
SERVER_EXPORT HRESULT WINAPI DllRegisterServer(void) { return AtlModuleRegisterServer(&g_module, TRUE, nullptr); }

SERVER_EXPORT HRESULT WINAPI DllUnregisterServer(void) { return AtlModuleUnregisterServerEx(&g_module, TRUE, nullptr); }

// For the tests: what the module noted so far, its handle as its entry saw it, and a
// callback for what it notes while it is unloaded.
SERVER_EXPORT const char* TestServerLog(void) { return g_log; }
SERVER_EXPORT HINSTANCE TestServerInstance(void) { return g_instance; }
SERVER_EXPORT LONG TestServerLockCount(void) { return g_module.m_nLockCnt; }
SERVER_EXPORT void TestServerWatch(void (*watch)(const char* event)) { g_watch = watch; }
