// What the host asks of the file system and of where the registry is kept, written once for
// each system: FileSystem_posix.cpp and FileSystem_win.cpp, chosen by host/CMakeLists.txt.
#pragma once

#include <string>

#include "Platform.h"

namespace host {

// Between the folders of a path.
extern const char kPathSeparator;

// An existing regular file (no folder).
bool IsFile(const std::string& path);
// The folder of the running program; "." when the system does not say.
std::string ExecutableFolder();
// The absolute form of an existing path; the path itself when it cannot be resolved.
std::string FullPath(const std::string& path);
// A path relative to the program, as the build writes it ('/'), with the system's separators.
std::string Relative(std::string path);

// Where registrations go, for messages: the registry file the platform answers for
// (PlatformRegistryFile) or, on Windows, HKEY_CLASSES_ROOT.
std::string RegistryFile();
// The same as the subject of a sentence: "the registry file <path>" or HKEY_CLASSES_ROOT.
std::string RegistryPlace();
// "the registry file <file>" (HKEY_CLASSES_ROOT and its kin on Windows).
std::string PlaceOf(const std::string& file);
// Which of the files behind HKEY_CLASSES_ROOT answered `status`: the user's, else the
// machine's.
std::string FailedRegistryFile(LONG status);

// The system's reason why `path` cannot be read (or written, with its folders made), as
// strerror words it ("Permission denied"); empty when nothing is found in the way.
std::string FileProblem(const std::string& path, bool write);

// Whether a registration is for the whole machine when the command line does not say: as
// the administrator (root) it is.
bool MachineWideByDefault();

// The store a registration is written to: the machine's or the user's classes, put in
// place of HKEY_CLASSES_ROOT for the life of the object, so that the module's own
// registration writes there and only there.
// The other store than the machine's (`machine`) or the user's, for messages, and its
// classes key.
std::string OtherRegistryFile(bool machine);
HKEY OtherClassesRoot(bool machine);

class RegistrationStore {
 public:
  explicit RegistrationStore(bool machine);
  ~RegistrationStore();
  RegistrationStore(const RegistrationStore&) = delete;
  RegistrationStore& operator=(const RegistrationStore&) = delete;

  // The store's classes key, to look at what it holds.
  HKEY key() const { return key_; }
  // The file, or the key, for messages.
  const std::string& file() const { return file_; }
  bool machine() const { return machine_; }

 private:
  bool machine_;
  HKEY key_ = nullptr;
  std::string file_;
};

}  // namespace host
