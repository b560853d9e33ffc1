/*
 * Answers the host's path questions through POSIX calls and takes the registry's place from the
 * platform layer.
 */
#include "FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "Platform.h"

namespace host {

const char kPathSeparator = '/';

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ExecutableFolder() {
  std::string path(4096, '\0');
  // readlink adds no terminator; the length it returns sets the string's size.
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return ".";
  path.resize(static_cast<size_t>(length));
  return path.substr(0, path.rfind('/'));
}

std::string FullPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result, so it is freed here; on failure it is
  // null, which free accepts.
  char* resolved = realpath(path.c_str(), nullptr);
  std::string full = resolved ? resolved : path;
  free(resolved);
  return full;
}

std::string Relative(std::string path) { return path; }

std::string RegistryFile() {
  std::string path(256, '\0');
  DWORD length = PlatformRegistryFile(path.data(), static_cast<DWORD>(path.size()));
  // A length of 300 against the 256 here means a second call with 301.
  if (length >= path.size()) {
    path.resize(static_cast<size_t>(length) + 1);
    length = PlatformRegistryFile(path.data(), static_cast<DWORD>(path.size()));
    if (length >= path.size()) length = 0;  // the settings changed in between
  }
  path.resize(length);
  return path;
}

std::string RegistryPlace() { return "the registry file " + RegistryFile(); }

}  // namespace host
