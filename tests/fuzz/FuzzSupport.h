// What the fuzz targets share: a reader that turns the fuzzer's bytes into choices, guarded
// output rooms, and the check that stops a run with a message the fuzzer keeps.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// A broken property aborts, so that libFuzzer (or the seed replay) reports the input,
// with what the target noted about the call under test.
#define FUZZ_CHECK(condition)                                                                            \
  do {                                                                                                   \
    if (!(condition)) {                                                                                  \
      fprintf(stderr, "%s:%d: check failed: %s\n%s\n", __FILE__, __LINE__, #condition, fuzz::Context()); \
      abort();                                                                                           \
    }                                                                                                    \
  } while (0)

namespace fuzz {

// The call under test, in words, for the report of a failed check.
inline char* Context() {
  static char text[512];
  return text;
}
#define FUZZ_NOTE(...) snprintf(fuzz::Context(), 512, __VA_ARGS__)

// Reads choices from the front of the input; once it runs out every read gives zero, so
// that short inputs still run to the end.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return size_ == 0; }
  size_t remaining() const { return size_; }

  uint8_t u8() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
  bool flag() { return u8() & 1; }
  // A value in [0, n), n > 0.
  size_t below(size_t n) { return n <= 256 ? u8() % n : u32() % n; }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }
  template <class T, size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }
  // Up to `max` bytes, the length chosen first.
  std::string bytes(size_t max) {
    size_t n = below(max + 1);
    if (n > size_) n = size_;
    std::string out(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    size_ -= n;
    return out;
  }
  std::string rest() { return bytes_all(); }
  // UTF-16 units, two bytes each, up to `max` of them.
  std::u16string units(size_t max) {
    size_t n = below(max + 1);
    std::u16string out;
    for (size_t i = 0; i < n && size_ >= 2; ++i) out += static_cast<char16_t>(u16());
    return out;
  }
  std::u16string rest_units() {
    std::u16string out;
    while (size_ >= 2) out += static_cast<char16_t>(u16());
    return out;
  }

 private:
  std::string bytes_all() {
    std::string out(reinterpret_cast<const char*>(data_), size_);
    data_ += size_;
    size_ = 0;
    return out;
  }
  const uint8_t* data_;
  size_t size_;
};

// An output room of `room` elements with guard elements after it, so that a write past the
// room shows without relying on the sanitizer's granularity.
template <class T>
class Room {
 public:
  static constexpr size_t kGuard = 16;
  static constexpr T kMark = static_cast<T>(0x5A5A5A5A5A5A5A5Aull);

  explicit Room(size_t room) : room_(room), data_(room + kGuard, kMark) {}
  T* get() { return data_.data(); }
  size_t size() const { return room_; }
  // The guard elements are untouched.
  bool intact() const {
    for (size_t i = room_; i < data_.size(); ++i)
      if (data_[i] != kMark) return false;
    return true;
  }
  const T* begin() const { return data_.data(); }

 private:
  size_t room_;
  std::vector<T> data_;
};

// A private temporary folder for the run (under /dev/shm when there is one, so that the
// registry's synchronous writes stay cheap), removed at exit.
std::string TemporaryFolder(const char* name);

}  // namespace fuzz
