// IDispatch with nothing registered and no type library file anywhere near: the module
// takes its own (resource 1). A copy of the module alone in a folder, with an empty registry.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Platform.h"
#include "Substitutions.h"

namespace {

namespace fs = std::filesystem;

// Loads a copy of the module from a new temporary folder, with a registry path of its own, and
// calls a method by name through IDispatch. Control runs from DllGetClassObject to the factory,
// then to type information, a name lookup and Invoke. This helper turns the module path into
// UTF-16 for the loader: one unit per byte is enough room, since a four-byte character needs two
// units, and the string is then cut to the count returned.
std::u16string Wide(const std::string& utf8) {
  std::u16string out(utf8.size(), u'\0');
  out.resize(static_cast<size_t>(MultiByteToWideChar(65001, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                                     static_cast<int>(out.size()))));
  return out;
}

TEST(SubstitutionOwnTypeLibrary, UnregisteredDispatchLoadsTheModulesOwnLibrary) {
  // mkdtemp replaces the X characters in place, so the name has to be a writable array.
  char pattern[] = "/tmp/substitutions-own-typelib-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  // Set before COM starts and the module loads, so that neither sees another registry.
  setenv("PLATFORM_REGISTRY", (folder / "registry").c_str(), 1);
  const fs::path module = folder / fs::path(MODULE_FILE).filename();
  fs::copy_file(MODULE_FILE, module);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);

  HMODULE library = LoadLibraryW(Wide(module.string()).c_str());
  ASSERT_NE(library, nullptr);
  auto* getClassObject = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*)>(
      reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));
  ASSERT_NE(getClassObject, nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(CLSID_Substitution, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  factory->Release();

  LPOLESTR names[] = {const_cast<LPOLESTR>(u"GetNumberSample")};
  DISPID id = 0;
  ITypeInfo* info = nullptr;
  ASSERT_EQ(dispatch->GetTypeInfo(0, 1033, &info), S_OK);
  ASSERT_NE(info, nullptr);
  info->Release();
  HKEY key = nullptr;
  // Placed after GetTypeInfo, so a type library key written while loading would be found here.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"TypeLib", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
      << "loading it registered nothing";
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 1033, &id), S_OK);
  EXPECT_EQ(id, 3);
  VARIANT arguments[2], result;
  VariantInit(&result);
  arguments[0].vt = arguments[1].vt = VT_BSTR;
  // Arguments are stored in reverse, so the last element is the first parameter: the comma
  // separates the digits and the point marks the decimals.
  arguments[1].bstrVal = SysAllocString(u",");  // last to first
  arguments[0].bstrVal = SysAllocString(u".");
  DISPPARAMS parameters = {arguments, nullptr, 2, 0};
  ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 1033, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal, SysStringLen(result.bstrVal)), u"1,234,567.89");
  VariantClear(&result);
  VariantClear(&arguments[0]);
  VariantClear(&arguments[1]);

  // The object's code lives in the module, so it is released before COM shuts down and the library
  // is freed.
  dispatch->Release();
  CoUninitialize();
  FreeLibrary(library);
  fs::remove_all(folder);
}

}  // namespace
