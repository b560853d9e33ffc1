#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace support {

// A thread's last answers by a 32-bit key (a locale identifier, mostly), for a cache whose
// answers live as long as the process. Two ways a set, and the key's bits mixed before the
// set is chosen, so that the few keys a thread works with seldom push each other out: a
// locale's language and sublanguage bits alone put identifiers such as 0x0409 and 0x0419
// into one slot. The newer answer of a set stands first.
template <class Value, unsigned kSetBits = 4>
class RecentAnswers {
 public:
  // The value kept for key, or null.
  Value* Find(uint32_t key) {
    Way* set = sets_[SetOf(key)];
    if (set[0].used && set[0].key == key) return &set[0].value;
    if (set[1].used && set[1].key == key) {
      std::swap(set[0], set[1]);
      return &set[0].value;
    }
    return nullptr;
  }
  // Keeps value for key, which Find did not have; the older of the set's two gives way.
  void Keep(uint32_t key, const Value& value) {
    Way* set = sets_[SetOf(key)];
    set[1] = set[0];
    set[0] = Way{key, value, true};
  }

 private:
  struct Way {
    uint32_t key;
    Value value;
    bool used;
  };
  static size_t SetOf(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kSetBits); }
  Way sets_[size_t(1) << kSetBits][2] = {};
};

}  // namespace support
