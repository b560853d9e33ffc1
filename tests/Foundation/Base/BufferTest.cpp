/*
 * Exercises a growable byte buffer whose block several CT_Buffer objects share until one of them
 * writes. The tests build small buffers, change them through the public calls, then compare bytes,
 * used size, maximum size and use count. A pointer that stays equal shows a kept block, and a use
 * count that falls shows a private copy was made. Helpers turn text into buffers and back, and a
 * peer class reaches the raw counting calls. The heap failure switch outlives a single call, so a
 * scope guard turns it off again.
 */
#include <gtest/gtest.h>

#include "TestPlatform.h"
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "Buffer.h"
#include "Platform.h"

// Forwards to the calls that change the use count or the used size directly, so a test can alter a
// shared block without the private copy that v_Write or qv_Get would make first.
class CT_BufferTestPeer {
 public:
  static void v_Inc(CT_Buffer& co) { co.v_IncUseCount(); }
  static void v_Dec(CT_Buffer& co) { co.v_DecUseCount(); }
  static void v_SetUsedBufferSize(CT_Buffer& co, uint32_t n) { co.v_SetUsedBufferSize(n); }
  static st_BufferData* pso_Data(const CT_Buffer& co) { return co.pso_GetData(); }
};

namespace {

// Reads through qcv_Get, which leaves sharing alone, so looking at the text never changes the use
// counts under test. An empty buffer returns null there, and std::string must not be built from
// null.
std::string Text(const CT_Buffer& co) {
  return co.qcv_Get() ? std::string(static_cast<const char*>(co.qcv_Get()), co.n_GetUsedSize()) : std::string();
}

CT_Buffer Filled(const std::string& s, uint32_t n_Growth = 32) {
  return CT_Buffer(s.data(), uint32_t(s.size()), n_Growth);
}

// Keeps the heap from failing past the end of a test.
struct HeapFailure {
  // Zero makes the allocations in the guarded scope fail; the -1 in the destructor switches
  // failing off, also when a test returns early.
  explicit HeapFailure(LONG n) { PlatformSetHeapFailure(n); }
  ~HeapFailure() { PlatformSetHeapFailure(-1); }
};

TEST(Buffer, EmptyBufferReportsNothingAndAllocatesNothing) {
  CT_Buffer co;
  EXPECT_EQ(co.n_GetUseCount(), 1u);
  EXPECT_EQ(co.n_GetMaximumSize(), 0u);
  EXPECT_EQ(co.n_GetUsedSize(), 0u);
  EXPECT_EQ(co.n_GetGrowth(), 32u);
  EXPECT_EQ(co.qcv_Get(), nullptr);
  EXPECT_EQ(co.qv_Get(), nullptr);
  EXPECT_EQ(CT_BufferTestPeer::pso_Data(co), nullptr);
  // Asking for size 0 explicitly must not allocate a rounded minimum block either.
  CT_Buffer co_Zero(0u, 32u);
  EXPECT_EQ(co_Zero.qcv_Get(), nullptr);
}

// A requested size and growth with the maximum size expected after rounding.
struct SizeCase {
  uint32_t n_Size, n_Growth, n_Maximum;
};

// The expected maxima follow one rule: add 12, round up to a multiple of the growth, take 12 off.
// For 21 with growth 32 that is 33, then 64, then 52; for 10 with growth 8 it is 22, then 24, then
// 12. Large sizes get no extra room here, unlike in v_SetSize.
TEST(Buffer, ConstructionRuleHasNoLargeSizeSchedule) {
  for (SizeCase c : {SizeCase{1, 32, 20},
                     {20, 32, 20},
                     {21, 32, 52},
                     {1024, 32, 1044},
                     {5000, 32, 5012},
                     {1, 1, 1},
                     {10, 8, 12},
                     {3, 0, 20} /* growth 0 stands for 32 */}) {
    CT_Buffer co(c.n_Size, c.n_Growth);
    EXPECT_EQ(co.n_GetMaximumSize(), c.n_Maximum) << c.n_Size << "/" << c.n_Growth;
    EXPECT_EQ(co.n_GetUsedSize(), 0u);
    EXPECT_EQ(co.n_GetUseCount(), 1u);
  }
}

// Below 1024 the results match the constructor's rounding: 1013 + 12 = 1025 goes up to 1056, which
// leaves 1044. From 1024 on the request is first enlarged, by a quarter, then two fifths from 2048
// and a half from 4096. So 1024 gives 1280 - 12 = 1268, and 4096 gives 6144 - 12 = 6132.
TEST(Buffer, SetSizeFollowsTheSchedule) {
  for (SizeCase c : {SizeCase{1, 32, 20},
                     {20, 32, 20},
                     {21, 32, 52},
                     {1000, 32, 1012},
                     {1013, 32, 1044},
                     {1024, 32, 1268},
                     {2047, 32, 2548},
                     {2048, 32, 2868},
                     {4095, 32, 5748},
                     {4096, 32, 6132},
                     {1024, 7, 1268} /* growth plays no part from 1 KiB on */}) {
    CT_Buffer co(0u, c.n_Growth);
    co.v_SetSize(c.n_Size, 0);
    EXPECT_EQ(co.n_GetMaximumSize(), c.n_Maximum) << c.n_Size;
  }
}

TEST(Buffer, SetSizeZeroFreesAndKeepsGrowth) {
  CT_Buffer co = Filled("hello", 8);
  co.v_SetSize(0, 1);
  EXPECT_EQ(co.qcv_Get(), nullptr);
  EXPECT_EQ(co.n_GetGrowth(), 8u);
}

TEST(Buffer, SetSizeShrinksAndCutsTheUsedSize) {
  CT_Buffer co = Filled(std::string(100, 'x') + "tail");
  // The used size is cut to the rounded maximum, not to the request: asking for 10 gives a block
  // of 20, so 20 of the 104 bytes survive.
  co.v_SetSize(10, 1);
  EXPECT_EQ(co.n_GetMaximumSize(), 20u);
  EXPECT_EQ(Text(co), std::string(20, 'x'));
  co.v_SetSize(2000, 1);  // growing in place keeps what there is
  EXPECT_EQ(Text(co), std::string(20, 'x'));
  EXPECT_EQ(co.n_GetMaximumSize(), 2548u);
}

TEST(Buffer, SetSizeWithTheSameRoundedSizeKeepsTheBlock) {
  CT_Buffer co = Filled("hello");
  const void* pcv = co.qcv_Get();
  // Both 5 and 15 round to 20, so there is no reason to move the block, and pointers into it stay
  // valid.
  co.v_SetSize(15, 1);
  EXPECT_EQ(co.qcv_Get(), pcv);
  EXPECT_EQ(Text(co), "hello");
  // A second argument of 0 drops the contents: the block stays, but the used size goes to 0.
  co.v_SetSize(3, 0);
  EXPECT_EQ(co.qcv_Get(), pcv);
  EXPECT_EQ(co.n_GetUsedSize(), 0u);
}

TEST(Buffer, SetSizeOnASharedBlockGivesAPrivateOne) {
  CT_Buffer co_A = Filled("hello");
  CT_Buffer co_B(&co_A);
  co_B.v_SetSize(17, 1);  // same rounded size, but shared
  EXPECT_NE(co_B.qcv_Get(), co_A.qcv_Get());
  EXPECT_EQ(Text(co_B), "hello");
  EXPECT_EQ(co_A.n_GetUseCount(), 1u);
  EXPECT_EQ(co_B.n_GetUseCount(), 1u);
}

TEST(Buffer, SharingAndCopyOnWrite) {
  CT_Buffer co_A = Filled("hello");
  CT_Buffer co_B(&co_A);
  CT_Buffer co_C;
  // Assignment shares the block just as construction from a pointer does, so three objects now
  // count on it.
  co_C = co_A;
  EXPECT_EQ(co_A.n_GetUseCount(), 3u);
  EXPECT_EQ(co_B.qcv_Get(), co_A.qcv_Get());
  co_B.v_Write("J", 1, 0);
  EXPECT_EQ(Text(co_A), "hello");
  EXPECT_EQ(Text(co_B), "Jello");
  EXPECT_EQ(co_B.n_GetUseCount(), 1u);
  EXPECT_EQ(co_A.n_GetUseCount(), 2u);
  // The writable pointer from qv_Get must already belong to a private block, because the buffer
  // cannot see the write made through it. co_C therefore leaves co_A's block at this call.
  static_cast<char*>(co_C.qv_Get())[0] = 'c';
  EXPECT_EQ(Text(co_A), "hello");
  EXPECT_EQ(co_A.n_GetUseCount(), 1u);
  co_A.v_Set(&co_A);  // sharing with itself changes nothing
  EXPECT_EQ(co_A.n_GetUseCount(), 1u);
  EXPECT_EQ(Text(co_A), "hello");
}

TEST(Buffer, DetachKeepsTheSizesWithoutRounding) {
  CT_Buffer co_A(100u, 32u);
  co_A.v_Write("abc", 3, 0);
  CT_Buffer co_B(&co_A);
  co_B.v_Detach();
  EXPECT_EQ(co_B.n_GetMaximumSize(), co_A.n_GetMaximumSize());
  EXPECT_EQ(Text(co_B), "abc");
  EXPECT_EQ(co_A.n_GetUseCount(), 1u);
}

TEST(Buffer, UseCountsAreExplicitlyCounted) {
  CT_Buffer co_A = Filled("abc");
  CT_Buffer co_B(&co_A);
  CT_BufferTestPeer::v_Dec(co_B);  // co_B no longer counts, but still points at the block
  EXPECT_EQ(co_A.n_GetUseCount(), 1u);
  // Puts the count back to two before both destructors run, as each of them gives up one use.
  CT_BufferTestPeer::v_Inc(co_B);
  EXPECT_EQ(co_A.n_GetUseCount(), 2u);
  // The size is stored in the shared block, so the change made through co_A shows in co_B too.
  CT_BufferTestPeer::v_SetUsedBufferSize(co_A, 1);  // no copy-on-write
  EXPECT_EQ(co_B.n_GetUsedSize(), 1u);
}

TEST(Buffer, WriteAndFill) {
  CT_Buffer co = Filled("hello");
  const uint32_t n_Max = co.n_GetMaximumSize();
  // The used size is 5 and the write starts at 3, so only two of the three bytes, X and Y, are
  // taken.
  co.v_Write("XYZ", uint32_t(-1), 3);  // count -1: up to the used size, never growing
  EXPECT_EQ(Text(co), "helXY");
  EXPECT_EQ(co.n_GetMaximumSize(), n_Max);
  co.v_Write("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26, 2);
  EXPECT_EQ(Text(co), "heABCDEFGHIJKLMNOPQRSTUVWXYZ");
  co.v_Write("!", 1, 0);  // a write inside never lowers the used size
  EXPECT_EQ(co.n_GetUsedSize(), 28u);
  co.v_Fill('-', 3, 1);
  EXPECT_EQ(Text(co).substr(0, 5), "!---C");
  co.v_Fill('=', uint32_t(-1), 25);
  EXPECT_EQ(Text(co).substr(24), "W===");
  CT_Buffer co_Empty;
  // A fill may start past the used size: offset 2 plus 4 bytes gives 6. The test leaves open what
  // the two skipped bytes hold.
  co_Empty.v_Fill('a', 4, 2);
  EXPECT_EQ(co_Empty.n_GetUsedSize(), 6u);
}

TEST(Buffer, InsertDeleteAppend) {
  CT_Buffer co = Filled("hello");
  co.v_Insert("!", 1, 5);
  EXPECT_EQ(Text(co), "hello!");
  co.v_Insert("[", 1, 0);
  co.v_Append("]", 1);
  EXPECT_EQ(Text(co), "[hello!]");
  // The count comes first, then the position: two bytes from index 5 of "[hello!]" are "o!".
  co.v_Delete(2, 5);
  EXPECT_EQ(Text(co), "[hell]");
  co.v_Delete(uint32_t(-1), 3);
  EXPECT_EQ(Text(co), "[he");
  CT_Buffer co_Shared(&co);
  co.v_Delete(0, 1);  // nothing at all, not even a private copy
  EXPECT_EQ(co.n_GetUseCount(), 2u);
  co.v_Insert(std::string(2000, 'z').data(), 2000, 1);
  EXPECT_EQ(co.n_GetUsedSize(), 2003u);
  EXPECT_EQ(Text(co_Shared), "[he");
}

// The source range lies in the buffer being changed, so moving the tail can shift or overwrite it.
// With from 1, count 4 and position 3 the range straddles the gap, and the result must be "abc" +
// "bcde" + "defgh".
TEST(Buffer, InsertCopyTakesTheRangeAsItStood) {
  struct Case {
    uint32_t n_From, n_Count, n_Pos, n_Room;
  };
  const std::string s = "abcdefgh";
  for (Case c : {Case{0, 3, 5, 64},
                 {5, 3, 1, 64},
                 {1, 4, 3, 64},
                 {2, 6, 4, 64},
                 {0, 8, 8, 64},
                 {0, 8, 0, 64},
                 {1, 4, 3, 0},
                 {0, 8, 4, 0},
                 {6, 2, 7, 0}}) {
    // Growth 1 makes the maximum exactly the request: 64 leaves room to insert, while 8 is filled
    // by the text and forces a larger block.
    CT_Buffer co(c.n_Room ? c.n_Room : 8u, 1u);
    co.v_Write(s.data(), 8, 0);
    // The second user proves that the insertion works on a private copy and leaves the original
    // bytes alone.
    CT_Buffer co_Shared(&co);
    co.v_InsertCopy(c.n_From, c.n_Count, c.n_Pos);
    const std::string expected = s.substr(0, c.n_Pos) + s.substr(c.n_From, c.n_Count) + s.substr(c.n_Pos);
    EXPECT_EQ(Text(co), expected) << c.n_From << "," << c.n_Count << "," << c.n_Pos;
    EXPECT_EQ(Text(co_Shared), s);
    // Growing builds a new block with growth 32; in place the growth stays.
    EXPECT_EQ(co.n_GetGrowth(), c.n_Room ? 1u : 32u);
  }
}

TEST(Buffer, HeapFailureLeavesTheBufferAsItWas) {
  SKIP_WITHOUT_PLATFORM_SWITCHES();
  CT_Buffer co = Filled("hello");
  CT_Buffer co_Shared(&co);
  {
    // The block is shared, so each change below needs an allocation, even those that would fit.
    // The calls return no error; a failure shows only in the unchanged text and use count checked
    // after the scope.
    HeapFailure fail(0);
    co.v_SetSize(5000, 1);
    co.v_Write("0123456789012345678901234567890123456789", 40, 0);
    co.v_Insert("x", 1, 0);
    co.v_Fill('x', 1, 0);  // shared: the private copy cannot be made
    co.v_InsertCopy(0, 2, 1);
    co.v_Delete(1, 0);
    EXPECT_EQ(co.qv_Get(), nullptr);  // a block that stays shared is not handed out for writing
    // A constructor that gets no memory leaves a valid empty buffer.
    CT_Buffer co_New(10u, 32u);
    EXPECT_EQ(co_New.qcv_Get(), nullptr);
    CT_Buffer co_Copy("abc", 3, 32);
    EXPECT_EQ(co_Copy.n_GetUsedSize(), 0u);
  }
  EXPECT_EQ(Text(co), "hello");
  EXPECT_EQ(co.n_GetUseCount(), 2u);
  CT_Buffer co_Solo = Filled("hello");
  {
    HeapFailure fail(0);  // the sole owner's block cannot grow in place
    // 64 bytes do not fit the block of 20, so even a sole owner needs the heap here.
    co_Solo.v_Write(std::string(64, 'w').data(), 64, 0);
    co_Solo.v_Insert(std::string(64, 'w').data(), 64, 0);
    co_Solo.v_SetSize(500, 1);
  }
  EXPECT_EQ(Text(co_Solo), "hello");
}

TEST(Buffer, CopiesOnManyThreadsKeepTheirWrites) {
  CT_Buffer co_Origin = Filled(std::string(300, '.'));
  constexpr int kThreads = 8, kRounds = 200;
  std::vector<std::thread> threads;
  std::vector<std::string> results(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // The threads take and drop uses of one block at the same time, so a lost count would show
        // as a wrong final use count or a damaged origin.
        CT_Buffer co(&co_Origin);
        CT_Buffer co_Second(co);
        const char c = char('a' + t);
        co.v_Write(&c, 1, uint32_t(r % 300));
        co_Second.v_Append(&c, 1);
        // Each thread writes only its own element, which needs no lock; the main thread reads them
        // after the joins.
        if (r == kRounds - 1) results[t] = Text(co) + "|" + Text(co_Second).substr(300);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(Text(co_Origin), std::string(300, '.'));
  EXPECT_EQ(co_Origin.n_GetUseCount(), 1u);
  for (int t = 0; t < kThreads; ++t) {
    std::string expected(300, '.');
    // The last round is 199, so the kept text has the thread's letter at index 199.
    expected[(kRounds - 1) % 300] = char('a' + t);
    EXPECT_EQ(results[t], expected + "|" + std::string(1, char('a' + t)));
  }
}

}  // namespace
