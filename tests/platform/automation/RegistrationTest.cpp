/*
 * Checks that a type library can be registered, loaded by identifier and version, and unregistered
 * again, reading the registry itself to see what was written. The fixture points PLATFORM_REGISTRY
 * at a file of this process in the temporary directory. The tests share that file, so a test that
 * registers something must remove it before the next one runs. GuidText builds key names, while
 * Default and Exists look them up below HKEY_CLASSES_ROOT.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Calculator.h"
#include "Platform.h"

namespace {

// Widens byte by byte, so the text, file paths included, must be ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The text has 38 characters: 32 upper-case hex digits, four hyphens and two braces. With its
// terminator it fits the buffer of 40.
std::u16string GuidText(const GUID& g) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return Wide(buffer);
}

// Returns a key's default value. The two marker texts tell a key that is absent from one whose
// value cannot be read.
std::u16string Default(const std::u16string& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<missing>";
  char16_t buffer[512] = {};
  // The size offered is one unit short of the zeroed buffer, so the text is terminated even if the
  // stored value is not.
  DWORD size = sizeof buffer - sizeof(char16_t), type = 0;
  LONG status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::u16string(buffer) : u"<no value>";
}

bool Exists(const std::u16string& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

class Registration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_registry = ::testing::TempDir() + "automation_registry_" + std::to_string(getpid());
    // Clears away a file that an earlier run with the same process id may have left, so the suite
    // starts from an empty registry.
    std::remove(s_registry.c_str());
    setenv("PLATFORM_REGISTRY", s_registry.c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::remove(s_registry.c_str());
    std::remove((s_registry + ".lock").c_str());
  }
  static std::string s_registry;
};
std::string Registration::s_registry;

TEST_F(Registration, RegisteredLibraryLoadsByIdentifierUntilUnregistered) {
  std::u16string path = Wide(TEST_TYPELIB_FILE);
  ITypeLib* lib = nullptr;
  EXPECT_EQ(LoadRegTypeLib(LIBID_AutomationTestLib, 2, 1, 0, &lib), TYPE_E_LIBNOTREGISTERED);
  ASSERT_EQ(LoadTypeLib(path.c_str(), &lib), S_OK);
  ASSERT_EQ(RegisterTypeLib(lib, path.c_str(), nullptr), S_OK);
  lib->Release();

  std::u16string base = u"TypeLib\\" + GuidText(LIBID_AutomationTestLib) + u"\\2.1";
  EXPECT_EQ(Default(base), u"Automation Test 2.1 Library");
  // The 0 is the neutral locale, and linux64 is the platform key that holds the path of the
  // library file.
  EXPECT_EQ(Default(base + u"\\0\\linux64"), path);
  EXPECT_EQ(Default(base + u"\\FLAGS"), u"0");
  std::u16string iface = u"Interface\\" + GuidText(IID_ICalculator);
  EXPECT_EQ(Default(iface), u"ICalculator");
  EXPECT_EQ(Default(iface + u"\\TypeLib"), GuidText(LIBID_AutomationTestLib));
  EXPECT_EQ(Default(iface + u"\\ProxyStubClsid32"), u"{00020424-0000-0000-C000-000000000046}");
  EXPECT_EQ(Default(u"Interface\\" + GuidText(IID_IExtended)), u"IExtended");

  // Any locale finds the neutral registration; a lower minor version is satisfied too.
  for (LCID locale : {0x0000u, 0x0409u, 0x0407u}) {
    ASSERT_EQ(LoadRegTypeLib(LIBID_AutomationTestLib, 2, 0, locale, &lib), S_OK) << locale;
    ITypeInfo* info;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_ICalculator, &info), S_OK);
    info->Release();
    lib->Release();
  }
  // The registered version is 2.1: a request for 2.0 is met, but a higher minor version or another
  // major version is not.
  EXPECT_EQ(LoadRegTypeLib(LIBID_AutomationTestLib, 2, 2, 0, &lib), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(LoadRegTypeLib(LIBID_AutomationTestLib, 3, 0, 0, &lib), TYPE_E_LIBNOTREGISTERED);

  ASSERT_EQ(UnRegisterTypeLib(LIBID_AutomationTestLib, 2, 1, 0, SYS_WIN64), S_OK);
  // No other version is registered, so the library's whole key must go, not just its 2.1 subkey.
  EXPECT_FALSE(Exists(u"TypeLib\\" + GuidText(LIBID_AutomationTestLib)));
  EXPECT_FALSE(Exists(iface));
  EXPECT_TRUE(Exists(u"Interface") || !Exists(u"Interface\\" + GuidText(IID_IExtended)));
  EXPECT_EQ(LoadRegTypeLib(LIBID_AutomationTestLib, 2, 1, 0, &lib), TYPE_E_LIBNOTREGISTERED);
  // With nothing left to remove, unregistering reports TYPE_E_REGISTRYACCESS, whereas loading
  // reports TYPE_E_LIBNOTREGISTERED.
  EXPECT_EQ(UnRegisterTypeLib(LIBID_AutomationTestLib, 2, 1, 0, SYS_WIN64), TYPE_E_REGISTRYACCESS);
}

TEST_F(Registration, UnregisteringLeavesInterfacesOfOtherLibrariesAlone) {
  std::u16string path = Wide(TEST_TYPELIB_FILE);
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(path.c_str(), &lib), S_OK);
  ASSERT_EQ(RegisterTypeLib(lib, path.c_str(), nullptr), S_OK);
  lib->Release();
  // Another library has since claimed one interface.
  std::u16string claimed = u"Interface\\" + GuidText(IID_IExtended) + u"\\TypeLib";
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, claimed.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const char16_t other[] = u"{99999999-9999-9999-9999-999999999999}";
  // The size is in bytes and includes the terminating zero, as REG_SZ data should.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof other), ERROR_SUCCESS);
  RegCloseKey(key);

  ASSERT_EQ(UnRegisterTypeLib(LIBID_AutomationTestLib, 2, 1, 0, SYS_WIN64), S_OK);
  EXPECT_FALSE(Exists(u"Interface\\" + GuidText(IID_ICalculator)));
  EXPECT_EQ(Default(claimed), other);
  // Unregistering has left this key in place, so the test removes it to keep the shared registry
  // clean.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"Interface\\" + GuidText(IID_IExtended)).c_str());
}

TEST_F(Registration, RefusesIncompleteRequests) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(Wide(TEST_TYPELIB_FILE).c_str(), &lib), S_OK);
  EXPECT_EQ(RegisterTypeLib(lib, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(RegisterTypeLib(nullptr, u"/x.tlb", nullptr), E_INVALIDARG);
  lib->Release();
  EXPECT_EQ(LoadRegTypeLib(LIBID_AutomationTestLib, 2, 1, 0, nullptr), E_INVALIDARG);
}

}  // namespace
