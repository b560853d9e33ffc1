// Allocation failures at every point of a representative call of each family: the call
// answers its documented failure, leaves nothing half done, and the next call succeeds.
//
// The program replaces operator new and (outside AddressSanitizer, which owns the C heap)
// malloc, so that the process's allocations fail after a given number of successes.
// ICU keeps its own heap, routed around the injection before its first use: ICU does not
// survive its own allocations failing (it goes on to use tables it could not make).
#include <gtest/gtest.h>
#include <unicode/uclean.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#include "ComTestSupport.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {

// -1: every allocation succeeds; otherwise how many more may succeed.
std::atomic<long> g_successesLeft{-1};

bool MayAllocate() {
  long left = g_successesLeft.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return false;
    if (g_successesLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return true;
  }
  return true;
}

void* IcuAlloc(const void*, size_t size) { return __libc_malloc(size); }
void* IcuRealloc(const void*, void* memory, size_t size) { return __libc_realloc(memory, size); }
void IcuFree(const void*, void* memory) { __libc_free(memory); }

__attribute__((constructor(101))) void RouteIcuAroundTheInjection() {
  UErrorCode status = U_ZERO_ERROR;
  u_setMemoryFunctions(nullptr, IcuAlloc, IcuRealloc, IcuFree, &status);
  if (U_FAILURE(status)) std::abort();
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kInjectsMalloc = false;
#else
constexpr bool kInjectsMalloc = true;
// A failed allocation says so in errno, as the C library's does.
void* Refused() {
  errno = ENOMEM;
  return nullptr;
}
extern "C" void* malloc(size_t size) { return MayAllocate() ? __libc_malloc(size) : Refused(); }
extern "C" void* calloc(size_t count, size_t size) { return MayAllocate() ? __libc_calloc(count, size) : Refused(); }
extern "C" void* realloc(void* memory, size_t size) { return MayAllocate() ? __libc_realloc(memory, size) : Refused(); }
extern "C" void free(void* memory) { __libc_free(memory); }
#endif

void* operator new(size_t size) {
  void* memory = MayAllocate() ? std::malloc(size ? size : 1) : nullptr;
  if (!memory) throw std::bad_alloc();
  return memory;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return MayAllocate() ? std::malloc(size ? size : 1) : nullptr;
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }

namespace {

// Runs attempt() with allocations failing after n successes, for n = 0, 1, 2, ... until an
// attempt succeeds: every failure point of the call is met once. check(succeeded) runs
// after each attempt with every allocation allowed again.
template <class Attempt, class Check>
void AtEveryFailurePoint(Attempt attempt, Check check) {
  constexpr long kLimit = 1000000;
  long n = 0;
  for (; n < kLimit; ++n) {
    g_successesLeft = n;
    const bool succeeded = attempt();
    g_successesLeft = -1;
    check(succeeded);
    if (::testing::Test::HasFatalFailure()) return;
    if (succeeded) break;
  }
  // Without the C heap, a call that allocates only there meets no failure.
  if (kInjectsMalloc) EXPECT_GT(n, 0) << "the call allocates nothing";
  EXPECT_LT(n, kLimit);
}

class OutOfMemory : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    // The thread's own state comes first: the C library ends the process when it cannot
    // register a thread-local object's destructor, so the families' thread-local buffers
    // and caches are made here, on another locale and code page than the tests use.
    // Text beyond ASCII, which the converters see (ASCII is copied without them), and the
    // local time's per-thread zone.
    SetLastError(0);
    GetThreadLocale();
    WCHAR wide[8];
    char narrow[8];
    ASSERT_GT(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9", -1, wide, 8), 0);
    ASSERT_GT(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, narrow, 8, nullptr, nullptr), 0);
    PlatformZoneOffset();
    SYSTEMTIME time{};
    time.wYear = 2026, time.wMonth = 1, time.wDay = 1;
    WCHAR text[64];
    ASSERT_GT(GetDateFormatW(0x0409, 0, &time, u"d", text, 64), 0);
    ASSERT_GT(GetTimeFormatW(0x0409, 0, &time, u"h", text, 64), 0);
  }
};

TEST_F(OutOfMemory, RegistryCreatesAKeyWhollyOrNotAtAll) {
  ASSERT_EQ(WriteString(u"Existing", nullptr, u"kept"), ERROR_SUCCESS);
  LONG status = ERROR_SUCCESS;
  HKEY key = nullptr;
  AtEveryFailurePoint(
      [&] {
        status = RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Existing\\Made\\Deep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr);
        return status == ERROR_SUCCESS;
      },
      [&](bool succeeded) {
        if (!succeeded) {
          ASSERT_EQ(status, ERROR_NOT_ENOUGH_MEMORY);
          EXPECT_EQ(key, nullptr);
          EXPECT_FALSE(KeyExists(u"Existing\\Made"));
        }
        EXPECT_EQ(ReadString(u"Existing"), u"kept");
      });
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_TRUE(KeyExists(u"Existing\\Made\\Deep"));
}

TEST_F(OutOfMemory, RegistrySetsAValueWhollyOrNotAtAll) {
  ASSERT_EQ(WriteString(u"Values", u"Old", u"kept"), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Values", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const std::u16string text = u"a value long enough to need a block of its own";
  LONG status = ERROR_SUCCESS;
  AtEveryFailurePoint(
      [&] {
        status = RegSetValueExW(key, u"New", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * 2));
        return status == ERROR_SUCCESS;
      },
      [&](bool succeeded) {
        if (!succeeded) {
          ASSERT_EQ(status, ERROR_NOT_ENOUGH_MEMORY);
          EXPECT_EQ(ReadString(u"Values", u"New"), std::nullopt);
        }
        EXPECT_EQ(ReadString(u"Values", u"Old"), u"kept");
      });
  EXPECT_EQ(ReadString(u"Values", u"New"), text);
  RegCloseKey(key);
}

TEST_F(OutOfMemory, DateFormatOnALocaleNotYetUsed) {
  SYSTEMTIME date{};
  date.wYear = 2026, date.wMonth = 12, date.wDay = 24;
  WCHAR text[256];
  INT written = 0;
  AtEveryFailurePoint(
      [&] {
        written = GetDateFormatW(0x0407, 0, &date, u"dddd, d. MMMM yyyy", text, 256);
        return written > 0;
      },
      [&](bool succeeded) {
        if (!succeeded) ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
      });
  EXPECT_EQ(std::u16string(text), u"Donnerstag, 24. Dezember 2026");
  WCHAR monday[16];
  ASSERT_GT(GetLocaleInfoW(0x0407, LOCALE_SDAYNAME1, monday, 16), 0);
  EXPECT_EQ(std::u16string(monday), u"Montag");
}

TEST_F(OutOfMemory, CodePageNotYetUsed) {
  const char text[] = "Gr\xFC\xDF" "e \x80";
  WCHAR wide[16];
  INT written = 0;
  AtEveryFailurePoint(
      [&] {
        written = MultiByteToWideChar(1252, 0, text, -1, wide, 16);
        return written > 0;
      },
      [&](bool succeeded) {
        if (!succeeded) ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
      });
  EXPECT_EQ(std::u16string(wide), u"Grüße €");
}

TEST_F(OutOfMemory, AutomationStringsArraysAndVariants) {
  BSTR copy = nullptr;
  AtEveryFailurePoint([&] { return (copy = SysAllocString(u"text")) != nullptr; }, [](bool) {});
  EXPECT_EQ(std::u16string(copy), u"text");
  SysFreeString(copy);

  VARIANT number, result;
  VariantInit(&number);
  VariantInit(&result);
  number.vt = VT_R8;
  number.dblVal = 1234.5;
  HRESULT hr = S_OK;
  AtEveryFailurePoint(
      [&] {
        hr = VariantChangeType(&result, &number, 0, VT_BSTR);
        return SUCCEEDED(hr);
      },
      [&](bool succeeded) {
        if (!succeeded) {
          ASSERT_EQ(hr, E_OUTOFMEMORY);
          EXPECT_EQ(result.vt, VT_EMPTY);
        }
      });
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"1234.5");
  VariantClear(&result);
}

TEST_F(OutOfMemory, TypeLibraryFromAFile) {
  const std::u16string path = Wide(TEST_TYPELIB_FILE);
  ITypeLib* lib = nullptr;
  HRESULT hr = S_OK;
  AtEveryFailurePoint(
      [&] {
        hr = LoadTypeLib(path.c_str(), &lib);
        return SUCCEEDED(hr);
      },
      [&](bool succeeded) {
        if (!succeeded) {
          ASSERT_EQ(hr, E_OUTOFMEMORY);
          EXPECT_EQ(lib, nullptr);
        }
      });
  ASSERT_NE(lib, nullptr);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_IGreeter, &info), S_OK);
  if (info) info->Release();
  lib->Release();
}

TEST_F(OutOfMemory, ActivationOfARegisteredClass) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  HMODULE module = LoadLibraryW(ServerPath().c_str());
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(Export<HRESULT (*)()>(module, "DllRegisterServer")(), S_OK);
  // Held while the failures are injected: loading a module runs its static constructors,
  // which are the module's own business.
  void* object = nullptr;
  HRESULT hr = S_OK;
  AtEveryFailurePoint(
      [&] {
        hr = CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_INPROC_SERVER, IID_IGreeter, &object);
        return SUCCEEDED(hr);
      },
      [&](bool succeeded) {
        if (!succeeded) {
          ASSERT_EQ(hr, E_OUTOFMEMORY);
          EXPECT_EQ(object, nullptr);
        }
      });
  ASSERT_NE(object, nullptr);
  static_cast<IUnknown*>(object)->Release();
  CoFreeUnusedLibraries();
  FreeLibrary(module);
  CoUninitialize();
}

}  // namespace
