/*
 * Serves the Local and Heap calls from the C library's allocator. There is one heap, and the Heap
 * functions refuse a handle other than its own. HeapAlloc and HeapReAlloc also ask a shared
 * countdown, set by PlatformSetHeapFailure, whether they may succeed; LocalAlloc does not.
 */
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Platform.h"

namespace {
int g_ProcessHeap;  // its address is the process heap's handle
// Negative means no limit, 0 means fail now, and a positive number is how many successes remain.
std::atomic<LONG> g_HeapSuccessesLeft{-1};

// The test control: counts down successes, then fails until reset.
bool HeapMayAllocate() {
  LONG left = g_HeapSuccessesLeft.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return false;
    // A failed exchange reloads left, so the loop tests the fresh count and two threads cannot
    // both take the last success.
    if (g_HeapSuccessesLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return true;
  }
  return true;
}

bool IsProcessHeap(HANDLE heap) { return heap == static_cast<HANDLE>(&g_ProcessHeap); }
}  // namespace

extern "C" {

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
  // A request for no bytes asks for one, so that null can only mean failure.
  void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

HANDLE WINAPI GetProcessHeap(void) { return &g_ProcessHeap; }

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (!IsProcessHeap(heap) || !HeapMayAllocate()) return nullptr;
  if (bytes == 0) bytes = 1;
  return (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes) : std::malloc(bytes);
}

LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T bytes) {
  if (!IsProcessHeap(heap) || !memory || !HeapMayAllocate()) return nullptr;
  if (bytes == 0) bytes = 1;
  SIZE_T old = malloc_usable_size(memory);
  if (flags & HEAP_REALLOC_IN_PLACE_ONLY) return bytes <= old ? memory : nullptr;
  // If this fails, the old block is untouched and still the caller's to free.
  void* moved = std::realloc(memory, bytes);
  if (moved && (flags & HEAP_ZERO_MEMORY) && bytes > old) std::memset(static_cast<char*>(moved) + old, 0, bytes - old);
  return moved;
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID memory) {
  if (!IsProcessHeap(heap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::free(memory);
  return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE heap, DWORD flags, LPCVOID memory) {
  if (!IsProcessHeap(heap) || !memory) return static_cast<SIZE_T>(-1);
  return malloc_usable_size(const_cast<void*>(memory));
}

// With 2, two allocations succeed and the third fails, as do later ones until this is called
// again.
void WINAPI PlatformSetHeapFailure(LONG successes) { g_HeapSuccessesLeft = successes < 0 ? -1 : successes; }

}  // extern "C"
