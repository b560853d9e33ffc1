#pragma once

#include <stdint.h>

#include "Buffer.h"
#include "Export.h"

// A growable array of fixed-size items stored back to back in one CT_Buffer and addressed
// by 1-based index (0 means not found). The array owns only its block; what the items
// refer to belongs to the array's user. Indexes are limits the caller keeps. An item that
// holds a pointer must be pointer-sized.
class CT_VoidArray {
 public:
  explicit CT_VoidArray(uint32_t n_ItemSize);
  CT_VoidArray(uint32_t n_ItemSize, uint32_t n_GrowthItems, uint32_t n_InitialItems);
  CT_VoidArray(const CT_VoidArray& co_Other);
  ~CT_VoidArray();
  FOUNDATION_EXPORT CT_VoidArray& operator=(const CT_VoidArray& co_Other);

  FOUNDATION_EXPORT uint32_t n_GetItemSize() const;
  FOUNDATION_EXPORT uint32_t n_GetGrowth() const;
  FOUNDATION_EXPORT uint32_t n_GetCount() const;
  FOUNDATION_EXPORT uint32_t n_GetMaxItems() const;
  FOUNDATION_EXPORT const CT_Buffer* pcco_GetBuffer() const;

  void v_SetMaxItems(uint32_t n_Items);
  void v_Add(const void* pcv_Item);
  void v_GetAt(void* pv_Item, uint32_t n_Index) const;
  void v_Delete(uint32_t n_Index);
  uint32_t n_Find(const void* pcv_Item) const;

 private:
  FOUNDATION_EXPORT void v_Exit();

  uint32_t n_ItemSize;
  CT_Buffer co_Buffer;
};
