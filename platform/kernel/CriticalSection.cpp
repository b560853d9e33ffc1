/*
 * Places a recursive pthread mutex in the caller's CRITICAL_SECTION storage; entering, leaving and
 * deleting are then plain pthread calls on that memory. InitializeCriticalSection must come before
 * the other calls, and DeleteCriticalSection ends the mutex's life. A null section is ignored, and
 * TryEnterCriticalSection answers FALSE for it.
 */
#include <pthread.h>

#include <new>

#include "Platform.h"

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION), "a mutex must fit a critical section");
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION), "a critical section must align a mutex");

namespace {
pthread_mutex_t* MutexOf(LPCRITICAL_SECTION section) { return reinterpret_cast<pthread_mutex_t*>(section->Opaque); }
}  // namespace

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  if (!section) return;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // Windows lets the owning thread enter again, which would deadlock on a plain mutex. Each
  // successful entry needs its own leave.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (section->Opaque) pthread_mutex_t, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
  if (section) pthread_mutex_lock(MutexOf(section));
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return section && pthread_mutex_trylock(MutexOf(section)) == 0;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  if (section) pthread_mutex_unlock(MutexOf(section));
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  if (section) pthread_mutex_destroy(MutexOf(section));
}

}  // extern "C"
