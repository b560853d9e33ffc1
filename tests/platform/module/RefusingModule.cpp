// A module whose entry refuses to start: loading it must fail and leave it unloaded.
#include "Platform.h"

namespace {
int g_detached;

BOOL WINAPI ModuleEntry(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) ++g_detached;
  return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}

PLATFORM_MODULE_ENTRY(ModuleEntry);
}  // namespace

extern "C" __attribute__((visibility("default"))) int RefusingModuleDetached(void) { return g_detached; }
