// Runs registry calls in a process of its own for the registry tests:
//   registry_tool write PREFIX COUNT     creates PREFIX\K<n> = "v<n>" one key per call
//   registry_tool set KEY NAME TEXT      sets a string value ("-" is the default value)
//   registry_tool expect KEY NAME TEXT   exit 0 when the value holds TEXT, 1 otherwise
//   registry_tool register NAME COUNT    runs a class script COUNT times for classes NAME<n>
// Any registry error ends the tool with exit status 2 and the code on stderr.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "Platform.h"

namespace {

std::u16string Wide(const char* text) {
  std::u16string out;
  for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

int Fail(const char* what, LONG status) {
  fprintf(stderr, "registry_tool: %s failed with %d\n", what, static_cast<int>(status));
  return 2;
}

LONG Set(const std::u16string& key, const char* name, const std::u16string& text) {
  HKEY handle;
  LONG status =
      RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return status;
  std::u16string valueName = strcmp(name, "-") == 0 ? u"" : Wide(name);
  status = RegSetValueExW(handle, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(handle);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "write") == 0) {
    int count = atoi(argv[3]);
    for (int n = 0; n < count; ++n) {
      std::string number = std::to_string(n);
      LONG status = Set(Wide(argv[2]) + u"\\K" + Wide(number.c_str()), "-", u"v" + Wide(number.c_str()));
      if (status != ERROR_SUCCESS) return Fail("write", status);
    }
    return 0;
  }
  if (argc == 4 && strcmp(argv[1], "register") == 0) {
    int count = atoi(argv[3]);
    for (int n = 0; n < count; ++n) {
      std::u16string name = Wide(argv[2]) + Wide(std::to_string(n).c_str());
      std::u16string module = u"/lib/" + name + u".so";
      const _ATL_REGMAP_ENTRY map[] = {{u"NAME", name.c_str()}, {u"MODULE", module.c_str()}, {nullptr, nullptr}};
      const char16_t script[] =
          u"HKCR { NoRemove CLSID { ForceRemove %NAME% = s 'class' { InprocServer32 = s '%MODULE%' } } }";
      HRESULT hr = PlatformRunRegistryScript(script, static_cast<SIZE_T>(-1), TRUE, map, nullptr);
      if (hr != S_OK) return Fail("register", hr);
    }
    return 0;
  }
  if (argc == 5 && strcmp(argv[1], "set") == 0) {
    LONG status = Set(Wide(argv[2]), argv[3], Wide(argv[4]));
    return status == ERROR_SUCCESS ? 0 : Fail("set", status);
  }
  if (argc == 5 && strcmp(argv[1], "expect") == 0) {
    HKEY handle;
    LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, Wide(argv[2]).c_str(), 0, KEY_READ, &handle);
    if (status == ERROR_FILE_NOT_FOUND) return 1;
    if (status != ERROR_SUCCESS) return Fail("open", status);
    std::u16string valueName = strcmp(argv[3], "-") == 0 ? u"" : Wide(argv[3]);
    WCHAR buffer[512];
    DWORD size = sizeof buffer;
    status = RegQueryValueExW(handle, valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    if (status == ERROR_FILE_NOT_FOUND) return 1;
    if (status != ERROR_SUCCESS) return Fail("query", status);
    return std::u16string(buffer) == Wide(argv[4]) ? 0 : 1;
  }
  fprintf(stderr,
          "usage: registry_tool write PREFIX COUNT | register NAME COUNT | set KEY NAME TEXT | expect KEY NAME TEXT\n");
  return 64;
}
