// Allocation failures at every point of a representative call of each family: the call
// answers its documented failure, leaves nothing half done, and the next call succeeds.
//
// The program replaces operator new and (outside AddressSanitizer, which owns the C heap)
// malloc, so that the process's allocations fail after a given number of successes.
// ICU keeps its own heap, routed around the injection before its first use: ICU does not
// survive its own allocations failing (it goes on to use tables it could not make).
#include <gtest/gtest.h>
#include <unicode/uclean.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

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
  if (kInjectsMalloc) {
    EXPECT_GT(n, 0) << "the call allocates nothing";
  }
  EXPECT_LT(n, kLimit);
}

class OutOfMemory : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    // The thread's own state comes first, so that the failures below meet the call each
    // test is about (a thread's first calls have a test of their own): the families'
    // thread buffers and caches are made here, on another locale and code page than the
    // tests use. Text beyond ASCII, which the converters see (ASCII is copied without
    // them), and the local time's per-thread zone.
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

// Closing a handle that is none, where the list of handles is made (a process that has
// opened no key yet, as each test here runs alone): a failure to make it is answered.
TEST_F(OutOfMemory, RegistryClosesABadHandleBeforeAnyIsOpen) {
  HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
  g_successesLeft = 0;
  const LONG status = RegCloseKey(bogus);
  g_successesLeft = -1;
  EXPECT_TRUE(status == ERROR_NOT_ENOUGH_MEMORY || status == ERROR_INVALID_HANDLE) << status;
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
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
        if (!succeeded) {
          ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        }
      });
  EXPECT_EQ(std::u16string(text), u"Donnerstag, 24. Dezember 2026");
  WCHAR monday[16];
  ASSERT_GT(GetLocaleInfoW(0x0407, LOCALE_SDAYNAME1, monday, 16), 0);
  EXPECT_EQ(std::u16string(monday), u"Montag");
}

TEST_F(OutOfMemory, CodePageNotYetUsed) {
  const char text[] =
      "Gr\xFC\xDF"
      "e \x80";
  WCHAR wide[16];
  INT written = 0;
  AtEveryFailurePoint(
      [&] {
        written = MultiByteToWideChar(1252, 0, text, -1, wide, 16);
        return written > 0;
      },
      [&](bool succeeded) {
        if (!succeeded) {
          ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        }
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

// A thread's first calls, with its own buffers and caches made under the failures. Before
// arming, the thread touches only its thread-local block (SetLastError), which the loader
// allocates and cannot give up on; "warm" threads have converted 1252 and formatted 0x0409
// too, as a host's thread does before it meets another page or locale.
// An answer's text, terminated, in storage of its own: nothing may allocate while armed.
using Answer = std::array<char16_t, 64>;

struct FirstCall {
  const char* name;
  bool warm;
  // False when the call failed, with the thread's last error set.
  bool (*call)(Answer* answer);
};

bool ToWide(UINT codePage, const char* text, Answer* answer) {
  return MultiByteToWideChar(codePage, 0, text, -1, answer->data(), static_cast<INT>(answer->size())) > 0;
}

bool ToNarrow(UINT codePage, const char16_t* text, Answer* answer) {
  char narrow[64];
  const INT n = WideCharToMultiByte(codePage, 0, text, -1, narrow, 64, nullptr, nullptr);
  for (INT i = 0; i < n; ++i) (*answer)[i] = static_cast<unsigned char>(narrow[i]);
  return n > 0;
}

constexpr SYSTEMTIME kMoment = {2026, 12, 4, 24, 13, 5, 9, 0};

bool DateText(LCID locale, DWORD flags, const char16_t* picture, Answer* answer) {
  return GetDateFormatW(locale, flags, &kMoment, picture, answer->data(), static_cast<INT>(answer->size())) > 0;
}

bool NarrowDateText(LCID locale, const char* picture, Answer* answer) {
  char narrow[64];
  const INT n = GetDateFormatA(locale, 0, &kMoment, picture, narrow, 64);
  for (INT i = 0; i < n; ++i) (*answer)[i] = static_cast<unsigned char>(narrow[i]);
  return n > 0;
}

bool TimeText(LCID locale, Answer* answer) {
  return GetTimeFormatW(locale, 0, &kMoment, nullptr, answer->data(), static_cast<INT>(answer->size())) > 0;
}

TEST_F(OutOfMemory, FirstCallsOnAFreshThread) {
  const FirstCall calls[] = {
      {"936 on a warm thread", true, [](Answer* a) { return ToWide(936, "\xC4\xE3\xBA\xC3", a); }},
      {"949 on a warm thread", true, [](Answer* a) { return ToWide(949, "\xC7\xD1\xB1\xDB", a); }},
      {"950 on a warm thread", true, [](Answer* a) { return ToWide(950, "\xA7\x41\xA6\x6E", a); }},
      {"1361 on a warm thread", true, [](Answer* a) { return ToWide(1361, "\x88\x61\xD0\x65", a); }},
      {"0x0401 on a warm thread", true, [](Answer* a) { return DateText(0x0401, DATE_LONGDATE, nullptr, a); }},
      {"0x0401 picture on a warm thread", true,
       [](Answer* a) { return DateText(0x0401, 0, u"dddd d MMMM yyyy gg", a); }},
      {"1252 first", false,
       [](Answer* a) {
         return ToWide(1252,
                       "Gr\xFC\xDF"
                       "e \x80",
                       a);
       }},
      {"936 from wide first", false, [](Answer* a) { return ToNarrow(936, u"\u4F60\u597D", a); }},
      {"0x0409 date first", false, [](Answer* a) { return DateText(0x0409, DATE_LONGDATE, nullptr, a); }},
      {"0x0409 narrow date first", false, [](Answer* a) { return NarrowDateText(0x0409, "dddd, MMMM d", a); }},
      {"0x0409 time first", false, [](Answer* a) { return TimeText(0x0409, a); }},
      {"0x041E (Buddhist era) date first", false,
       [](Answer* a) { return DateText(0x041E, DATE_LONGDATE, nullptr, a); }},
  };
  for (const FirstCall& c : calls) {
    SCOPED_TRACE(c.name);
    // What the call gives with every allocation allowed, on this thread.
    Answer expected{};
    ASSERT_TRUE(c.call(&expected));
    Answer answer{};
    std::thread thread([&] {
      SetLastError(0);
      Answer warming{};
      if (c.warm) {
        ASSERT_TRUE(ToWide(1252, "\xE9", &warming));
        ASSERT_TRUE(DateText(0x0409, 0, u"d MMMM", &warming));
      }
      AtEveryFailurePoint([&] { return c.call(&answer); },
                          [&](bool succeeded) {
                            if (!succeeded) {
                              ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
                            }
                          });
    });
    thread.join();
    EXPECT_EQ(std::u16string(answer.data()), std::u16string(expected.data()));
  }
}

// The local time keeps a zone a thread; without memory for it the C library answers, so
// every call answers, whichever allocation fails.
TEST_F(OutOfMemory, LocalTimeFirstOnAFreshThread) {
  const int64_t moment = 1798117509;  // 2026-12-24 13:05:09 UTC
  struct tm expected {};
  ASSERT_NE(PlatformLocalTime(&moment, &expected), nullptr);
  std::thread thread([&] {
    SetLastError(0);
    for (long n = 0; n < 64; ++n) {
      struct tm answer {};
      g_successesLeft = n;
      const bool answered = PlatformLocalTime(&moment, &answer) != nullptr;
      g_successesLeft = -1;
      ASSERT_TRUE(answered) << n;
      EXPECT_EQ(answer.tm_hour * 60 + answer.tm_min, expected.tm_hour * 60 + expected.tm_min) << n;
      EXPECT_EQ(answer.tm_yday, expected.tm_yday) << n;
    }
  });
  thread.join();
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
