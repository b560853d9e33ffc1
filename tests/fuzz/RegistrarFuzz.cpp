// The registrar's script parser and its registry changes. A script is parsed whole before
// anything changes: one that is refused leaves the registry file exactly as it was, with
// the line of the fault inside the script; one that is taken registers and unregisters,
// and the registry stays readable either way. Replacement texts are taken literally.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "Platform.h"

namespace {

using fuzz::Input;

std::string g_file;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

void CheckReadable() {
  HKEY key;
  FUZZ_CHECK(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"", 0, KEY_READ, &key) == ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = fuzz::TemporaryFolder("registrar") + "/registry";
  setenv("PLATFORM_REGISTRY", g_file.c_str(), 1);
  setenv("PLATFORM_MACHINE_REGISTRY", (g_file + "-of-the-machine").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t mode = in.u8();
  // The replacement text may hold quotes, braces and percent signs of its own.
  std::string replacement = in.bytes(24);
  std::u16string replacementText(replacement.begin(), replacement.end());
  replacementText.erase(std::remove(replacementText.begin(), replacementText.end(), u'\0'), replacementText.end());
  std::u16string script;
  if (mode & 1) {
    script = in.rest_units();
  } else {
    // Bytes as Latin-1 characters, so that the dictionary's words stay whole.
    const std::string bytes = in.rest();
    script.assign(bytes.begin(), bytes.end());
  }
  const _ATL_REGMAP_ENTRY map[] = {{u"MODULE", u"/opt/fuzz/libModule.so"},
                                   {u"TEXT", reinterpret_cast<const WCHAR*>(replacementText.c_str())},
                                   {nullptr, nullptr}};
  const SIZE_T length = mode & 2 ? static_cast<SIZE_T>(-1) : script.size();
  const size_t lines = std::count(script.begin(), script.end(), u'\n') + 1;

  // Each run starts from an empty registry, or from what the last one left.
  if (mode & 4) unlink(g_file.c_str());
  const bool existed = Exists(g_file);
  const std::string before = ReadFile(g_file);

  UINT line = 0;
  HRESULT hr = PlatformRunRegistryScript(reinterpret_cast<const WCHAR*>(script.c_str()), length, TRUE, map, &line);
  FUZZ_NOTE("register: 0x%08X at line %u", static_cast<unsigned>(hr), line);
  if (FAILED(hr)) {
    FUZZ_CHECK(Exists(g_file) == existed);
    FUZZ_CHECK(ReadFile(g_file) == before);
    if (hr == HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) FUZZ_CHECK(line >= 1 && line <= lines);
  }
  CheckReadable();
  line = 0;
  const std::string registered = ReadFile(g_file);
  hr = PlatformRunRegistryScript(reinterpret_cast<const WCHAR*>(script.c_str()), length, FALSE, map, &line);
  FUZZ_NOTE("unregister: 0x%08X at line %u", static_cast<unsigned>(hr), line);
  if (FAILED(hr)) FUZZ_CHECK(ReadFile(g_file) == registered);
  CheckReadable();
  return 0;
}
