#include <atomic>

#include "Platform.h"

namespace {
// Identifiers only grow, so a new thread never takes over the records of an old one.
std::atomic<DWORD> g_NextThreadId{0};
thread_local DWORD t_ThreadId = 0;
thread_local DWORD t_LastError = ERROR_SUCCESS;
}  // namespace

extern "C" {

DWORD WINAPI GetCurrentThreadId(void) {
  if (t_ThreadId == 0) t_ThreadId = g_NextThreadId.fetch_add(4, std::memory_order_relaxed) + 4;
  return t_ThreadId;
}

DWORD WINAPI GetLastError(void) { return t_LastError; }

void WINAPI SetLastError(DWORD code) { t_LastError = code; }

}  // extern "C"
