/*
 * Exercises CT_VoidArray, which keeps items of a fixed byte size in a CT_Buffer. Items go in and
 * out by address, positions start at 1, and n_Find returns 0 when nothing matches. Capacity
 * follows from the buffer's rounding, so it is often larger than what was asked for. Copies share
 * the block until one of them changes it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "VoidArray.h"

namespace {

std::vector<uint32_t> Items(const CT_VoidArray& co) {
  std::vector<uint32_t> v;
  // Counts from 1 up to and including the count, as v_GetAt expects.
  for (uint32_t n = 1; n <= co.n_GetCount(); ++n) {
    uint32_t item = 0;
    co.v_GetAt(&item, n);
    v.push_back(item);
  }
  return v;
}

void AddRange(CT_VoidArray& co, uint32_t n_First, uint32_t n_Count) {
  for (uint32_t n = n_First; n < n_First + n_Count; ++n) co.v_Add(&n);
}

TEST(VoidArray, NewArraysAndTheirCapacity) {
  CT_VoidArray co(4, 8, 0);
  EXPECT_EQ(co.n_GetCount(), 0u);
  EXPECT_EQ(co.n_GetMaxItems(), 0u);
  EXPECT_EQ(co.n_GetGrowth(), 8u);
  EXPECT_EQ(co.n_GetItemSize(), 4u);
  CT_VoidArray co_Initial(4, 8, 3);
  // Three items need 12 bytes; with a growth of 8 * 4 = 32 bytes the block becomes 20, room for 5.
  EXPECT_EQ(co_Initial.n_GetMaxItems(), 5u);
  EXPECT_EQ(co_Initial.n_GetCount(), 0u);
  EXPECT_EQ(co_Initial.pcco_GetBuffer()->n_GetMaximumSize(), 20u);
  CT_VoidArray co_One(4);
  EXPECT_EQ(co_One.n_GetGrowth(), 8u);
  EXPECT_EQ(co_One.pcco_GetBuffer()->qcv_Get(), nullptr);
}

TEST(VoidArray, CapacityRunsInStepsOfEightItems) {
  CT_VoidArray co(4, 8, 0);
  // The blocks are 52, 84, 116, 148 and 180 bytes: each step adds 32 bytes, which is 8 items of 4.
  const std::vector<uint32_t> expected = {13, 21, 29, 37, 45};
  std::vector<uint32_t> seen;
  for (uint32_t n = 0; n < 40; ++n) {
    co.v_Add(&n);
    if (seen.empty() || seen.back() != co.n_GetMaxItems()) seen.push_back(co.n_GetMaxItems());
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(co.n_GetCount(), 40u);
}

TEST(VoidArray, GetDeleteFind) {
  CT_VoidArray co(4, 8, 0);
  uint32_t n_Probe = 7;
  EXPECT_EQ(co.n_Find(&n_Probe), 0u);
  AddRange(co, 5, 4);  // 5 6 7 8
  co.v_Add(&n_Probe);  // 7 again
  EXPECT_EQ(Items(co), (std::vector<uint32_t>{5, 6, 7, 8, 7}));
  // The value 7 is stored at positions 3 and 5, and the first match is the one reported.
  EXPECT_EQ(co.n_Find(&n_Probe), 3u);
  const uint32_t n_Capacity = co.n_GetMaxItems();
  co.v_Delete(1);
  EXPECT_EQ(Items(co), (std::vector<uint32_t>{6, 7, 8, 7}));
  EXPECT_EQ(co.n_Find(&n_Probe), 2u);
  // Deleting moves later items down but does not give memory back.
  EXPECT_EQ(co.n_GetMaxItems(), n_Capacity);
  co.v_Delete(4);
  EXPECT_EQ(Items(co), (std::vector<uint32_t>{6, 7, 8}));
  uint32_t n_Absent = 99;
  EXPECT_EQ(co.n_Find(&n_Absent), 0u);
}

TEST(VoidArray, SetMaxItemsKeepsWhatFits) {
  CT_VoidArray co(4, 8, 0);
  AddRange(co, 1, 20);
  co.v_SetMaxItems(4);  // a block of 16 bytes rounds to 20: 5 items fit
  EXPECT_EQ(co.n_GetMaxItems(), 5u);
  EXPECT_EQ(Items(co), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  co.v_SetMaxItems(0);
  EXPECT_EQ(co.n_GetCount(), 0u);
  EXPECT_EQ(co.n_GetMaxItems(), 0u);
  EXPECT_EQ(co.pcco_GetBuffer()->qcv_Get(), nullptr);
  AddRange(co, 9, 1);
  EXPECT_EQ(Items(co), (std::vector<uint32_t>{9}));
  EXPECT_EQ(co.n_GetMaxItems(), 13u);
}

TEST(VoidArray, PointerItemsAndOddSizes) {
  CT_VoidArray co(sizeof(void*));
  int a = 0, b = 0;
  void* pv = &a;
  // The argument is the address of the pointer, since the array copies the item's bytes from
  // there.
  co.v_Add(&pv);
  pv = &b;
  co.v_Add(&pv);
  void* pv_Out = nullptr;
  co.v_GetAt(&pv_Out, 2);
  EXPECT_EQ(pv_Out, &b);
  EXPECT_EQ(co.n_Find(&pv), 2u);

  CT_VoidArray co_Odd(3, 2, 0);
  co_Odd.v_Add("abc");
  // The two items differ in their third byte alone, so the search has to compare the full item
  // size.
  co_Odd.v_Add("abd");
  EXPECT_EQ(co_Odd.n_Find("abd"), 2u);
  char ac[3];
  co_Odd.v_GetAt(ac, 1);
  EXPECT_EQ(std::string(ac, 3), "abc");
}

TEST(VoidArray, CopiesShareTheBlockSafely) {
  CT_VoidArray co_A(4, 8, 0);
  AddRange(co_A, 1, 3);
  {
    CT_VoidArray co_B(4);
    co_B = co_A;
    EXPECT_EQ(co_A.pcco_GetBuffer()->n_GetUseCount(), 2u);
    uint32_t n = 4;
    co_B.v_Add(&n);  // the copy writes its own block
    EXPECT_EQ(Items(co_B), (std::vector<uint32_t>{1, 2, 3, 4}));
    CT_VoidArray co_C(co_A);
    // Deleting also detaches first; otherwise the items of co_A would move as well.
    co_C.v_Delete(1);
    EXPECT_EQ(Items(co_C), (std::vector<uint32_t>{2, 3}));
  }
  EXPECT_EQ(Items(co_A), (std::vector<uint32_t>{1, 2, 3}));
  // Both copies have gone or detached by now, so co_A must be the sole owner again.
  EXPECT_EQ(co_A.pcco_GetBuffer()->n_GetUseCount(), 1u);
}

}  // namespace
