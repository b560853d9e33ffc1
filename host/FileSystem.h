// What the host asks of the file system and of where the registry is kept, written once for
// each system: FileSystem_posix.cpp and FileSystem_win.cpp, chosen by host/CMakeLists.txt.
#pragma once

#include <string>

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

}  // namespace host
