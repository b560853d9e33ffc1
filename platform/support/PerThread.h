// A thread's own object, for the buffers and caches that entry points keep a thread.
//
// A thread_local whose type has a destructor cannot serve an entry point: on the thread's
// first use the C library allocates to register the destructor, and ends the process when
// that fails, before any of our code can answer. A PerThread is a plain record instead
// (declare it `constinit thread_local`): the object is made on the thread's first Get and
// chained to the thread's list, which one key of the threads library, set once a thread,
// destroys when the thread ends. A failure to make or chain the object is a std::bad_alloc
// out of Get, which the entry point's guard turns into its documented failure.
//
// The threads library runs no key destructors for the thread that ends the process: the
// objects of that thread live to its end.
#pragma once

#include <new>
#include <type_traits>

namespace support {

// The key's destructor: destroys the ending thread's objects.
void DestroyThreadRecords(void*) noexcept;

class PerThreadRecord {
 protected:
  using Destroy = void (*)(void* object);
  // Chains this record, holding object, to the thread's list; false when the thread's key
  // cannot be set (the record is left empty).
  bool Enlist(void* object, Destroy destroy) noexcept;

  void* object_ = nullptr;

 private:
  friend void DestroyThreadRecords(void*) noexcept;
  Destroy destroy_ = nullptr;
  PerThreadRecord* next_ = nullptr;
};
// What the C library would register a destructor for.
static_assert(std::is_trivially_destructible_v<PerThreadRecord>);

template <class T>
class PerThread : PerThreadRecord {
 public:
  T& Get() {
    if (object_) return *static_cast<T*>(object_);
    T* made = new T();
    if (!Enlist(made, [](void* object) { delete static_cast<T*>(object); })) {
      delete made;
      throw std::bad_alloc();
    }
    return *made;
  }
};

}  // namespace support
