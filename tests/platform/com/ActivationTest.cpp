/*
 * Exercises class activation from registration to unloading, using the server library named by
 * TEST_SERVER and the registry that the fixture supplies. The Activation fixture also enters the
 * multithreaded apartment, while the Guid and Apartment tests use the plain registry fixture and
 * start outside COM. A typical test registers the server, activates a class, releases what it got,
 * then calls CoFreeUnusedLibraries and looks whether the module is gone. The server's own lock
 * count decides whether it may go, so a leaked reference shows up as a module that stays loaded.
 */
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "ComTestSupport.h"

namespace {

// Relative to HKEY_CLASSES_ROOT. GuidText supplies the braces, so a subkey is appended with just a
// leading backslash.
const std::u16string kClassKey = u"CLSID\\" + GuidText(CLSID_Greeter);

// An outer object for aggregation: counts the references its inner object forwards.
class Outer : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    *object = nullptr;
    // Knowing IUnknown alone is enough: the inner object sends its identity query here, and the
    // test compares the answer with this object's address.
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Does not delete at zero, because the object lives on the test's stack. The count starts at 1
  // for the test itself.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  ULONG refs = 1;
};

class Activation : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    // S_OK, not S_FALSE, also proves that the thread was outside COM, so an initialisation left
    // open by an earlier test is caught here.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order. A test that leaves COM by itself has to enter it again, or
    // this call has no partner.
    CoUninitialize();
    RegistryFixture::TearDown();
  }

  // Registers the test server the way an installer does: load, register, unload.
  void Register(const char* entry = "DllRegisterServer") {
    // Loads the library directly, not through COM, so FreeLibrary gives back the one reference
    // taken here. A failing ASSERT leaves only this helper, and the calling test goes on.
    HMODULE module = LoadLibraryW(ServerPath().c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Export<HRESULT (*)()>(module, entry)(), S_OK);
    FreeLibrary(module);
  }
  // The lookup takes no reference, so asking does not keep the server loaded.
  static HMODULE Loaded() { return GetModuleHandleW(ServerName().c_str()); }
  // Both answer a failure when the server is not loaded at all.
  static LONG LockCount() { return Loaded() ? Export<LONG (*)()>(Loaded(), "TestServerLockCount")() : -1; }
  // E_FAIL and the -1 above cannot be mistaken for real answers, which are S_OK or S_FALSE here
  // and a count from zero up there.
  static HRESULT CanUnloadNow() { return Loaded() ? Export<HRESULT (*)()>(Loaded(), "DllCanUnloadNow")() : E_FAIL; }
};

using Guid = RegistryFixture;

TEST_F(Guid, ConvertsBetweenTextAndValue) {
  // The text form has 32 digits, 4 dashes and 2 braces, 38 characters, and the terminator makes
  // 39.
  WCHAR text[39];
  ASSERT_EQ(StringFromGUID2(CLSID_Greeter, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{2E8D4A7C-9F63-4DA1-B045-73C8E2F90A1B}");
  // One character too few gives 0 instead of shortened text.
  EXPECT_EQ(StringFromGUID2(CLSID_Greeter, text, 38), 0);
  CLSID parsed;
  // Digits are accepted in lower case, though the text is produced in upper case.
  ASSERT_EQ(CLSIDFromString(u"{2e8d4a7c-9f63-4da1-b045-73c8e2f90a1b}", &parsed), S_OK);
  EXPECT_TRUE(IsEqualCLSID(parsed, CLSID_Greeter));
  // A null string is not an error: it stands for GUID_NULL.
  EXPECT_EQ(CLSIDFromString(nullptr, &parsed), S_OK);
  EXPECT_TRUE(IsEqualCLSID(parsed, GUID_NULL));
  // Among these are a last group with 11 digits, one with 13, a space in place of a dash, a G that
  // is not a hexadecimal digit, and text without braces.
  for (const char16_t* bad : {u"{2E8D4A7C-9F63-4DA1-B045-73C8E2F90A1}", u"{2E8D4A7C-9F63-4DA1-B045-73C8E2F90A1BB}",
                              u"{2E8D4A7C 9F63-4DA1-B045-73C8E2F90A1B}", u"{2E8D4A7C-9F63-4DA1-B045-73C8E2F90A1G}",
                              u"2E8D4A7C-9F63-4DA1-B045-73C8E2F90A1B", u""}) {
    EXPECT_EQ(CLSIDFromString(bad, &parsed), CO_E_CLASSSTRING) << testing::PrintToString(std::u16string(bad).size());
  }
  IID iid;
  EXPECT_EQ(IIDFromString(u"{00000001-0000-0000-C000-000000000046}", &iid), S_OK);
  EXPECT_TRUE(IsEqualIID(iid, IID_IClassFactory));
  // IIDFromString rejects a name as a bad argument, whereas CLSIDFromString also tries its text as
  // a program name and reports CO_E_CLASSSTRING.
  EXPECT_EQ(IIDFromString(u"IClassFactory", &iid), E_INVALIDARG);
}

using Apartment = RegistryFixture;

TEST_F(Apartment, InitialisesPerThreadAndKeepsItsModel) {
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_INPROC_SERVER, IID_IGreeter, &object), CO_E_NOTINITIALIZED);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  // CoInitialize asks for the apartment model the thread already has. S_FALSE still counts as an
  // initialisation and needs its own CoUninitialize.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  // A refused change of model does not count, so the two calls below, not three, take the thread
  // out of COM.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_INPROC_SERVER, IID_IGreeter, &object), CO_E_NOTINITIALIZED);
  // While another thread is in the multithreaded apartment, every thread may activate.
  std::atomic<int> stage{0};
  // The stage goes from 0 to 1 once the member thread is in its apartment, and to 2 when it may
  // leave. This holds the apartment open during the activation below.
  std::thread member([&] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    CoUninitialize();
  });
  while (stage != 1) std::this_thread::yield();
  // The class is not registered, so activation still fails. What matters is that it gets past the
  // apartment check.
  EXPECT_NE(CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_INPROC_SERVER, IID_IGreeter, &object), CO_E_NOTINITIALIZED);
  stage = 2;
  member.join();
  // The first argument is reserved and must be null.
  EXPECT_EQ(CoInitializeEx(&object, 0), E_INVALIDARG);
}

TEST_F(Activation, ReportsClassesThatAreNotThereOrNotWhole) {
  // Starts out non-null, so the null check below proves that the failing call wrote to it.
  void* object = &object;
  EXPECT_EQ(CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_INPROC_SERVER, IID_IGreeter, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"PlatformTest.Greeter", &clsid), CO_E_CLASSSTRING);
  // CLSIDFromString takes program names as well, so an unknown one fails in the same way as in
  // CLSIDFromProgID.
  EXPECT_EQ(CLSIDFromString(u"PlatformTest.Greeter", &clsid), CO_E_CLASSSTRING);

  // The platform library itself is a module without DllGetClassObject.
  HMODULE platform = nullptr;
  // The first flag makes the name argument an address inside the wanted module. The second leaves
  // the reference count alone, so no FreeLibrary is owed.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&CoCreateInstance), &platform));
  WCHAR platformPath[4096];
  ASSERT_GT(GetModuleFileNameW(platform, platformPath, 4096), 0u);
  struct Case {
    const char* what;
    std::u16string server;
    DWORD context;
    HRESULT expected;
  };
  // A library that cannot be loaded gives the loader's error as an HRESULT, and one that loads but
  // lacks the entry point gives CO_E_ERRORINDLL. Only InprocServer32 is written, so a request for
  // a local server finds no registration.
  const Case cases[] = {
      {"missing file", u"/no/such/libserver.so", CLSCTX_INPROC_SERVER, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"not a server", platformPath, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {"empty path", u"", CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {"other context", ServerPath(), CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(WriteString(kClassKey + u"\\InprocServer32", nullptr, c.server), ERROR_SUCCESS);
    EXPECT_EQ(CoCreateInstance(CLSID_Greeter, nullptr, c.context, IID_IGreeter, &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }
  // A real server asked for a class it does not serve.
  const CLSID other = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The path is right, so the server does load. It is its object map that does not know the class.
  ASSERT_EQ(WriteString(u"CLSID\\" + GuidText(other) + u"\\InprocServer32", nullptr, ServerPath()), ERROR_SUCCESS);
  EXPECT_EQ(CoGetClassObject(other, CLSCTX_ALL, nullptr, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  // The refused request left nothing that counts on the server, so it can go at once.
  CoFreeUnusedLibraries();
  EXPECT_EQ(Loaded(), nullptr);

  // With the registry file unreadable, the lookups must report that and not claim that the class
  // is unregistered.
  WriteFile(path_, "damaged");
  EXPECT_EQ(CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_INPROC_SERVER, IID_IGreeter, &object), REGDB_E_READREGDB);
  EXPECT_EQ(CLSIDFromProgID(u"PlatformTest.Greeter", &clsid), REGDB_E_READREGDB);
}

TEST_F(Activation, RegistersActivatesByProgIdAndUnloadsWhenUnused) {
  Register();
  EXPECT_EQ(ReadString(kClassKey + u"\\InprocServer32"), ServerPath());
  EXPECT_EQ(ReadString(kClassKey + u"\\InprocServer32", u"ThreadingModel"), u"Both");
  // Registration only writes keys, so no module stays behind.
  EXPECT_EQ(Loaded(), nullptr);

  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"PlatformTest.Greeter", &clsid), S_OK);  // through CurVer
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Greeter));
  // The versioned name leads to the class as well, here through CLSIDFromString.
  ASSERT_EQ(CLSIDFromString(u"PlatformTest.Greeter.1", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Greeter));

  IGreeter* greeter = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IGreeter, reinterpret_cast<void**>(&greeter)),
            S_OK);
  LONG sum = 0, locks = 0;
  EXPECT_EQ(greeter->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  EXPECT_EQ(greeter->LockCount(&locks), S_OK);
  EXPECT_EQ(locks, 1);  // the object; the class object went back to the module's own reference
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  // The living object holds a lock, so this call must leave the server in place. Unloading it
  // would pull the code from under greeter.
  CoFreeUnusedLibraries();
  ASSERT_NE(Loaded(), nullptr);
  greeter->Release();
  EXPECT_EQ(CanUnloadNow(), S_OK);
  CoFreeUnusedLibraries();
  EXPECT_EQ(Loaded(), nullptr);

  // The type library came along with the registration.
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadRegTypeLib(LIBID_PlatformTestLib, 1, 0, 0, &lib), S_OK);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_IGreeter, &info), S_OK);
  // The EXPECT above does not stop the test, so info may still be null here.
  if (info) info->Release();
  lib->Release();

  // The same helper loads the server again and calls the other entry point.
  Register("DllUnregisterServer");
  EXPECT_FALSE(KeyExists(kClassKey));
  EXPECT_FALSE(KeyExists(u"PlatformTest.Greeter"));
  EXPECT_FALSE(KeyExists(u"PlatformTest.Greeter.1"));
  EXPECT_FALSE(KeyExists(u"TypeLib\\" + GuidText(LIBID_PlatformTestLib)));
  // The shared parent key stays. Unregistration removes the server's own keys below it.
  EXPECT_TRUE(KeyExists(u"CLSID"));
  EXPECT_EQ(LoadRegTypeLib(LIBID_PlatformTestLib, 1, 0, 0, &lib), TYPE_E_LIBNOTREGISTERED);
}

// A module path kept as REG_EXPAND_SZ has its %NAME% parts taken from the environment when
// the class is activated (names and values in UTF-8); a plain REG_SZ keeps them as text.
TEST_F(Activation, ExpandsTheModulePathAtActivation) {
  // Creates the keys. The cases then replace just the module path.
  Register();
  const std::filesystem::path server = std::filesystem::absolute(TEST_SERVER).lexically_normal();
  // The server again under a folder whose name is beyond ASCII.
  const std::filesystem::path elsewhere = std::filesystem::path(dir_) /
                                          "m\xC3\xB3"
                                          "dulos";
  std::filesystem::create_directory(elsewhere);
  // The link keeps the file name, because Loaded() finds the module by that name.
  std::filesystem::create_symlink(server, elsewhere / server.filename());
  setenv("ACTIVATION_TEST_DIR", server.parent_path().c_str(), 1);
  // The slash is part of this value, so the two names can stand side by side with nothing between
  // them.
  setenv("ACTIVATION_TEST_FILE", ("/" + server.filename().string()).c_str(), 1);
  setenv("ACTIVATION_TEST_\xC3\x89LSEWHERE", elsewhere.c_str(), 1);
  // The variable could come from the caller's environment, which would spoil the case that needs
  // it unset.
  unsetenv("ACTIVATION_TEST_UNSET");
  const std::u16string name = Wide(server.filename().string());
  struct Case {
    const char* what;
    std::u16string path;
    DWORD type;
    HRESULT expected;
  };
  const Case cases[] = {
      {"folder", u"%ACTIVATION_TEST_DIR%/" + name, REG_EXPAND_SZ, S_OK},
      {"two names", u"%ACTIVATION_TEST_DIR%%ACTIVATION_TEST_FILE%", REG_EXPAND_SZ, S_OK},
      {"beyond ASCII", u"%ACTIVATION_TEST_\u00C9LSEWHERE%/" + name, REG_EXPAND_SZ, S_OK},
      {"unset", u"%ACTIVATION_TEST_UNSET%/" + name, REG_EXPAND_SZ, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"plain text", u"%ACTIVATION_TEST_DIR%/" + name, REG_SZ, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (kClassKey + u"\\InprocServer32").c_str(), 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // Written directly because the value type varies between cases. The size is in bytes and
    // includes the terminator: a path of 10 characters takes (10 + 1) * 2 = 22.
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, c.type, reinterpret_cast<const BYTE*>(c.path.c_str()),
                             static_cast<DWORD>((c.path.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    IGreeter* greeter = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_INPROC_SERVER, IID_IGreeter,
                               reinterpret_cast<void**>(&greeter)),
              c.expected);
    // The failing cases leave the pointer null and skip the call.
    if (greeter) {
      LONG sum = 0;
      EXPECT_EQ(greeter->Add(2, 3, &sum), S_OK);
      EXPECT_EQ(sum, 5);
      greeter->Release();
    }
    // Each case has to start with the server unloaded, so that a success cannot come from a module
    // left by the case before.
    CoFreeUnusedLibraries();
    EXPECT_EQ(Loaded(), nullptr);
  }
  // The environment belongs to the whole process and would otherwise reach later tests.
  unsetenv("ACTIVATION_TEST_DIR");
  unsetenv("ACTIVATION_TEST_FILE");
  unsetenv("ACTIVATION_TEST_\xC3\x89LSEWHERE");
  Register("DllUnregisterServer");
}

TEST_F(Activation, ClassObjectCountsLocksAndRefusesAggregationButForIUnknown) {
  Register();
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_Greeter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(LockCount(), 1);  // a client holds the class object
  IClassFactory* second = nullptr;
  // The object map's reference and two clients make three, yet the lock count stays 1, since the
  // factory locks only when its count rises from 1 to 2.
  ASSERT_EQ(CoGetClassObject(CLSID_Greeter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&second)),
            S_OK);
  EXPECT_EQ(second, factory);  // cached
  second->Release();

  Outer outer;
  void* object = &object;
  // An outer object may ask for nothing but IUnknown at creation, because it needs the inner
  // object's own identity to control it.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IGreeter, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IGreeter, nullptr), E_POINTER);
  // Here a greeter is created, fails the query and is destroyed by the creator's last Release.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(LockCount(), 1);  // the refused object is gone again

  IUnknown* inner = nullptr;
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  // One lock for the factory held by this client, one for the greeter inside the aggregate.
  EXPECT_EQ(LockCount(), 2);
  IGreeter* greeter = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IGreeter, reinterpret_cast<void**>(&greeter)), S_OK);
  EXPECT_EQ(outer.refs, 2u);  // the inner interface counts on the outer object
  IUnknown* identity = nullptr;
  ASSERT_EQ(greeter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  // Identity must be the outer object's, whichever interface is asked. This query raises its count
  // to 3, and the two releases below bring it back to 1.
  EXPECT_EQ(identity, &outer);
  identity->Release();
  greeter->Release();
  EXPECT_EQ(outer.refs, 1u);
  // The inner IUnknown has a count of its own, so this release destroys the aggregate and drops
  // its lock.
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(LockCount(), 1);

  // The lock count goes to 2, and releasing the factory takes it back to 1. From there LockServer
  // alone keeps the module loaded.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  CoFreeUnusedLibraries();
  ASSERT_NE(Loaded(), nullptr);
  // Unlocking needs a class object again, which takes the count to 2. LockServer(FALSE) and the
  // release then bring it to 0.
  ASSERT_EQ(CoGetClassObject(CLSID_Greeter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(CanUnloadNow(), S_OK);
  CoFreeUnusedLibraries();
  EXPECT_EQ(Loaded(), nullptr);
}

TEST_F(Activation, LastThreadLeavingComLetsUnusedServersGo) {
  Register();
  IGreeter* greeter = nullptr;
  ASSERT_EQ(
      CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_INPROC_SERVER, IID_IGreeter, reinterpret_cast<void**>(&greeter)),
      S_OK);
  // The fixture has already entered COM, so this is a second, nested entry, and the next line
  // undoes just that one.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  CoUninitialize();
  greeter->Release();
  EXPECT_NE(Loaded(), nullptr);  // this thread is still in COM
  // Ends the fixture's entry. With no thread left in COM, the unused server goes without a call to
  // CoFreeUnusedLibraries.
  CoUninitialize();
  EXPECT_EQ(Loaded(), nullptr);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);  // for TearDown
}

TEST_F(Activation, ManyThreadsActivateAtOnce) {
  Register();
  // 8 threads with 50 rounds make 400 activations. Objects come and go while others are being
  // created, so the factory's count crosses the locking threshold under contention.
  constexpr int kThreads = 8, kRounds = 50;
  std::atomic<int> created{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        IGreeter* greeter = nullptr;
        if (CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_INPROC_SERVER, IID_IGreeter,
                             reinterpret_cast<void**>(&greeter)) == S_OK) {
          LONG sum = 0;
          // Successes are counted, so any failed step shows in the total compared after the join.
          if (greeter->Add(r, 1, &sum) == S_OK && sum == r + 1) ++created;
          greeter->Release();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(created, kThreads * kRounds);
  // Zero, not -1: the server is still loaded but nothing holds it.
  EXPECT_EQ(LockCount(), 0);
  CoFreeUnusedLibraries();
  EXPECT_EQ(Loaded(), nullptr);
}

}  // namespace
