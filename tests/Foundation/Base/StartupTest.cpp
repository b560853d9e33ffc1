#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <vector>

#include "Startup.h"

namespace {

std::vector<st_StartupEvent> Log() {
  uint32_t n = 0;
  const st_StartupEvent* pcso = spcso_GetStartupLog(&n);
  return std::vector<st_StartupEvent>(pcso, pcso + n);
}

bool b_Alive(const st_StartupEvent& so, int n_Step) { return (so.n_State >> n_Step) & 1u; }

// Steps whose objects can be seen alive: the three prototypes (their records completed) and
// the error manager. Each is alive exactly at the marks of its own step and later ones.
constexpr int kObservable[] = {5, 7, 8, 11};

// Built before the module's objects, so destroyed after all of them: it checks that exit
// ran the steps in reverse, each object gone only after every later one.
struct ExitChecker {
  ~ExitChecker() {
    std::vector<st_StartupEvent> log = Log();
    std::vector<int> built, destroyed;
    for (const st_StartupEvent& so : log) (so.b_Built ? built : destroyed).push_back(so.n_Step);
    bool ok = destroyed.size() == built.size();
    for (size_t n = 0; ok && n < built.size(); ++n) ok = destroyed[n] == built[built.size() - 1 - n];
    // At each mark on the way down the objects up to its step still live and the later
    // ones are gone: the manager, for one, once the exit object of step 9 has run.
    for (const st_StartupEvent& so : log)
      for (int n_Step : kObservable)
        // The manager is made by step 8 and destroyed by the exit object of step 9.
        if (!so.b_Built && b_Alive(so, n_Step) != (so.n_Step >= (n_Step == 8 ? 9 : n_Step))) ok = false;
    if (!ok) {
      fprintf(stderr, "start-up objects were not destroyed in reverse order\n");
      _exit(1);
    }
  }
};
__attribute__((init_priority(101))) ExitChecker g_ExitChecker;

TEST(Startup, StepsAreBuiltInOrder) {
  std::vector<st_StartupEvent> log = Log();
  ASSERT_FALSE(log.empty());
  int n_Previous = 0;
  for (const st_StartupEvent& so : log) {
    ASSERT_TRUE(so.b_Built) << "nothing is destroyed while the module is loaded";
    EXPECT_GT(so.n_Step, n_Previous);
    n_Previous = so.n_Step;
  }
}

TEST(Startup, EachStepFindsTheOnesBeforeIt) {
  for (const st_StartupEvent& so : Log()) {
    for (int n_Step : kObservable) EXPECT_EQ(b_Alive(so, n_Step), so.n_Step >= n_Step) << so.n_Step << "/" << n_Step;
    EXPECT_EQ(b_Alive(so, 12), so.n_Step >= 12) << so.n_Step;
  }
}

}  // namespace
