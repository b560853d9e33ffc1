/*
 * Converts between items and bytes: callers count items and use 1-based indexes, while the buffer
 * underneath measures its sizes and offsets in bytes. The item size is the factor in each
 * conversion, so it has to match the contents of the block at all times.
 */
#include "VoidArray.h"

#include <string.h>

namespace {
constexpr uint32_t kn_DefaultGrowthItems = 8;
// A size of 0 becomes 1, because the getters below divide by the item size.
uint32_t n_ValidItemSize(uint32_t n) { return n ? n : 1; }
}  // namespace

CT_VoidArray::CT_VoidArray(uint32_t n_Size) : n_ItemSize(n_ValidItemSize(n_Size)) {
  co_Buffer.v_SetGrowth(kn_DefaultGrowthItems * n_ItemSize);
}

CT_VoidArray::CT_VoidArray(uint32_t n_Size, uint32_t n_GrowthItems, uint32_t n_InitialItems)
    : n_ItemSize(n_ValidItemSize(n_Size)) {
  co_Buffer.v_InitSize(n_InitialItems * n_ItemSize, n_GrowthItems * n_ItemSize);
}

// Copies share the block through the buffer, which counts both owners.
CT_VoidArray::CT_VoidArray(const CT_VoidArray& co_Other)
    : n_ItemSize(co_Other.n_ItemSize), co_Buffer(co_Other.co_Buffer) {}

CT_VoidArray::~CT_VoidArray() = default;

CT_VoidArray& CT_VoidArray::operator=(const CT_VoidArray& co_Other) {
  // Size and block change together, since the old size would split the new block at the wrong
  // places.
  n_ItemSize = co_Other.n_ItemSize;
  co_Buffer = co_Other.co_Buffer;
  return *this;
}

uint32_t CT_VoidArray::n_GetItemSize() const { return n_ItemSize; }

uint32_t CT_VoidArray::n_GetGrowth() const { return co_Buffer.n_GetGrowth() / n_ItemSize; }

uint32_t CT_VoidArray::n_GetCount() const { return co_Buffer.n_GetUsedSize() / n_ItemSize; }

uint32_t CT_VoidArray::n_GetMaxItems() const { return co_Buffer.n_GetMaximumSize() / n_ItemSize; }

const CT_Buffer* CT_VoidArray::pcco_GetBuffer() const { return &co_Buffer; }

void CT_VoidArray::v_SetMaxItems(uint32_t n_Items) {
  if (n_Items != n_GetMaxItems()) co_Buffer.v_SetSize(n_Items * n_ItemSize, 1);
}

void CT_VoidArray::v_Add(const void* pcv_Item) {
  // A full array is enlarged by one growth step first: with 8 of 8 places used and a growth of 8,
  // the limit becomes 16.
  if (n_GetMaxItems() == n_GetCount()) v_SetMaxItems(n_GetMaxItems() + n_GetGrowth());
  co_Buffer.v_Append(pcv_Item, n_ItemSize);
}

void CT_VoidArray::v_GetAt(void* pv_Item, uint32_t n_Index) const {
  // With 4-byte items, index 3 starts at byte 8.
  const uint8_t* qcn_Item = static_cast<const uint8_t*>(co_Buffer.qcv_Get()) + (n_Index - 1) * n_ItemSize;
  // Fixed sizes compile to one load and store; items need not be aligned in the block.
  switch (n_ItemSize) {
    case 1: memcpy(pv_Item, qcn_Item, 1); break;
    case 2: memcpy(pv_Item, qcn_Item, 2); break;
    case 4: memcpy(pv_Item, qcn_Item, 4); break;
    case 8: memcpy(pv_Item, qcn_Item, 8); break;
    default: memcpy(pv_Item, qcn_Item, n_ItemSize); break;
  }
}

void CT_VoidArray::v_Delete(uint32_t n_Index) { co_Buffer.v_Delete(n_ItemSize, (n_Index - 1) * n_ItemSize); }

// Items are compared as raw bytes, so padding inside an item counts too. Of several equal items
// the first is reported.
uint32_t CT_VoidArray::n_Find(const void* pcv_Item) const {
  const uint8_t* qcn_Items = static_cast<const uint8_t*>(co_Buffer.qcv_Get());
  const uint32_t n_Count = n_GetCount();
  for (uint32_t n = 0; n < n_Count; ++n)
    if (memcmp(qcn_Items + n * n_ItemSize, pcv_Item, n_ItemSize) == 0) return n + 1;
  return 0;
}

void CT_VoidArray::v_Exit() {}
