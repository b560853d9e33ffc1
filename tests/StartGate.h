// Holds threads until all of them have arrived, then lets them go together.
//
// In place of std::latch: the one of MinGW-w64's libstdc++ (GCC 12), which waits through a
// shared pool of condition variables rather than the system's own wait, can miss the last
// arrival's wake-up and leave a thread blocked for good (seen under Wine, on both
// architectures, in about one run in four of two threads meeting).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

class StartGate {
 public:
  explicit StartGate(std::ptrdiff_t threads) : left_(threads) {}
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  void arrive_and_wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (--left_ <= 0) {
      open_.notify_all();
      return;
    }
    open_.wait(lock, [this] { return left_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  std::ptrdiff_t left_;  // threads still to arrive
};
