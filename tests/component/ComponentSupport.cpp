/*
 * Runs a COM module under test inside the test process and gives the component tests ways to
 * inspect it. A global test environment initializes COM, loads the module and has it register
 * itself before the tests run, then undoes this in reverse afterwards. The module handle and file
 * locations sit in one shared state object that the free functions read. Those functions create
 * the object, turn its array results into plain string vectors, fetch the platform's own format
 * lists for comparison, and read back what registration wrote.
 */
#include "ComponentSupport.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>

#include "TestPlatform.h"

namespace component_test {
namespace {

struct State {
  std::string folder;
  std::string registry;
  HMODULE module = nullptr;
};
State& TheState() {
  static State state;
  return state;
}

#ifdef _WIN32
// The module beside the test program, loaded as a host would and registered in the
// registry of the Wine prefix, which the Windows stage runs one case at a time against.
class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    State& s = TheState();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    s.module = LoadLibraryW(ModulePath().c_str());
    ASSERT_NE(s.module, nullptr) << "cannot load " << Utf8(ModulePath()) << ": error " << GetLastError();
    // Registration has to succeed before a test can resolve a ProgID; a fatal failure here makes
    // GoogleTest skip the tests but still run TearDown, which is why TearDown checks the handle.
    ASSERT_EQ(Entry<HRESULT WINAPI()>("DllRegisterServer")(), S_OK);
  }

  void TearDown() override {
    State& s = TheState();
    if (s.module) {
      EXPECT_EQ(Entry<HRESULT WINAPI()>("DllUnregisterServer")(), S_OK);
      // COM drops its own unused in-process servers first; the explicit FreeLibrary then gives
      // back the reference taken by LoadLibraryW.
      CoFreeUnusedLibraries();
      FreeLibrary(s.module);
      s.module = nullptr;
    }
    CoUninitialize();
  }
};
#else
// Loads the module as a host would and registers it into a registry file that belongs to
// this test process alone.
class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    State& s = TheState();
    char pattern[] = "/tmp/substitutions-component-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    s.folder = pattern;
    s.registry = s.folder + "/registry";
    // Set ahead of the load and the registration, so that both already see the private registry
    // file.
    setenv("PLATFORM_REGISTRY", s.registry.c_str(), 1);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    s.module = LoadLibraryW(U16(MODULE_FILE).c_str());
    ASSERT_NE(s.module, nullptr) << "cannot load " << MODULE_FILE << ": error " << GetLastError();
    ASSERT_EQ(Entry<HRESULT WINAPI()>("DllRegisterServer")(), S_OK);
  }

  void TearDown() override {
    State& s = TheState();
    if (s.module) {
      // The variable is process-wide and a test can point it elsewhere, so it is set again to make
      // unregistration reach the file SetUp registered into.
      setenv("PLATFORM_REGISTRY", s.registry.c_str(), 1);
      EXPECT_EQ(Entry<HRESULT WINAPI()>("DllUnregisterServer")(), S_OK);
      CoFreeUnusedLibraries();
      FreeLibrary(s.module);
      s.module = nullptr;
    }
    CoUninitialize();
    std::error_code ignored;
    // The error_code overload reports failure without throwing, so a leftover folder does not fail
    // the run.
    std::filesystem::remove_all(s.folder, ignored);
  }
};
#endif

// The initializer runs before main, early enough for RUN_ALL_TESTS to find the environment.
// GoogleTest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

BOOL CALLBACK Collect(LPWSTR picture);
// The enumeration callback has no context argument, so its destination travels through this
// pointer. It is valid only during a call of Enumerated, which therefore must not run on two
// threads at once.
std::vector<std::basic_string<WCHAR>>* g_Collected;
BOOL CALLBACK Collect(LPWSTR picture) {
  g_Collected->push_back(picture);
  // TRUE asks for the next picture; FALSE would end the enumeration.
  return TRUE;
}

}  // namespace

HMODULE Module() { return TheState().module; }

std::basic_string<WCHAR> ModulePath() {
#ifdef _WIN32
  WCHAR program[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::basic_string<WCHAR> path(program, length);
  return path.substr(0, path.find_last_of(OLESTR('\\')) + 1) + U16(MODULE_FILE);
#else
  char resolved[PATH_MAX];
  if (!realpath(MODULE_FILE, resolved)) return U16(MODULE_FILE);
  return U16(resolved);
#endif
}

std::string RegistryFile() { return TheState().registry; }

// Removes what an earlier use of the same name left, so the returned path names no existing file;
// nothing is created here.
std::string NewRegistryFile(const char* name) {
  std::string path = TheState().folder + "/" + name;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return path;
}

HRESULT CanUnloadNow() { return Entry<HRESULT WINAPI()>("DllCanUnloadNow")(); }

std::basic_string<WCHAR> U16(const std::string& utf8) {
  // The conversion call treats a length of zero as an error, so empty text is answered first.
  // Passing the explicit length keeps embedded NULs and adds no terminator: the two bytes of é
  // give n = 1.
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(65001, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::basic_string<WCHAR> out(static_cast<size_t>(n), OLESTR('\0'));
  MultiByteToWideChar(65001, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const std::basic_string<WCHAR>& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(65001, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(65001, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

Ptr<ISubstitution> CreateByProgId(const WCHAR* progId) {
  Ptr<ISubstitution> object;
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ISubstitution, object.out()), S_OK);
  return object;
}

std::vector<std::basic_string<WCHAR>> Enumerated(LCID locale, ListKind kind) {
  std::vector<std::basic_string<WCHAR>> wide;
  g_Collected = &wide;
  switch (kind) {
    case ListKind::ShortDate: EnumDateFormatsW(Collect, locale, DATE_SHORTDATE); break;
    case ListKind::LongDate: EnumDateFormatsW(Collect, locale, DATE_LONGDATE); break;
    case ListKind::Time: EnumTimeFormatsW(Collect, locale, 0); break;
  }
  g_Collected = nullptr;
  return wide;
}

// Empties the caller's variant once its strings are copied out. A value of the wrong type is
// reported as a test failure and gives an empty list.
std::vector<std::basic_string<WCHAR>> TakeList(VARIANT* value) {
  std::vector<std::basic_string<WCHAR>> items;
  EXPECT_EQ(value->vt, VT_ARRAY | VT_BSTR);
  if (value->vt != (VT_ARRAY | VT_BSTR) || !value->parray) {
    ADD_FAILURE() << "not a BSTR array";
    return items;
  }
  SAFEARRAY* array = value->parray;
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  // These starting bounds leave the loop without a pass if the bound queries fail. An empty array
  // does the same, with bounds 0 and -1.
  LONG lower = -1, upper = -2;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  for (LONG i = lower; i <= upper; ++i) {
    BSTR item = nullptr;
    EXPECT_EQ(SafeArrayGetElement(array, &i, &item), S_OK);
    // COM treats a null BSTR as an empty string; the marker keeps the two apart in comparisons.
    items.push_back(item ? std::basic_string<WCHAR>(item, SysStringLen(item)) : OLESTR("<null>"));
    // SafeArrayGetElement hands out a copy of the string, which the caller must free.
    SysFreeString(item);
  }
  EXPECT_EQ(VariantClear(value), S_OK);
  return items;
}

std::vector<std::basic_string<WCHAR>> TakeScriptList(VARIANT* value) {
  std::vector<std::basic_string<WCHAR>> items;
  EXPECT_EQ(value->vt, VT_ARRAY | VT_VARIANT);
  if (value->vt != (VT_ARRAY | VT_VARIANT) || !value->parray) {
    ADD_FAILURE() << "not an array of variants";
    return items;
  }
  SAFEARRAY* array = value->parray;
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  LONG lower = -1, upper = -2;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT item;
    // Gives the variant a valid type, so that VariantClear below is well defined even if fetching
    // the element fails.
    VariantInit(&item);
    EXPECT_EQ(SafeArrayGetElement(array, &i, &item), S_OK);
    EXPECT_EQ(item.vt, VT_BSTR) << "entry " << i;
    items.push_back(item.vt == VT_BSTR && item.bstrVal
                        ? std::basic_string<WCHAR>(item.bstrVal, SysStringLen(item.bstrVal))
                        : OLESTR("<null>"));
    VariantClear(&item);
  }
  EXPECT_EQ(VariantClear(value), S_OK);
  return items;
}

std::vector<std::basic_string<WCHAR>> List(ISubstitution* object, ListKind kind) {
  VARIANT value;
  VariantInit(&value);
  HRESULT result = E_FAIL;
  switch (kind) {
    case ListKind::ShortDate: result = object->GetShortDateList(&value); break;
    case ListKind::LongDate: result = object->GetLongDateList(&value); break;
    case ListKind::Time: result = object->GetTimeStyleList(&value); break;
  }
  EXPECT_EQ(result, S_OK);
  return TakeList(&value);
}

int CurrentYear() {
  time_t now = time(nullptr);
  struct tm local;
  test_platform::LocalTime(now, &local);
  return local.tm_year + 1900;
}

bool KeyExists(const std::basic_string<WCHAR>& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// The flag tells a missing or non-string value from one that is present but empty. A null value
// name reads the key's default value.
std::pair<bool, std::basic_string<WCHAR>> ReadString(const std::basic_string<WCHAR>& key, const WCHAR* value) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return {false, OLESTR("")};
  DWORD type = 0, size = 0;
  LONG status = RegQueryValueExW(handle, value, nullptr, &type, nullptr, &size);
  // The first query gives the size in bytes, terminator included if stored: "ab" takes 6 bytes, so
  // 3 units, and trimming the NULs leaves 2.
  std::basic_string<WCHAR> data(size / sizeof(WCHAR), OLESTR('\0'));
  if (status == ERROR_SUCCESS)
    status = RegQueryValueExW(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {false, OLESTR("")};
  while (!data.empty() && data.back() == OLESTR('\0')) data.pop_back();
  return {true, data};
}

std::vector<std::basic_string<WCHAR>> SubKeys(const std::basic_string<WCHAR>& key) {
  std::vector<std::basic_string<WCHAR>> names;
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Reset on each pass, because the call takes the buffer's capacity here and overwrites it with
    // the name's length, without the terminator.
    DWORD length = 256;
    if (RegEnumKeyExW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(handle);
  return names;
}

}  // namespace component_test
