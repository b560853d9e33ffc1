/*
 * Answers the same questions through the Windows API, where the classes live in the system's
 * registry and the "files" in messages are key names. Paths cross between the host's UTF-8 and the
 * system's UTF-16 at each call. Only a machine-wide RegistrationStore opens a key and overrides
 * HKEY_CLASSES_ROOT; one for the user leaves the predefined key as it is.
 */
#include "FileSystem.h"

#include "Failure.h"
#include "Platform.h"
#include "Text.h"

namespace host {

const char kPathSeparator = '\\';

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(ToUtf16(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ExecutableFolder() {
  WideString path(32768, OLESTR('\0'));
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A length equal to the buffer size means the path was cut short, so it is treated like a
  // failure.
  if (length == 0 || length >= path.size()) return ".";
  path.resize(length);
  const std::string folder = ToUtf8(path);
  return folder.substr(0, folder.find_last_of("\\/"));
}

std::string FullPath(const std::string& path) {
  WideString full(32768, OLESTR('\0'));
  // This call works on the text and the current folder and does not look whether the file exists.
  // When the buffer is too small it returns the size needed, hence the comparison below.
  const DWORD length = GetFullPathNameW(ToUtf16(path).c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  return ToUtf8(full);
}

std::string Relative(std::string path) {
  for (char& c : path)
    if (c == '/') c = kPathSeparator;
  return path;
}

// Windows keeps the classes in its own registry, not in a file of ours.
std::string RegistryFile() { return "HKEY_CLASSES_ROOT"; }

std::string RegistryPlace() { return RegistryFile(); }

std::string PlaceOf(const std::string& file) { return file; }

std::string FailedRegistryFile(LONG) { return RegistryFile(); }

// The empty answer makes RegistryReadFailure describe the registry status instead.
std::string FileProblem(const std::string&, bool) { return std::string(); }

bool MachineWideByDefault() { return false; }

std::string OtherRegistryFile(bool machine) {
  return machine ? "HKEY_CURRENT_USER\\Software\\Classes" : "HKEY_LOCAL_MACHINE\\Software\\Classes";
}

HKEY OtherClassesRoot(bool machine) { return machine ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// The user's registration goes through HKEY_CLASSES_ROOT as Windows routes it; the
// machine's straight to HKEY_LOCAL_MACHINE\Software\Classes.
RegistrationStore::RegistrationStore(bool machine) : machine_(machine), key_(HKEY_CLASSES_ROOT), file_(RegistryFile()) {
  if (!machine) return;
  // Set before the key is opened, so that a failure names the machine's key.
  file_ = "HKEY_LOCAL_MACHINE\\Software\\Classes";
  LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, OLESTR("Software\\Classes"), 0, KEY_ALL_ACCESS, &key_);
  if (status == ERROR_SUCCESS) status = RegOverridePredefKey(HKEY_CLASSES_ROOT, key_);
  if (status != ERROR_SUCCESS) {
    // key_ starts as the predefined HKEY_CLASSES_ROOT, which this object did not open and must not
    // close.
    if (key_ != HKEY_CLASSES_ROOT) RegCloseKey(key_);
    throw RegistryReadFailure(file_, status);
  }
}

RegistrationStore::~RegistrationStore() {
  // Matches the early return of the constructor: without an override there is nothing to undo or
  // close.
  if (!machine_) return;
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  RegCloseKey(key_);
}

}  // namespace host
