/*
 * Checks that a PerThread gives each thread its own object, made on first use and destroyed when
 * the thread ends. Counted adds its constructions and destructions to two atomics shared by all
 * threads. They are never reset, so each test compares them with the values it read at its start,
 * and it reads them again only after joining its threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PerThread.h"

namespace {

std::atomic<int> g_Made{0}, g_Destroyed{0};

struct Counted {
  Counted() { ++g_Made; }
  ~Counted() { ++g_Destroyed; }
  int value = 0;
};
constinit thread_local support::PerThread<Counted> t_Counted;
constinit thread_local support::PerThread<Counted> t_Late;

// Its destructor makes another thread object, which the thread's end must destroy too.
struct MakesAnother {
  ~MakesAnother() { t_Late.Get().value = 7; }
};
constinit thread_local support::PerThread<MakesAnother> t_MakesAnother;

TEST(PerThread, OneObjectAThreadMadeOnFirstUseAndDestroyedAtItsEnd) {
  const int made = g_Made, destroyed = g_Destroyed;
  Counted* mine = &t_Counted.Get();
  mine->value = 1;
  EXPECT_EQ(&t_Counted.Get(), mine);
  EXPECT_EQ(t_Counted.Get().value, 1);
  Counted* theirs[2] = {};
  std::thread first([&] { theirs[0] = &t_Counted.Get(); });
  std::thread second([&] {
    theirs[1] = &t_Counted.Get();
    EXPECT_EQ(theirs[1]->value, 0);
  });
  first.join();
  second.join();
  EXPECT_NE(theirs[0], mine);
  EXPECT_NE(theirs[1], mine);
  EXPECT_EQ(g_Made - made, 3);
  EXPECT_EQ(g_Destroyed - destroyed, 2);  // the two threads' own; this thread's lives on
  EXPECT_EQ(t_Counted.Get().value, 1);
}

TEST(PerThread, ObjectsMadeWhileAThreadEndsAreDestroyedToo) {
  const int made = g_Made, destroyed = g_Destroyed;
  std::thread thread([] {
    t_MakesAnother.Get();
    t_Counted.Get();
  });
  thread.join();
  // One is t_Counted's object; the other is t_Late's, made by ~MakesAnother while the thread is
  // already ending.
  EXPECT_EQ(g_Made - made, 2);
  EXPECT_EQ(g_Destroyed - destroyed, 2);
}

}  // namespace
