#pragma once

#include <stdint.h>

#include "Export.h"

struct st_BufferData {
  uint32_t n_UseCount;
  uint32_t n_MaximumSize;
  uint32_t n_UsedSize;
};

// A growable block of bytes shared by copies: one heap allocation holding an st_BufferData
// header and, right after it, the data; the object points at the data. Copying raises the
// use count; the first write through a sharer gives it a private copy, so a block whose
// use count is above 1 is never written. The release that brings the count to 0 frees the
// block. An empty buffer has no block (null data) and reports use count 1 and sizes 0.
// Sizes and positions are bytes; positions and counts are limits the caller keeps. When the
// heap cannot supply a block, an operation leaves the buffer as it was, and qv_Get answers
// null rather than hand out a block that is still shared.
class CT_Buffer {
 public:
  FOUNDATION_EXPORT CT_Buffer();
  FOUNDATION_EXPORT CT_Buffer(uint32_t n_Size, uint32_t n_Growth);
  FOUNDATION_EXPORT CT_Buffer(const void* pcv_Data, uint32_t n_Size, uint32_t n_Growth);
  FOUNDATION_EXPORT explicit CT_Buffer(const CT_Buffer* pco_Other);
  CT_Buffer(const CT_Buffer& co_Other);
  ~CT_Buffer();
  FOUNDATION_EXPORT CT_Buffer& operator=(const CT_Buffer& co_Other);

  void v_InitSize(uint32_t n_Size, uint32_t n_Growth);

  FOUNDATION_EXPORT uint32_t n_GetGrowth() const;
  FOUNDATION_EXPORT uint32_t n_GetMaximumSize() const;
  FOUNDATION_EXPORT uint32_t n_GetUsedSize() const;
  FOUNDATION_EXPORT uint32_t n_GetUseCount() const;
  FOUNDATION_EXPORT const void* qcv_Get() const;
  FOUNDATION_EXPORT void* qv_Get();
  FOUNDATION_EXPORT void v_CopyWeWrite();

  FOUNDATION_EXPORT void v_SetMinSize(uint32_t n_Size, int b_Keep);
  void v_SetSize(uint32_t n_Size, int b_Keep);
  void v_SetGrowth(uint32_t n_Growth);
  void v_SetUsedSize(uint32_t n_Size);
  void v_Write(const void* pcv_Data, uint32_t n_Count, uint32_t n_Pos);
  void v_Fill(uint8_t n_Value, uint32_t n_Count, uint32_t n_Pos);
  void v_Insert(const void* pcv_Data, uint32_t n_Count, uint32_t n_Pos);
  void v_Append(const void* pcv_Data, uint32_t n_Count);
  void v_InsertCopy(uint32_t n_From, uint32_t n_Count, uint32_t n_Pos);
  void v_Delete(uint32_t n_Count, uint32_t n_Pos);
  void v_Set(const CT_Buffer* pco_Other);
  void v_Detach();
  void v_Free();

 private:
  friend class CT_String;
  friend class CT_CString;
  friend class CT_UString;
  friend class CT_StringConvert;
  friend class CT_BufferTestPeer;
  template <class S>
  friend class CT_StringRules;

  // The block's header, or null: read in line by the strings' busiest paths.
  st_BufferData* pso_Peek() const {
    return qn_Data ? reinterpret_cast<st_BufferData*>(qn_Data - sizeof(st_BufferData)) : nullptr;
  }

  FOUNDATION_EXPORT st_BufferData* pso_GetData() const;
  FOUNDATION_EXPORT void v_Init();
  FOUNDATION_EXPORT void v_Init(uint32_t n_Growth);
  FOUNDATION_EXPORT void v_Init(const void* pcv_Data, uint32_t n_Size, uint32_t n_Growth);
  FOUNDATION_EXPORT void v_Init(const CT_Buffer* pco_Other);
  FOUNDATION_EXPORT void v_Null();
  FOUNDATION_EXPORT void v_IncUseCount();
  FOUNDATION_EXPORT void v_DecUseCount();
  FOUNDATION_EXPORT void v_SetUsedBufferSize(uint32_t n_Size);

  void v_Release();
  // The growth or private copy a write at pos needs (count -1: up to the used size);
  // false when the block cannot take the write.
  bool b_PrepareWrite(uint32_t* pn_Count, uint32_t n_Pos);

  uint32_t n_Growth;
  uint8_t* qn_Data;
};
