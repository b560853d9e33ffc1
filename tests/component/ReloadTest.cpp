// A host that frees unused libraries: the module unloads when nothing holds it, and the next
// activation loads it afresh, start-up and module entry included.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Platform.h"
#include "Substitutions.h"

namespace {

// UTF-16 never needs more units than the UTF-8 form has bytes, so a buffer of that size is enough,
// and the returned count trims it: a three-byte character leaves one unit. A failed conversion
// returns 0 and gives an empty string.
std::u16string Wide(const std::string& utf8) {
  std::u16string out(utf8.size(), u'\0');
  out.resize(static_cast<size_t>(MultiByteToWideChar(65001, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                                     static_cast<int>(out.size()))));
  return out;
}

TEST(SubstitutionReload, ModuleUnloadsWhenUnusedAndServesAgainAfterReload) {
  char folder[] = "/tmp/substitutions-reload-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string registry = std::string(folder) + "/registry";
  // Set before COM starts and before the module loads, so that nothing looks the variable up too
  // early.
  setenv("PLATFORM_REGISTRY", registry.c_str(), 1);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  // The same absolute path serves the load and every GetModuleHandleW lookup below. canonical
  // throws when the file does not exist.
  const std::u16string path = Wide(std::filesystem::canonical(MODULE_FILE).string());

  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  auto* registerServer =
      reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(registerServer(), S_OK);
  // Gives back the test's only reference; the null handle that follows shows that registration
  // kept none.
  FreeLibrary(module);
  EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);

  // The second and third rounds activate after an unload, so anything that survives only the first
  // load shows here.
  for (int round = 0; round < 3; ++round) {
    ISubstitution* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Substitution, nullptr, CLSCTX_INPROC_SERVER, IID_ISubstitution,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr);
    EXPECT_EQ(object->SetTargetLocale(1031), S_OK);
    // Through IDispatch, so that each load reads the type information again.
    IDispatch* dispatch = nullptr;
    // QueryInterface adds a reference of its own, so both pointers must be released before the
    // module counts as unused.
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"GetNumberSample")};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 1031, &id), S_OK);
    EXPECT_EQ(id, 3);
    dispatch->Release();
    object->Release();
    // Still loaded until the host frees unused libraries; then gone.
    EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr);
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr) << "round " << round;
  }

  // The last round left the module unloaded, so it is loaded by hand once more to reach its
  // unregister entry.
  module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  auto* unregisterServer =
      reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
  EXPECT_EQ(unregisterServer(), S_OK);
  FreeLibrary(module);
  CoUninitialize();
  std::filesystem::remove_all(folder);
}

}  // namespace
