// The per-thread answer cache on its own: what it keeps, what gives way, what a generation
// and the bypass do, as sequences of steps against what each step must answer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "RecentAnswers.h"
#include "SharedAnswers.h"

namespace {

using Cache = internal::RecentAnswers<int>;

// Keys that share one set with `key`, found by the set the cache itself would choose.
std::vector<uint32_t> SameSet(uint32_t key, size_t count) {
  std::vector<uint32_t> keys;
  for (uint32_t k = key + 1; keys.size() < count; ++k)
    if (Cache::SetOf(k) == Cache::SetOf(key)) keys.push_back(k);
  return keys;
}

struct Step {
  enum { kKeep, kFind, kRenew } op;
  int key;    // an index into the case's keys (kRenew: the generation)
  int value;  // kKeep: what to keep; kFind: what Find must answer, 0 for nothing
};

TEST(RecentAnswers, KeepsFindsAndGivesWay) {
  // Keys 0 to 2 share a set; 3 and 4 are locales whose language bits alone would share one.
  const std::vector<uint32_t> same = SameSet(0x0409, 2);
  const uint32_t keys[] = {0x0409, same[0], same[1], 0x0419, 0x0407};
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"nothing kept answers nothing", {{Step::kFind, 0, 0}}},
      {"a kept answer is found", {{Step::kKeep, 0, 7}, {Step::kFind, 0, 7}, {Step::kFind, 1, 0}}},
      {"0x0409 and 0x0419 both stay",
       {{Step::kKeep, 0, 1},
        {Step::kKeep, 3, 2},
        {Step::kKeep, 4, 3},
        {Step::kFind, 0, 1},
        {Step::kFind, 3, 2},
        {Step::kFind, 4, 3}}},
      {"two of a set stay", {{Step::kKeep, 0, 1}, {Step::kKeep, 1, 2}, {Step::kFind, 0, 1}, {Step::kFind, 1, 2}}},
      {"a third pushes out the older",
       {{Step::kKeep, 0, 1},
        {Step::kKeep, 1, 2},
        {Step::kKeep, 2, 3},
        {Step::kFind, 0, 0},
        {Step::kFind, 1, 2},
        {Step::kFind, 2, 3}}},
      {"a found answer becomes the newer",
       {{Step::kKeep, 0, 1},
        {Step::kKeep, 1, 2},
        {Step::kFind, 0, 1},
        {Step::kKeep, 2, 3},
        {Step::kFind, 1, 0},
        {Step::kFind, 0, 1},
        {Step::kFind, 2, 3}}},
      {"the same generation keeps the answers",
       {{Step::kRenew, 5, 0}, {Step::kKeep, 0, 1}, {Step::kRenew, 5, 0}, {Step::kFind, 0, 1}}},
      {"another generation drops them all",
       {{Step::kRenew, 5, 0},
        {Step::kKeep, 0, 1},
        {Step::kKeep, 3, 2},
        {Step::kRenew, 6, 0},
        {Step::kFind, 0, 0},
        {Step::kFind, 3, 0},
        {Step::kKeep, 3, 4},
        {Step::kFind, 3, 4}}},
  };
  for (const auto& c : cases) {
    Cache cache;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.op == Step::kKeep) {
        cache.Keep(keys[step.key], step.value);
      } else if (step.op == Step::kRenew) {
        cache.Renew(static_cast<uint32_t>(step.key));
      } else {
        const int* found = cache.Find(keys[step.key]);
        EXPECT_EQ(found ? *found : 0, step.value) << c.what << ", step " << i;
      }
    }
  }
}

// Bypassed, a cache keeps nothing and answers nothing; back on, it starts from what it held.
TEST(RecentAnswers, BypassAnswersNothing) {
  const bool old = internal::SetRecentAnswersBypass(false);
  Cache cache;
  cache.Keep(0x0409, 1);
  internal::SetRecentAnswersBypass(true);
  EXPECT_EQ(cache.Find(0x0409), nullptr);
  cache.Keep(0x0419, 2);
  internal::SetRecentAnswersBypass(false);
  EXPECT_EQ(cache.Find(0x0419), nullptr);
  ASSERT_NE(cache.Find(0x0409), nullptr);
  EXPECT_EQ(*cache.Find(0x0409), 1);
  internal::SetRecentAnswersBypass(old);
}

// The shared map behind them: a question is asked only for a key not kept, the first answer
// stays when threads race on one key, and every thread then reads that one.
TEST(SharedAnswers, AsksOnceKeepsTheFirstAnswer) {
  internal::SharedAnswers<uint32_t, int> answers;
  EXPECT_EQ(answers.Find(7), nullptr);
  int asked = 0;
  EXPECT_EQ(answers.Get(7, [&] { return ++asked * 10; }), 10);
  EXPECT_EQ(answers.Get(7, [&] { return ++asked * 10; }), 10);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(answers.Keep(7, 99), 10);
  ASSERT_NE(answers.Find(7), nullptr);
  EXPECT_EQ(*answers.Find(7), 10);

  std::atomic<int> next{100};
  std::vector<int> seen(8);
  std::vector<std::thread> threads;
  for (int& got : seen) threads.emplace_back([&] { got = answers.Get(8, [&] { return next.fetch_add(1); }); });
  for (std::thread& t : threads) t.join();
  for (int got : seen) EXPECT_EQ(got, *answers.Find(8));
  EXPECT_EQ(answers.Size(), 2u);
}

}  // namespace
