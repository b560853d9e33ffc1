// The Windows build takes Windows' own services, none of which keep thread objects here.
#if !defined(_WIN32)
#include "PerThread.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

namespace support {

namespace {

// The thread's records, newest first.
constinit thread_local PerThreadRecord* t_First = nullptr;

std::mutex g_KeyLock;
std::atomic<bool> g_HaveKey{false};
pthread_key_t g_Key;

// The key whose destructor ends a thread's records, made by the first thread that needs it.
// Making a key allocates nothing; it fails only when the process has used up its keys.
bool TheKey(pthread_key_t* key) noexcept {
  if (!g_HaveKey.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(g_KeyLock);
    if (!g_HaveKey.load(std::memory_order_relaxed)) {
      if (pthread_key_create(&g_Key, DestroyThreadRecords) != 0) return false;
      g_HaveKey.store(true, std::memory_order_release);
    }
  }
  *key = g_Key;
  return true;
}

}  // namespace

// An object's destructor may make another thread object: each record leaves the list before
// its object goes, and a record chained meanwhile sets the key again, which the threads
// library then runs once more.
void DestroyThreadRecords(void*) noexcept {
  while (PerThreadRecord* record = t_First) {
    t_First = record->next_;
    void* object = record->object_;
    const PerThreadRecord::Destroy destroy = record->destroy_;
    record->object_ = nullptr;
    record->destroy_ = nullptr;
    record->next_ = nullptr;
    destroy(object);
  }
}

bool PerThreadRecord::Enlist(void* object, Destroy destroy) noexcept {
  pthread_key_t key;
  if (!TheKey(&key)) return false;
  // The key's value only has to be set for the destructor to run; the list is t_First.
  if (!t_First && pthread_setspecific(key, &t_First) != 0) return false;
  object_ = object;
  destroy_ = destroy;
  next_ = t_First;
  t_First = this;
  return true;
}

}  // namespace support
#endif
