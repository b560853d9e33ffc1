// The process's answers by key, shared by every thread under one lock, behind the thread's own
// RecentAnswers: readers share the lock, the question itself is asked outside it, and when two
// threads race on one key the first answer stays. Answers are never dropped, so a pointer to
// one holds as long as the cache.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace internal {

template <class Key, class Value>
class SharedAnswers {
 public:
  // The answer kept for key, or null.
  const Value* Find(const Key& key) const {
    std::shared_lock<std::shared_mutex> lock(lock_);
    const auto found = answers_.find(key);
    return found == answers_.end() ? nullptr : &found->second;
  }
  // Keeps value for key unless another thread kept one first; answers the one kept.
  const Value& Keep(const Key& key, Value value) {
    std::unique_lock<std::shared_mutex> lock(lock_);
    return answers_.emplace(key, std::move(value)).first->second;
  }
  // The answer kept for key, else ask()'s, asked without the lock.
  template <class Ask>
  const Value& Get(const Key& key, Ask&& ask) {
    if (const Value* kept = Find(key)) return *kept;
    return Keep(key, ask());
  }
  size_t Size() const {
    std::shared_lock<std::shared_mutex> lock(lock_);
    return answers_.size();
  }

 private:
  mutable std::shared_mutex lock_;
  std::unordered_map<Key, Value> answers_;
};

}  // namespace internal
