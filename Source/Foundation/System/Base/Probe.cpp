#include "Probe.h"

#include "Platform.h"

namespace {
int32_t g_PlatformFamily = 0;

int32_t n_FamilyOf(const OSVERSIONINFOA& so_Info) {
  switch (so_Info.dwPlatformId) {
    case VER_PLATFORM_WIN32s: return 1;
    case VER_PLATFORM_WIN32_WINDOWS: return so_Info.dwMinorVersion != 0 ? 4 : 2;
    case VER_PLATFORM_WIN32_NT:
      if (so_Info.dwMajorVersion != 5) return 7;
      return so_Info.dwMinorVersion == 0 ? 8 : 9;
    case VER_PLATFORM_WIN32_CE: return 5;
    default: return 7;
  }
}
}  // namespace

void sv_ProbePlatform() {
  OSVERSIONINFOA so_Info = {};
  so_Info.dwOSVersionInfoSize = sizeof so_Info;
  // Without an answer the library keeps to the UTF-16 services, which every family we run on has.
  g_PlatformFamily = GetVersionExA(&so_Info) ? n_FamilyOf(so_Info) : 7;
}

int32_t sn_GetPlatformFamily() { return g_PlatformFamily; }
