#pragma once

#include <stdint.h>

#include "Platform.h"
#include "SharedAnswers.h"

// The platform's answer about each code page ever asked about, asked once and kept for the
// life of the process. Entries are only added, so a reader never sees an answer change.
// A thread keeps the answers to its last questions (internal/RecentAnswers.h) and takes no
// lock for them; those it has not kept take a shared lock, and insertions an exclusive one.
// The platform is asked outside the lock, so two threads meeting a new page at once may both
// ask, and the first answer stored is the one kept. A thread's kept answers hold only for
// the registry they came from: each registry built starts a new generation.
class CT_CodePageRegistry {
 public:
  CT_CodePageRegistry();
  ~CT_CodePageRegistry();
  CT_CodePageRegistry(const CT_CodePageRegistry&) = delete;
  CT_CodePageRegistry& operator=(const CT_CodePageRegistry&) = delete;

  static BOOL sb_IsValidCodePage(uint32_t n_CodePage);

  // For tests and tools: the number of pages remembered, and how often the registry and
  // the platform have been asked since the process started.
  static uint32_t sn_GetCount();
  static uint32_t sn_GetQueries();
  static uint32_t sn_GetPlatformQuestions();

  // The process-wide registry (defined with the module's static objects).
  static CT_CodePageRegistry sco_Registry;

 private:
  internal::SharedAnswers<uint32_t, BOOL> co_Answers;
};
