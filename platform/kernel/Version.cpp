/*
 * Answers GetVersionExA from three process-wide values that start as Windows NT 10.0 and can be
 * replaced or put back at run time.
 */
#include <atomic>
#include <cstring>

#include "Platform.h"

namespace {
struct Version {
  DWORD platformId, major, minor, build;
};
constexpr Version kDefault{VER_PLATFORM_WIN32_NT, 10, 0, 19045};
std::atomic<DWORD> g_PlatformId{kDefault.platformId};
std::atomic<DWORD> g_Major{kDefault.major};
std::atomic<DWORD> g_Minor{kDefault.minor};
}  // namespace

extern "C" {

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwPlatformId = g_PlatformId.load();
  info->dwMajorVersion = g_Major.load();
  info->dwMinorVersion = g_Minor.load();
  // No build number is stored: the default's 19045 is given while platform and major match the
  // default, whatever the minor, and 0 otherwise, so a set version 6.1 reports build 0.
  info->dwBuildNumber =
      info->dwPlatformId == kDefault.platformId && info->dwMajorVersion == kDefault.major ? kDefault.build : 0;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}

void WINAPI PlatformSetVersion(DWORD platformId, DWORD major, DWORD minor) {
  g_PlatformId = platformId;
  g_Major = major;
  g_Minor = minor;
}

void WINAPI PlatformResetVersion(void) { PlatformSetVersion(kDefault.platformId, kDefault.major, kDefault.minor); }

}  // extern "C"
