/*
 * Checks a registry of code page answers through its counters of entries and of questions put to
 * the platform. The counters and the remembered answers outlive a single test, so each test reads
 * a starting value and compares differences. Repeated lookups must leave both counters alone, and
 * threads that race on a new page must still add just one entry.
 */
#include <gtest/gtest.h>

#include <thread>

#include "CodePageRegistry.h"
#include "StartGate.h"

namespace {

// Each test uses pages that no other test of this program asks about.
TEST(CodePageRegistry, AsksThePlatformOncePerPage) {
  uint32_t entries = CT_CodePageRegistry::sn_GetCount();
  uint32_t asked = CT_CodePageRegistry::sn_GetPlatformQuestions();
  EXPECT_TRUE(CT_CodePageRegistry::sb_IsValidCodePage(1250));
  EXPECT_EQ(asked + 1, CT_CodePageRegistry::sn_GetPlatformQuestions());
  EXPECT_TRUE(CT_CodePageRegistry::sb_IsValidCodePage(1250));
  // A second page between the repeats shows that more than the last answer is kept: four calls,
  // two questions, two entries.
  EXPECT_TRUE(CT_CodePageRegistry::sb_IsValidCodePage(949));
  EXPECT_TRUE(CT_CodePageRegistry::sb_IsValidCodePage(1250));
  EXPECT_EQ(asked + 2, CT_CodePageRegistry::sn_GetPlatformQuestions());
  EXPECT_EQ(entries + 2, CT_CodePageRegistry::sn_GetCount());
}

TEST(CodePageRegistry, RemembersRefusalsAndEveryValueAlike) {
  uint32_t entries = CT_CodePageRegistry::sn_GetCount();
  uint32_t asked = CT_CodePageRegistry::sn_GetPlatformQuestions();
  EXPECT_FALSE(CT_CodePageRegistry::sb_IsValidCodePage(54321));
  EXPECT_FALSE(CT_CodePageRegistry::sb_IsValidCodePage(54321));
  EXPECT_EQ(asked + 1, CT_CodePageRegistry::sn_GetPlatformQuestions());
  EXPECT_EQ(entries + 1, CT_CodePageRegistry::sn_GetCount());
  // 0 and the UTF pages are remembered like any other value (other tests may have met
  // them already in this process).
  for (uint32_t cp : {0u, 65000u, 65001u}) {
    // This first call may or may not add an entry, so the counters are read after it and only the
    // repeat is measured.
    BOOL first = CT_CodePageRegistry::sb_IsValidCodePage(cp);
    EXPECT_EQ(first, cp != 0 ? TRUE : FALSE);
    entries = CT_CodePageRegistry::sn_GetCount();
    asked = CT_CodePageRegistry::sn_GetPlatformQuestions();
    EXPECT_EQ(first, CT_CodePageRegistry::sb_IsValidCodePage(cp));
    EXPECT_EQ(asked, CT_CodePageRegistry::sn_GetPlatformQuestions());
    EXPECT_EQ(entries, CT_CodePageRegistry::sn_GetCount());
  }
}

TEST(CodePageRegistry, ThreadsMeetingANewPageKeepOneEntry) {
  for (uint32_t cp : {28592u, 28593u, 28594u, 28595u, 23456u}) {
    uint32_t entries = CT_CodePageRegistry::sn_GetCount();
    uint32_t asked = CT_CodePageRegistry::sn_GetPlatformQuestions();
    // -1 is neither TRUE nor FALSE, so an answer that was not stored fails the checks below.
    BOOL answers[2] = {-1, -1};
    StartGate start(2);
    std::thread a([&] {
      start.arrive_and_wait();
      answers[0] = CT_CodePageRegistry::sb_IsValidCodePage(cp);
    });
    std::thread b([&] {
      start.arrive_and_wait();
      answers[1] = CT_CodePageRegistry::sb_IsValidCodePage(cp);
    });
    a.join();
    b.join();
    EXPECT_EQ(answers[0], answers[1]) << cp;
    EXPECT_EQ(answers[0], cp != 23456u ? TRUE : FALSE) << cp;
    EXPECT_EQ(entries + 1, CT_CodePageRegistry::sn_GetCount()) << cp;
    // Both threads may miss and ask before either has stored its answer, so two questions are
    // allowed, but never a second entry.
    uint32_t questions = CT_CodePageRegistry::sn_GetPlatformQuestions() - asked;
    EXPECT_GE(questions, 1u);
    EXPECT_LE(questions, 2u);
  }
}

TEST(CodePageRegistry, ManyThreadsManyPages) {
  const uint32_t pages[] = {850, 852, 855, 857, 860, 861, 862, 863, 11111, 22222};
  uint32_t entries = CT_CodePageRegistry::sn_GetCount();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // The offset spreads the threads over the pages: at i = 0 thread 0 asks about 850 and
        // thread 3 about 857.
        uint32_t cp = pages[(i + t) % std::size(pages)];
        if (CT_CodePageRegistry::sb_IsValidCodePage(cp) != (cp < 10000 ? TRUE : FALSE)) ++wrong;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
  // 16000 lookups add exactly ten entries.
  EXPECT_EQ(entries + std::size(pages), CT_CodePageRegistry::sn_GetCount());
}

}  // namespace
