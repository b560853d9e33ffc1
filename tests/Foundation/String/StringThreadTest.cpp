#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StringTestKit.h"

using namespace kit;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 2000;

// Every thread copies strings that share one block, changes its copies and drops them, while
// the others do the same: the shared text never changes and every block is freed once.
template <class S>
void v_ShareAcrossThreads(const char* qcc_Text) {
  const std::string s_Text(qcc_Text);
  auto pco_Source = std::make_unique<S>(Make<S>(qcc_Text));
  std::vector<S> aco_Shared(kThreads, *pco_Source);  // one copy for each thread to start from
  std::atomic<int> n_Bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      S& co_Mine = aco_Shared[t];
      for (int n = 0; n < kRounds; ++n) {
        S co_Copy(co_Mine);
        std::unique_ptr<CT_String> pco_Clone(co_Copy.vpco_Clone());
        std::string s_Expect = s_Text;
        switch (n % 4) {
          case 0:
            co_Copy.vv_SetAt('X', 0);
            s_Expect[0] = 'X';
            break;
          case 1:
            co_Copy.vv_Insert("ab", 2, 1, 0);
            s_Expect.insert(1, "ab");
            break;
          case 2: pco_Clone->vv_MakeUpper(); break;
          case 3:
            co_Copy.vv_Delete(kAll, 1);
            s_Expect.resize(1);
            break;
        }
        if (View(co_Mine) != s_Text || View(co_Copy) != s_Expect) ++n_Bad;
        if (pco_Clone->vn_GetLength() != s_Text.size()) ++n_Bad;
      }
      co_Mine.vv_Null();  // the threads release their shares while others still read
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(n_Bad.load(), 0);
  EXPECT_EQ(View(*pco_Source), s_Text);
  EXPECT_EQ(UseCount(*pco_Source), 1u);
}

TEST(StringThreads, NarrowCopiesShareSafely) { v_ShareAcrossThreads<CT_CString>("shared text of some length"); }
TEST(StringThreads, WideCopiesShareSafely) { v_ShareAcrossThreads<CT_UString>("shared text of some length"); }

// The last release may happen on any thread: the source goes first, the copies after it.
TEST(StringThreads, LastReleaseOnAnyThread) {
  for (int n = 0; n < 200; ++n) {
    auto pco = std::make_unique<CT_UString>(OLESTR("released last by someone"), kAll);
    std::vector<std::unique_ptr<CT_String>> apco;
    for (int t = 0; t < kThreads; ++t) apco.emplace_back(pco->vpco_Clone());
    pco.reset();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        apco[t]->vv_Fill(OLESTR('!'), 1, 0);
        apco[t].reset();
      });
    for (std::thread& th : threads) th.join();
  }
}

}  // namespace
