#include "CodePageRegistry.h"

#include <atomic>
#include <mutex>

namespace {
// Set while the registry object exists; before start-up has built it or after exit has
// destroyed it, a question goes straight to the platform and nothing is remembered.
constinit std::atomic<bool> g_RegistryAlive{false};
constinit std::atomic<uint32_t> g_Queries{0};
constinit std::atomic<uint32_t> g_PlatformQuestions{0};

BOOL b_AskPlatform(uint32_t n_CodePage) {
  g_PlatformQuestions.fetch_add(1, std::memory_order_relaxed);
  return IsValidCodePage(n_CodePage);
}
}  // namespace

CT_CodePageRegistry::CT_CodePageRegistry() { g_RegistryAlive.store(true, std::memory_order_release); }

CT_CodePageRegistry::~CT_CodePageRegistry() { g_RegistryAlive.store(false, std::memory_order_release); }

BOOL CT_CodePageRegistry::sb_IsValidCodePage(uint32_t n_CodePage) {
  g_Queries.fetch_add(1, std::memory_order_relaxed);
  if (!g_RegistryAlive.load(std::memory_order_acquire)) return b_AskPlatform(n_CodePage);
  CT_CodePageRegistry& co_Registry = sco_Registry;
  {
    std::shared_lock<std::shared_mutex> co_Read(co_Registry.co_Lock);
    auto it = co_Registry.co_Answers.find(n_CodePage);
    if (it != co_Registry.co_Answers.end()) return it->second;
  }
  BOOL b_Answer = b_AskPlatform(n_CodePage);
  std::unique_lock<std::shared_mutex> co_Write(co_Registry.co_Lock);
  // Another thread may have stored its answer meanwhile; that one stays.
  return co_Registry.co_Answers.emplace(n_CodePage, b_Answer).first->second;
}

uint32_t CT_CodePageRegistry::sn_GetCount() {
  if (!g_RegistryAlive.load(std::memory_order_acquire)) return 0;
  std::shared_lock<std::shared_mutex> co_Read(sco_Registry.co_Lock);
  return static_cast<uint32_t>(sco_Registry.co_Answers.size());
}

uint32_t CT_CodePageRegistry::sn_GetQueries() { return g_Queries.load(std::memory_order_relaxed); }

uint32_t CT_CodePageRegistry::sn_GetPlatformQuestions() {
  return g_PlatformQuestions.load(std::memory_order_relaxed);
}
