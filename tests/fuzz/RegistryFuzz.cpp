// The registry file reader. Every input becomes the registry file, either as it stands or
// as a body given a correct closing line, so that the parser's own checks are reached. A
// file the reader refuses must stay refused for writers too and be left byte for byte as
// it was; a file it takes is walked whole, each value read at every room around its size.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Platform.h"

namespace {

using fuzz::Input;
using fuzz::Room;

std::string g_file;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the file as a writer would, so that the reader sees a new file every time.
void WriteFile(const std::string& text) {
  const std::string temp = g_file + ".new";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  close(fd);
  FUZZ_CHECK(rename(temp.c_str(), g_file.c_str()) == 0);
}

uint64_t Checksum(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The body with the header before it and the closing line (counts and checksum) after.
std::string Sealed(std::string body) {
  if (!body.empty() && body.back() != '\n') body += '\n';
  std::string text = "PLATFORM-REGISTRY 1\n" + body;
  size_t keys = 0, values = 0;
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, 2, "K ") == 0) ++keys;
    if (text.compare(at, 2, "V ") == 0) ++values;
    size_t eol = text.find('\n', at);
    at = eol == std::string::npos ? text.size() : eol + 1;
  }
  char end[96];
  snprintf(end, sizeof end, "END %zu %zu %016llX\n", keys, values, static_cast<unsigned long long>(Checksum(text)));
  return text + end;
}

std::vector<std::string> FolderEntries() {
  std::vector<std::string> names;
  const std::string folder = g_file.substr(0, g_file.rfind('/'));
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

// Reads one value at every room from 0 to a little past its size.
void ReadValue(HKEY key, const WCHAR* name, DWORD size) {
  DWORD type = 0, needed = 0;
  FUZZ_CHECK(RegQueryValueExW(key, name, nullptr, &type, nullptr, &needed) == ERROR_SUCCESS);
  FUZZ_CHECK(needed == size);
  const DWORD top = needed > 64 ? needed + 1 : needed + 3;
  for (DWORD room = needed > 64 ? needed - 1 : 0; room <= top; ++room) {
    Room<BYTE> out(room);
    DWORD got = room;
    LONG status = RegQueryValueExW(key, name, nullptr, &type, out.get(), &got);
    FUZZ_CHECK(out.intact());
    if (room < needed) {
      FUZZ_CHECK(status == ERROR_MORE_DATA);
      FUZZ_CHECK(got == needed);
    } else {
      FUZZ_CHECK(status == ERROR_SUCCESS);
      FUZZ_CHECK(got == needed);
    }
  }
}

// Walks a key: values, then subkeys, to a bounded depth and breadth.
void Walk(HKEY key, int depth, int* budget) {
  for (DWORD i = 0; *budget > 0; ++i, --*budget) {
    WCHAR name[300];
    DWORD nameLength = 300, type = 0, size = 0;
    LONG status = RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    FUZZ_CHECK(status == ERROR_SUCCESS || status == ERROR_MORE_DATA);
    if (status == ERROR_SUCCESS) {
      FUZZ_CHECK(nameLength < 300 && name[nameLength] == 0);
      ReadValue(key, name, size);
    }
  }
  if (depth > 8) return;
  for (DWORD i = 0; *budget > 0; ++i, --*budget) {
    WCHAR name[300];
    DWORD nameLength = 300;
    FILETIME time;
    LONG status = RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, &time);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA) continue;
    FUZZ_CHECK(status == ERROR_SUCCESS);
    FUZZ_CHECK(nameLength < 300 && name[nameLength] == 0);
    HKEY child;
    status = RegOpenKeyExW(key, name, 0, KEY_READ, &child);
    std::string units;
    for (DWORD k = 0; k < nameLength; ++k) units += std::to_string(name[k]) + " ";
    FUZZ_NOTE("open %s(%u units): %ld", units.c_str(), nameLength, static_cast<long>(status));
    FUZZ_CHECK(status == ERROR_SUCCESS);
    Walk(child, depth + 1, budget);
    RegCloseKey(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = fuzz::TemporaryFolder("registry") + "/registry";
  setenv("PLATFORM_REGISTRY", g_file.c_str(), 1);
  setenv("PLATFORM_MACHINE_REGISTRY", (g_file + "-of-the-machine").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t mode = in.u8();
  const std::string body = in.rest();
  const std::string text = mode & 1 ? Sealed(body) : body;
  WriteFile(text);

  HKEY key;
  LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, u"", 0, KEY_READ, &key);
  if (status == ERROR_REGISTRY_CORRUPT) {
    // Refused: writers are refused too, and nothing on disk changes.
    HKEY created;
    FUZZ_CHECK(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr) ==
               ERROR_REGISTRY_CORRUPT);
    FUZZ_CHECK(RegDeleteTreeW(HKEY_CLASSES_ROOT, nullptr) == ERROR_REGISTRY_CORRUPT);
    const WCHAR value[] = u"x";
    FUZZ_CHECK(RegSetValueExW(HKEY_CLASSES_ROOT, u"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value) ==
               ERROR_REGISTRY_CORRUPT);
    FUZZ_CHECK(ReadFile(g_file) == text);
    for (const std::string& name : FolderEntries()) FUZZ_CHECK(name == "registry" || name == "registry.lock");
    return 0;
  }
  FUZZ_CHECK(status == ERROR_SUCCESS);
  int budget = 400;
  Walk(key, 0, &budget);
  RegCloseKey(key);
  if (mode & 2) {
    // A file the reader took is one a writer can change and the reader then takes again.
    HKEY created;
    FUZZ_CHECK(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Fuzz\\Written", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                               nullptr) == ERROR_SUCCESS);
    const WCHAR value[] = u"written";
    FUZZ_CHECK(RegSetValueExW(created, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value) ==
               ERROR_SUCCESS);
    RegCloseKey(created);
    HKEY again;
    FUZZ_CHECK(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Fuzz\\Written", 0, KEY_READ, &again) == ERROR_SUCCESS);
    ReadValue(again, u"", sizeof value);
    RegCloseKey(again);
  }
  return 0;
}
