// A thread's last answers by a 32-bit key (a locale identifier, a code page), for a cache
// whose answers hold for the process or until its owner's generation changes. Two ways a set,
// and the key's bits mixed before the set is chosen, so that the few keys a thread works with
// seldom push each other out: a locale's language and sublanguage bits alone put identifiers
// such as 0x0409 and 0x0419 into one slot. The newer answer of a set stands first.
//
// SUBSTITUTIONS_NO_RECENT_ANSWERS=1 in the environment (read once) or SetRecentAnswersBypass
// (for tests) makes every cache of this kind answer nothing and keep nothing, so that a suite
// can show its answers do not depend on them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace internal {

namespace detail {
// -1 until the environment is read.
inline std::atomic<int> g_RecentAnswersBypass{-1};
}  // namespace detail

inline bool RecentAnswersBypassed() {
  int bypass = detail::g_RecentAnswersBypass.load(std::memory_order_relaxed);
  if (bypass >= 0) return bypass != 0;
  const char* setting = std::getenv("SUBSTITUTIONS_NO_RECENT_ANSWERS");
  int unread = -1;
  detail::g_RecentAnswersBypass.compare_exchange_strong(unread, setting && *setting && *setting != '0',
                                                        std::memory_order_relaxed);
  return detail::g_RecentAnswersBypass.load(std::memory_order_relaxed) != 0;
}

// For the tests; answers the setting before.
inline bool SetRecentAnswersBypass(bool bypass) {
  const bool old = RecentAnswersBypassed();
  detail::g_RecentAnswersBypass.store(bypass ? 1 : 0, std::memory_order_relaxed);
  return old;
}

template <class Value, unsigned kSetBits = 4>
class RecentAnswers {
 public:
  // The value kept for key, or null.
  Value* Find(uint32_t key) {
    if (RecentAnswersBypassed()) return nullptr;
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
    if (RecentAnswersBypassed()) return;
    Way* set = sets_[SetOf(key)];
    set[1] = set[0];
    set[0] = Way{key, value, true};
  }
  // For answers that hold only as long as their source: a generation other than the one the
  // answers came from drops them all.
  void Renew(uint32_t generation) {
    if (generation == generation_) return;
    for (auto& set : sets_) set[0].used = set[1].used = false;
    generation_ = generation;
  }

  // The set a key goes to (for the tests, which look for keys that share one).
  static size_t SetOf(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kSetBits); }

 private:
  struct Way {
    uint32_t key;
    Value value;
    bool used;
  };
  Way sets_[size_t(1) << kSetBits][2] = {};
  uint32_t generation_ = 0;
};

}  // namespace internal
