/*
 * Answers the host's questions about paths and registry files with POSIX calls, and redirects
 * HKEY_CLASSES_ROOT while a registration runs. AskFile fetches the registry file names from the
 * platform, and the messages are built on them. A RegistrationStore opens the classes key of one
 * store and overrides the predefined key with it; its destructor takes the override back.
 */
#include "FileSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Failure.h"

#include "Platform.h"

namespace host {

const char kPathSeparator = '/';

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ExecutableFolder() {
  std::string path(4096, '\0');
  // readlink writes no terminating null and reports the length, so the string is cut to that
  // length below.
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return ".";
  path.resize(static_cast<size_t>(length));
  return path.substr(0, path.rfind('/'));
}

std::string FullPath(const std::string& path) {
  // With a null buffer realpath allocates the result, which is freed here; free accepts the null
  // of a failed call.
  char* resolved = realpath(path.c_str(), nullptr);
  std::string full = resolved ? resolved : path;
  free(resolved);
  return full;
}

std::string Relative(std::string path) { return path; }

namespace {

// A returned length below the buffer size is taken as the length of the path; anything else is the
// room still needed. A length of 300 against the first 256 bytes leads to a second call with 301.
// The result is empty if that does not fit either.
std::string AskFile(DWORD (*ask)(char*, DWORD)) {
  std::string path(256, '\0');
  DWORD length = ask(path.data(), static_cast<DWORD>(path.size()));
  if (length >= path.size()) {
    path.resize(static_cast<size_t>(length) + 1);
    length = ask(path.data(), static_cast<DWORD>(path.size()));
    if (length >= path.size()) length = 0;  // the settings changed in between
  }
  path.resize(length);
  return path;
}

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

std::string RegistryFile() { return AskFile(PlatformRegistryFile); }

std::string RegistryPlace() { return PlaceOf(RegistryFile()); }

std::string PlaceOf(const std::string& file) { return "the registry file " + file; }

std::string FailedRegistryFile(LONG status) {
  // Opening the root of the user's store reads its file.
  HKEY key = nullptr;
  const LONG user = RegOpenKeyExW(HKEY_CURRENT_USER, OLESTR("Software\\Classes"), 0, KEY_READ, &key);
  if (user == ERROR_SUCCESS) RegCloseKey(key);
  // When the user's store gives the very status being explained, its file is blamed. If it opens,
  // or fails in another way, the machine's file is named.
  return AskFile(user == status ? PlatformRegistryFile : PlatformMachineRegistryFile);
}

std::string FileProblem(const std::string& path, bool write) {
  struct stat info;
  if (!write) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file is not reported as a problem: the result is empty, as for a readable one.
    if (fd < 0) return errno == ENOENT ? std::string() : Reason(errno);
    // Opening a folder read-only succeeds, so the descriptor has to be checked for one as well.
    const bool folder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    close(fd);
    return folder ? Reason(EISDIR) : std::string();
  }
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Reason(EISDIR);
    return access(path.c_str(), W_OK) == 0 ? std::string() : Reason(errno);
  }
  // A file still to be made: its nearest existing folder must take it.
  std::string folder = path;
  for (;;) {
    // Climbs one folder at a time. For /a/b/c with only /a present, /a/b gives ENOENT and the next
    // round tests /a. A relative path ends at "." and an absolute one at "/", so the loop comes to
    // an end.
    const size_t slash = folder.rfind('/');
    folder = slash == 0 ? "/" : slash == std::string::npos ? "." : folder.substr(0, slash);
    if (stat(folder.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return Reason(ENOTDIR);
      // Making an entry in a folder takes both write and search permission on it.
      return access(folder.c_str(), W_OK | X_OK) == 0 ? std::string() : Reason(errno);
    }
    if (errno != ENOENT) return Reason(errno);
    if (folder == "/" || folder == ".") return std::string();
  }
}

bool MachineWideByDefault() { return geteuid() == 0; }

std::string OtherRegistryFile(bool machine) {
  return AskFile(machine ? PlatformRegistryFile : PlatformMachineRegistryFile);
}

HKEY OtherClassesRoot(bool machine) { return machine ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

RegistrationStore::RegistrationStore(bool machine)
    : machine_(machine), file_(AskFile(machine ? PlatformMachineRegistryFile : PlatformRegistryFile)) {
  LONG status = RegOpenKeyExW(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, OLESTR("Software\\Classes"), 0,
                              KEY_ALL_ACCESS, &key_);
  if (status == ERROR_SUCCESS) status = RegOverridePredefKey(HKEY_CLASSES_ROOT, key_);
  if (status != ERROR_SUCCESS) {
    // The destructor does not run for an object whose constructor throws, so a key already opened
    // is closed here.
    if (key_ != nullptr) RegCloseKey(key_);
    throw RegistryReadFailure(file_, status);
  }
}

RegistrationStore::~RegistrationStore() {
  // The override goes first, so that HKEY_CLASSES_ROOT does not stand for a key that is already
  // closed.
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  RegCloseKey(key_);
}

}  // namespace host
