#include "CodePageRegistry.h"

#include <atomic>

#include "RecentAnswers.h"

namespace {
// Set while the registry object exists; before start-up has built it or after exit has
// destroyed it, a question goes straight to the platform and nothing is remembered.
constinit std::atomic<bool> g_RegistryAlive{false};
// Raised by each registry built, so that no thread trusts an answer of an earlier one.
constinit std::atomic<uint32_t> g_Generation{0};
constinit std::atomic<uint32_t> g_PlatformQuestions{0};

// The count of questions is kept in slots a cache line apart, each thread adding to its
// own slot: one counter for every thread of a busy host would be written from every core.
struct alignas(64) st_QuerySlot {
  std::atomic<uint32_t> n_Count{0};
};
constexpr uint32_t kn_QuerySlots = 64;
constinit st_QuerySlot g_aso_Queries[kn_QuerySlots];
std::atomic<uint32_t> g_NextSlot{0};

void v_CountQuery() {
  static thread_local const uint32_t tn_Slot = g_NextSlot.fetch_add(1, std::memory_order_relaxed) % kn_QuerySlots;
  g_aso_Queries[tn_Slot].n_Count.fetch_add(1, std::memory_order_relaxed);
}

// The answers to the thread's last questions: code pages do not change their validity, and a
// host converts with a few code pages (the system's, and those of the locales it works in),
// so most questions end here without the lock. They hold for the registry they came from.
constinit thread_local internal::RecentAnswers<BOOL> tco_Last;

BOOL b_AskPlatform(uint32_t n_CodePage) {
  g_PlatformQuestions.fetch_add(1, std::memory_order_relaxed);
  return IsValidCodePage(n_CodePage);
}
}  // namespace

CT_CodePageRegistry::CT_CodePageRegistry() {
  g_Generation.fetch_add(1, std::memory_order_relaxed);
  g_RegistryAlive.store(true, std::memory_order_release);
}

CT_CodePageRegistry::~CT_CodePageRegistry() { g_RegistryAlive.store(false, std::memory_order_release); }

BOOL CT_CodePageRegistry::sb_IsValidCodePage(uint32_t n_CodePage) {
  v_CountQuery();
  if (!g_RegistryAlive.load(std::memory_order_acquire)) return b_AskPlatform(n_CodePage);
  internal::RecentAnswers<BOOL>& co_Last = tco_Last;
  co_Last.Renew(g_Generation.load(std::memory_order_relaxed));
  if (const BOOL* pb_Answer = co_Last.Find(n_CodePage)) return *pb_Answer;
  // Another thread may store its answer while this one asks; that one stays.
  const BOOL b_Answer = sco_Registry.co_Answers.Get(n_CodePage, [n_CodePage] { return b_AskPlatform(n_CodePage); });
  co_Last.Keep(n_CodePage, b_Answer);
  return b_Answer;
}

uint32_t CT_CodePageRegistry::sn_GetCount() {
  if (!g_RegistryAlive.load(std::memory_order_acquire)) return 0;
  return static_cast<uint32_t>(sco_Registry.co_Answers.Size());
}

uint32_t CT_CodePageRegistry::sn_GetQueries() {
  uint32_t n_Total = 0;
  for (const st_QuerySlot& so_Slot : g_aso_Queries) n_Total += so_Slot.n_Count.load(std::memory_order_relaxed);
  return n_Total;
}

uint32_t CT_CodePageRegistry::sn_GetPlatformQuestions() { return g_PlatformQuestions.load(std::memory_order_relaxed); }
