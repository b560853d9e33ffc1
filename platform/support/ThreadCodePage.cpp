/*
 * Holds one process-wide function pointer, stored with release and loaded with acquire order, and
 * calls it afresh on each query.
 */
#include "ThreadCodePage.h"

#include <atomic>

namespace support {
namespace {
std::atomic<ThreadAnsiPageSource> g_Source{nullptr};
}  // namespace

void SetThreadAnsiPageSource(ThreadAnsiPageSource source) { g_Source.store(source, std::memory_order_release); }

unsigned ThreadAnsiPage() {
  const ThreadAnsiPageSource source = g_Source.load(std::memory_order_acquire);
  return source ? source() : 0;
}

}  // namespace support
