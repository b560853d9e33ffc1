// Calls per second of the nine ISubstitution methods, called in turn through the virtual
// table with several locales, from 1, 2, 4, 8 and as many threads as the machine has cores:
// first each thread with an object of its own, then all threads sharing one object. The
// speed-up is over one thread of the same kind.
//
//   component_scaling_bench [seconds per run, default 1] [runs per figure, default 3]
//
// Each figure is the best of its runs: on a machine shared with other work a run can only
// lose time, never gain it.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ComponentHost.h"

namespace {

const LONG kLocales[] = {1033, 1031, 1041, 1049, 2052, 1036, 1025, 1054};
constexpr int kCallsPerRound = 9;

// One round of the nine methods; false when a call fails.
bool Round(ISubstitution* object, int round, const bench::Bstr& datePicture, const bench::Bstr& timePicture,
           const bench::Bstr& group, const bench::Bstr& decimal) {
  bool ok = object->SetTargetLocale(kLocales[round % (sizeof kLocales / sizeof kLocales[0])]) == S_OK;
  ok &= object->SetCalendar(round & 1) == S_OK;
  BSTR text = nullptr, other = nullptr;
  ok &= object->GetDateSample(datePicture.get(), &text) == S_OK;
  SysFreeString(text);
  ok &= object->GetTimeSample(timePicture.get(), &text) == S_OK;
  SysFreeString(text);
  ok &= object->GetNumberSample(group.get(), decimal.get(), &text) == S_OK;
  SysFreeString(text);
  VARIANT list;
  VariantInit(&list);
  ok &= object->GetShortDateList(&list) == S_OK;
  VariantClear(&list);
  ok &= object->GetLongDateList(&list) == S_OK;
  VariantClear(&list);
  ok &= object->GetTimeStyleList(&list) == S_OK;
  VariantClear(&list);
  ok &= object->GetCalendarNames(&text, &other) == S_OK;
  SysFreeString(text);
  SysFreeString(other);
  return ok;
}

// What a run gives: calls per second of the wall clock, and calls per second of the threads'
// own processor time, which other work on the machine does not lower (it lowers the first by
// taking processors away) but contention among the threads does.
struct Rate {
  double perSecond = 0;
  double perCpuSecond = 0;
};

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Calls over `seconds` with `threads` threads, own objects or one shared.
Rate Run(unsigned threads, bool shared, double seconds, bool* failed) {
  std::vector<ISubstitution*> objects(shared ? 1 : threads, nullptr);
  for (auto& object : objects) {
    object = bench::NewObject();
    if (!object) {
      *failed = true;
      return {};
    }
  }
  std::atomic<unsigned> ready{0};
  std::atomic<bool> go{false}, stop{false}, bad{false};
  std::vector<long> rounds(threads, 0);
  std::vector<double> cpu(threads, 0);
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) {
    pool.emplace_back([&, i] {
      ISubstitution* object = objects[shared ? 0 : i];
      const bench::Bstr datePicture(u"dddd, MMMM dd, yyyy"), timePicture(u"HH:mm:ss"), group(u","), decimal(u".");
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      const double cpuStart = ThreadCpuSeconds();
      long n = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        if (!Round(object, int(n + i), datePicture, timePicture, group, decimal)) bad = true;
        ++n;
      }
      rounds[i] = n;
      cpu[i] = ThreadCpuSeconds() - cpuStart;
    });
  }
  while (ready.load() != threads) std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& thread : pool) thread.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (auto* object : objects) object->Release();
  if (bad) *failed = true;
  long total = 0;
  double cpuTotal = 0;
  for (unsigned i = 0; i < threads; ++i) total += rounds[i], cpuTotal += cpu[i];
  const double calls = double(total) * kCallsPerRound;
  return {calls / elapsed, cpuTotal > 0 ? calls / cpuTotal : 0};
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? atof(argv[1]) : 1.0;
  const int runs = argc > 2 ? atoi(argv[2]) : 3;
  if (seconds <= 0 || runs < 1) {
    fprintf(stderr, "usage: %s [seconds per run] [runs per figure]\n", argv[0]);
    return 2;
  }
  auto best = [&](unsigned threads, bool shared, bool* failed) {
    Rate top;
    for (int i = 0; i < runs; ++i) {
      const Rate rate = Run(threads, shared, seconds, failed);
      if (rate.perSecond > top.perSecond) top = rate;
    }
    return top;
  };
  if (!bench::OpenModule()) return 1;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<unsigned> counts;
  for (unsigned n : {1u, 2u, 4u, 8u, cores})
    if (n <= cores && std::find(counts.begin(), counts.end(), n) == counts.end()) counts.push_back(n);

  bool failed = false;
  Run(1, false, seconds / 4, &failed);  // warm the caches of the locales used
  // "per cpu-s": own objects' calls per second of processor time against one thread's; near 1
  // when the threads hold each other up in nothing, whatever else the machine runs.
  printf("%-8s %16s %9s %11s %11s %16s %9s\n", "threads", "own: calls/s", "speed-up", "per thread", "per cpu-s",
         "shared: calls/s", "speed-up");
  Rate ownBase, sharedBase;
  bool goal = true;
  for (unsigned n : counts) {
    const Rate own = best(n, false, &failed);
    const Rate shared = best(n, true, &failed);
    if (n == 1) ownBase = own, sharedBase = shared;
    const double ownUp = ownBase.perSecond > 0 ? own.perSecond / ownBase.perSecond : 0;
    const double sharedUp = sharedBase.perSecond > 0 ? shared.perSecond / sharedBase.perSecond : 0;
    const double ownCpu = ownBase.perCpuSecond > 0 ? own.perCpuSecond / ownBase.perCpuSecond : 0;
    printf("%-8u %16.0f %8.2fx %10.2fx %10.2fx %16.0f %8.2fx\n", n, own.perSecond, ownUp, ownUp / n, ownCpu,
           shared.perSecond, sharedUp);
    if (ownUp < (n <= 8 ? 0.9 : 0.85) * n) goal = false;
  }
  printf("goal (own objects: at least 0.9 x threads up to 8, 0.85 x threads on %u cores): %s\n", cores,
         goal ? "met" : "missed");
  bench::CloseModule();
  if (failed) {
    fprintf(stderr, "a call failed\n");
    return 1;
  }
  return 0;
}
