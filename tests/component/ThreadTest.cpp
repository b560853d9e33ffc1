// Objects used from several threads at once, as the "both" threading model allows.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "ComponentSupport.h"
#include "StartGate.h"

using namespace component_test;

namespace {

// Runs the component from eight threads, first with an object for each round of each thread, then
// with one object for all. The expected lists are enumerated beforehand on the main thread and
// only read afterwards, so they need no lock. Threads wait at a gate and count mismatches in an
// atomic, which the main thread checks after joining them.
constexpr LCID kLocales[] = {1033, 1031, 1041, 1054, 1036, 1049, 1037, 2052};
constexpr ListKind kKinds[] = {ListKind::ShortDate, ListKind::LongDate, ListKind::Time};
constexpr int kThreads = 8;

using Lists = std::map<LCID, std::vector<std::vector<std::basic_string<WCHAR>>>>;

Lists ExpectedLists() {
  Lists lists;
  for (LCID locale : kLocales)
    for (ListKind kind : kKinds) lists[locale].push_back(Enumerated(locale, kind));
  return lists;
}

// A failure comes back as a text of eight characters, which the length check of 4 in the first
// test counts as a mismatch.
std::basic_string<WCHAR> Sample(ISubstitution* object, const WCHAR* picture) {
  Bstr in{std::basic_string<WCHAR>(picture)}, out;
  if (object->GetDateSample(in.get(), out.out()) != S_OK) return OLESTR("<failed>");
  return out.text();
}

TEST(SubstitutionThreads, ObjectsOnEightThreadsKeepTheirOwnLists) {
  const Lists expected = ExpectedLists();
  std::atomic<int> mismatches{0};
  // All threads start together, so that first uses of every locale meet.
  StartGate start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run; the rest
    // is shared by reference and outlives them through the joins.
    threads.emplace_back([&, t] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      start.arrive_and_wait();
      for (int round = 0; round < 12; ++round) {
        Ptr<ISubstitution> object = CreateByProgId();
        if (!object) {
          ++mismatches;
          continue;
        }
        // In any one round the eight threads use eight different locales. Thread 7 in round 3
        // takes index 10 % 8 = 2, which is 1041.
        const LCID locale = kLocales[(t + round) % 8];
        object->SetTargetLocale(static_cast<LONG>(locale));
        for (int k = 0; k < 3; ++k)
          if (List(object.get(), kKinds[k]) != expected.at(locale)[k]) ++mismatches;
        if (Sample(object.get(), OLESTR("yyyy")).size() != 4) ++mismatches;
        Bstr digit(OLESTR(",")), decimal(OLESTR(".")), number;
        if (object->GetNumberSample(digit.get(), decimal.get(), number.out()) != S_OK ||
            number.text() != OLESTR("1,234,567.89"))
          ++mismatches;
      }
      CoUninitialize();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  // Each object was released at the end of its round, so nothing may hold the module any more; a
  // lost reference would show here.
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST(SubstitutionThreads, OneObjectSharedByEightThreadsNeverMixesLocales) {
  const Lists expected = ExpectedLists();
  Ptr<ISubstitution> shared = CreateByProgId();
  ASSERT_TRUE(shared);
  // A locale is set before any thread starts, since an empty list, as read before the first
  // setting, would match no locale.
  shared->SetTargetLocale(kLocales[0]);
  std::atomic<int> mismatches{0};
  StartGate start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < 20; ++round) {
        // Even threads write and odd ones read, so four of each meet on the same object.
        if (t % 2 == 0) {
          shared->SetTargetLocale(static_cast<LONG>(kLocales[(t + round) % 8]));
          shared->SetCalendar(round % 2);
          continue;
        }
        // Whatever locale was set last, a list is wholly that of one locale.
        std::vector<std::basic_string<WCHAR>> got = List(shared.get(), kKinds[round % 3]);
        bool whole = false;
        // The list is compared with the same kind in every locale: round 4 reads index 1, the long
        // dates. Pictures from two locales in one list would equal none of them.
        for (const auto& [locale, lists] : expected) whole |= got == lists[round % 3];
        if (!whole) ++mismatches;
        // The text is ignored, since the locale may change at any moment; the call is there to
        // render while other threads set the locale.
        Sample(shared.get(), OLESTR("dddd MMMM"));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
