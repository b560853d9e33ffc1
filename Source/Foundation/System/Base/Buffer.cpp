#include "Buffer.h"

#include <string.h>

#include "Platform.h"

namespace {
constexpr uint32_t kn_Header = sizeof(st_BufferData);
constexpr uint32_t kn_DefaultGrowth = 32;
static_assert(kn_Header == 12, "the block header is three 32-bit words");

// A growth of 0 cannot round anything; it stands for the default.
uint32_t n_ValidGrowth(uint32_t n_Growth) { return n_Growth ? n_Growth : kn_DefaultGrowth; }

// The construction rule: the smallest multiple of the growth that holds size + header.
uint64_t n8_ConstructionBlock(uint32_t n_Size, uint32_t n_Growth) {
  // Adding growth - 1 and the 12 header bytes makes the division round up. With growth 32, size 20
  // gives 63 / 32 = 1, a block of 32 that is exactly full; size 21 gives 64 / 32 = 2, a block of
  // 64.
  return uint64_t(n_Growth) * ((uint64_t(n_Size) + n_Growth + 11) / n_Growth);
}

// The resizing schedule: the construction rule below 1 KiB, geometric growth above it.
uint64_t n8_ScheduledBlock(uint32_t n_Size, uint32_t n_Growth) {
  if (n_Size < 1024) return n8_ConstructionBlock(n_Size, n_Growth);
  uint64_t t = n_Size < 2048   ? uint64_t(n_Size) * 5 / 4
               : n_Size < 4096 ? uint64_t(n_Size) * 7 / 5
                               : uint64_t(n_Size) * 3 / 2;
  return ((t - 1) / 64 + 1) * 64;
}

st_BufferData* pso_Header(uint8_t* qn_Data) { return reinterpret_cast<st_BufferData*>(qn_Data - kn_Header); }

// A fresh block of the given size with use count 1 and used size 0; null when the heap
// cannot supply it.
uint8_t* qn_NewBlock(uint64_t n8_Block) {
  // Rejecting blocks no larger than the header keeps the subtraction below from wrapping and gives
  // each block room for at least one byte.
  if (n8_Block > UINT32_MAX || n8_Block <= kn_Header) return nullptr;
  void* pv = HeapAlloc(GetProcessHeap(), 0, SIZE_T(n8_Block));
  if (!pv) return nullptr;
  auto* pso = static_cast<st_BufferData*>(pv);
  pso->n_UseCount = 1;
  pso->n_MaximumSize = uint32_t(n8_Block) - kn_Header;
  pso->n_UsedSize = 0;
  return static_cast<uint8_t*>(pv) + kn_Header;
}

LONG volatile* pn_UseCount(st_BufferData* pso) { return reinterpret_cast<LONG volatile*>(&pso->n_UseCount); }
}  // namespace

CT_Buffer::CT_Buffer() : n_Growth(kn_DefaultGrowth), qn_Data(nullptr) {}

CT_Buffer::CT_Buffer(uint32_t n_Size, uint32_t n_GrowthBytes) : n_Growth(kn_DefaultGrowth), qn_Data(nullptr) {
  v_InitSize(n_Size, n_GrowthBytes);
}

CT_Buffer::CT_Buffer(const void* pcv_Data, uint32_t n_Size, uint32_t n_GrowthBytes)
    : n_Growth(kn_DefaultGrowth), qn_Data(nullptr) {
  v_Init(pcv_Data, n_Size, n_GrowthBytes);
}

CT_Buffer::CT_Buffer(const CT_Buffer* pco_Other) : n_Growth(kn_DefaultGrowth), qn_Data(nullptr) { v_Init(pco_Other); }

CT_Buffer::CT_Buffer(const CT_Buffer& co_Other) : CT_Buffer(&co_Other) {}

CT_Buffer::~CT_Buffer() { v_Release(); }

CT_Buffer& CT_Buffer::operator=(const CT_Buffer& co_Other) {
  v_Set(&co_Other);
  return *this;
}

// Forgets the block without lowering its use count, so any count this object held must be
// accounted for elsewhere.
void CT_Buffer::v_Null() { qn_Data = nullptr; }

void CT_Buffer::v_Init() { n_Growth = kn_DefaultGrowth; }

// Overwrites the pointer without releasing it, so it suits an object that holds no block yet.
void CT_Buffer::v_Init(uint32_t n_GrowthBytes) {
  qn_Data = nullptr;
  n_Growth = n_ValidGrowth(n_GrowthBytes);
}

void CT_Buffer::v_Init(const void* pcv_Data, uint32_t n_Size, uint32_t n_GrowthBytes) {
  v_InitSize(n_Size, n_GrowthBytes);
  if (qn_Data && n_Size) {
    memcpy(qn_Data, pcv_Data, n_Size);
    pso_Header(qn_Data)->n_UsedSize = n_Size;
  }
}

// Shares the other buffer's block instead of copying bytes; a block already held here is not
// released first.
void CT_Buffer::v_Init(const CT_Buffer* pco_Other) {
  n_Growth = pco_Other->n_Growth;
  qn_Data = pco_Other->qn_Data;
  v_IncUseCount();
}

void CT_Buffer::v_InitSize(uint32_t n_Size, uint32_t n_GrowthBytes) {
  n_Growth = n_ValidGrowth(n_GrowthBytes);
  // The used size stays 0 here; v_Init sets it after copying data in.
  qn_Data = n_Size ? qn_NewBlock(n8_ConstructionBlock(n_Size, n_Growth)) : nullptr;
}

uint32_t CT_Buffer::n_GetGrowth() const { return n_Growth; }

uint32_t CT_Buffer::n_GetMaximumSize() const { return qn_Data ? pso_Header(qn_Data)->n_MaximumSize : 0; }

uint32_t CT_Buffer::n_GetUsedSize() const { return qn_Data ? pso_Header(qn_Data)->n_UsedSize : 0; }

uint32_t CT_Buffer::n_GetUseCount() const {
  // An empty buffer answers 1, so the tests for a count above 1 treat it as unshared.
  return qn_Data ? __atomic_load_n(&pso_Header(qn_Data)->n_UseCount, __ATOMIC_ACQUIRE) : 1;
}

const void* CT_Buffer::qcv_Get() const { return qn_Data; }

st_BufferData* CT_Buffer::pso_GetData() const { return qn_Data ? pso_Header(qn_Data) : nullptr; }

void* CT_Buffer::qv_Get() {
  v_CopyWeWrite();
  // A block still shared after a failed copy must not be written.
  return n_GetUseCount() > 1 ? nullptr : qn_Data;
}

void CT_Buffer::v_CopyWeWrite() {
  if (qn_Data && n_GetUseCount() > 1) v_Detach();
}

void CT_Buffer::v_IncUseCount() {
  if (qn_Data) InterlockedIncrement(pn_UseCount(pso_Header(qn_Data)));
}

// Unlike v_Release, this leaves qn_Data set while other users remain; it becomes null only when
// the last use ends.
void CT_Buffer::v_DecUseCount() {
  if (qn_Data && InterlockedDecrement(pn_UseCount(pso_Header(qn_Data))) == 0) v_Free();
}

void CT_Buffer::v_Release() {
  if (!qn_Data) return;
  if (InterlockedDecrement(pn_UseCount(pso_Header(qn_Data))) == 0) HeapFree(GetProcessHeap(), 0, pso_Header(qn_Data));
  qn_Data = nullptr;
}

void CT_Buffer::v_Free() {
  if (qn_Data) HeapFree(GetProcessHeap(), 0, pso_Header(qn_Data));
  qn_Data = nullptr;
}

void CT_Buffer::v_SetUsedBufferSize(uint32_t n_Size) {
  if (qn_Data) pso_Header(qn_Data)->n_UsedSize = n_Size;
}

void CT_Buffer::v_SetMinSize(uint32_t n_Size, int b_Keep) {
  // A block that is already large enough is left alone, even if shared; this call does not promise
  // a private copy.
  if (!qn_Data || n_GetMaximumSize() < n_Size) v_SetSize(n_Size, b_Keep);
}

void CT_Buffer::v_SetSize(uint32_t n_Size, int b_Keep) {
  if (n_Size == 0) {
    v_Release();
    return;
  }
  const uint64_t n8_Block = n8_ScheduledBlock(n_Size, n_Growth);
  if (n8_Block > UINT32_MAX) return;  // no block can be that large; the buffer stays as it was
  const uint32_t n_NewMaximum = uint32_t(n8_Block) - kn_Header;
  // Nearby sizes often round to the same block: with growth 32, sizes 100 and 110 both need 128
  // bytes, so nothing is allocated. A shared block of the right size still goes on to be replaced.
  if (qn_Data && n_NewMaximum == n_GetMaximumSize() && n_GetUseCount() == 1) {
    if (!b_Keep) pso_Header(qn_Data)->n_UsedSize = 0;
    return;
  }
  if (!b_Keep || !qn_Data) {
    uint8_t* qn_New = qn_NewBlock(n8_Block);
    if (!qn_New) return;
    v_Release();
    qn_Data = qn_New;
    return;
  }
  // Shrinking cuts the content: 300 used bytes set to size 100 with growth 32 keep 116, the whole
  // new maximum.
  const uint32_t n_Used = n_GetUsedSize() < n_NewMaximum ? n_GetUsedSize() : n_NewMaximum;
  if (n_GetUseCount() == 1) {
    // A sole user may let the heap move the block. On failure the old block stays valid and
    // qn_Data still points at it; on success the header moved along, use count included.
    void* pv = HeapReAlloc(GetProcessHeap(), 0, pso_Header(qn_Data), SIZE_T(n8_Block));
    if (!pv) return;
    auto* pso = static_cast<st_BufferData*>(pv);
    pso->n_MaximumSize = n_NewMaximum;
    pso->n_UsedSize = n_Used;
    qn_Data = static_cast<uint8_t*>(pv) + kn_Header;
    return;
  }
  // Other users still read the old block, so it cannot be resized in place.
  uint8_t* qn_New = qn_NewBlock(n8_Block);
  if (!qn_New) return;
  memcpy(qn_New, qn_Data, n_Used);
  pso_Header(qn_New)->n_UsedSize = n_Used;
  v_Release();
  qn_Data = qn_New;
}

void CT_Buffer::v_SetGrowth(uint32_t n_GrowthBytes) { n_Growth = n_ValidGrowth(n_GrowthBytes); }

void CT_Buffer::v_SetUsedSize(uint32_t n_Size) {
  if (!qn_Data) return;
  v_CopyWeWrite();
  if (!qn_Data) return;
  st_BufferData* pso = pso_Header(qn_Data);
  // The used size never exceeds the block.
  pso->n_UsedSize = n_Size < pso->n_MaximumSize ? n_Size : pso->n_MaximumSize;
}

void CT_Buffer::v_Detach() {
  if (!qn_Data) return;
  st_BufferData* pso_Old = pso_Header(qn_Data);
  // The copy keeps the same maximum size, so positions that fitted before still fit.
  uint8_t* qn_New = qn_NewBlock(uint64_t(pso_Old->n_MaximumSize) + kn_Header);
  if (!qn_New) return;
  memcpy(qn_New, qn_Data, pso_Old->n_UsedSize);
  pso_Header(qn_New)->n_UsedSize = pso_Old->n_UsedSize;
  v_Release();
  qn_Data = qn_New;
}

bool CT_Buffer::b_PrepareWrite(uint32_t* pn_Count, uint32_t n_Pos) {
  if (*pn_Count == UINT32_MAX) {
    *pn_Count = n_GetUsedSize() - n_Pos;
    v_CopyWeWrite();
  } else if (uint64_t(n_Pos) + *pn_Count > n_GetMaximumSize()) {
    v_SetSize(n_Pos + *pn_Count, 1);
  } else {
    v_CopyWeWrite();
  }
  // After a failed allocation the block is too small (or shared, or missing): write nothing.
  return qn_Data && n_GetUseCount() == 1 && uint64_t(n_Pos) + *pn_Count <= n_GetMaximumSize();
}

void CT_Buffer::v_Write(const void* pcv_Data, uint32_t n_Count, uint32_t n_Pos) {
  if (!b_PrepareWrite(&n_Count, n_Pos)) return;
  if (n_Count) memmove(qn_Data + n_Pos, pcv_Data, n_Count);
  // Overwriting inside the used part leaves the size alone: 5 bytes at position 10 raise a used
  // size of 12 to 15 but leave 40 at 40.
  if (n_Pos + n_Count > n_GetUsedSize()) pso_Header(qn_Data)->n_UsedSize = n_Pos + n_Count;
}

void CT_Buffer::v_Fill(uint8_t n_Value, uint32_t n_Count, uint32_t n_Pos) {
  if (!b_PrepareWrite(&n_Count, n_Pos)) return;
  if (n_Count) memset(qn_Data + n_Pos, n_Value, n_Count);
  if (n_Pos + n_Count > n_GetUsedSize()) pso_Header(qn_Data)->n_UsedSize = n_Pos + n_Count;
}

void CT_Buffer::v_Insert(const void* pcv_Data, uint32_t n_Count, uint32_t n_Pos) {
  const uint32_t n_Used = n_GetUsedSize();
  if (uint64_t(n_Used) + n_Count > n_GetMaximumSize())
    v_SetSize(n_Used + n_Count, 1);
  else
    v_CopyWeWrite();
  if (n_Count == 0) return;
  if (!qn_Data || n_GetUseCount() > 1 || uint64_t(n_Used) + n_Count > n_GetMaximumSize()) return;
  // Opens the gap: with 10 bytes used, inserting 3 at 4 moves bytes 4 to 9 up to 7 to 12. The
  // position must not exceed the used size, or the length wraps.
  memmove(qn_Data + n_Pos + n_Count, qn_Data + n_Pos, n_Used - n_Pos);
  // The source must lie outside this buffer, since growth may have moved the block and the tail
  // has just shifted; v_InsertCopy handles ranges of the buffer itself.
  memcpy(qn_Data + n_Pos, pcv_Data, n_Count);
  pso_Header(qn_Data)->n_UsedSize = n_Used + n_Count;
}

void CT_Buffer::v_Append(const void* pcv_Data, uint32_t n_Count) { v_Insert(pcv_Data, n_Count, n_GetUsedSize()); }

void CT_Buffer::v_InsertCopy(uint32_t n_From, uint32_t n_Count, uint32_t n_Pos) {
  v_CopyWeWrite();
  if (!qn_Data || n_GetUseCount() > 1 || n_Count == 0) return;
  const uint32_t n_Used = n_GetUsedSize();
  if (uint64_t(n_Used) + n_Count > n_GetMaximumSize()) {
    // Built from the old block, so the copied range is read as it stood.
    uint8_t* qn_New = qn_NewBlock(n8_ConstructionBlock(n_Used + n_Count, kn_DefaultGrowth));
    if (!qn_New) return;
    memcpy(qn_New, qn_Data, n_Pos);
    memcpy(qn_New + n_Pos, qn_Data + n_From, n_Count);
    memcpy(qn_New + n_Pos + n_Count, qn_Data + n_Pos, n_Used - n_Pos);
    pso_Header(qn_New)->n_UsedSize = n_Used + n_Count;
    v_Release();
    qn_Data = qn_New;
    // The new block was sized with the default growth, and the setting follows it.
    n_Growth = kn_DefaultGrowth;
    return;
  }
  memmove(qn_Data + n_Pos + n_Count, qn_Data + n_Pos, n_Used - n_Pos);
  if (n_From + n_Count <= n_Pos) {
    memmove(qn_Data + n_Pos, qn_Data + n_From, n_Count);
  } else if (n_From >= n_Pos) {
    // The whole range lay at or after the position, so it is now found n_Count bytes higher.
    memmove(qn_Data + n_Pos, qn_Data + n_From + n_Count, n_Count);
  } else {
    // The range straddles pos: its head stayed, its tail moved up by count.
    const uint32_t n_Head = n_Pos - n_From;
    // Copying 4 bytes from 2 to position 4 gives a head of 2: bytes 2 and 3 are read in place, and
    // old bytes 4 and 5 are read from 8 and 9 into 6 and 7.
    memmove(qn_Data + n_Pos, qn_Data + n_From, n_Head);
    memmove(qn_Data + n_Pos + n_Head, qn_Data + n_Pos + n_Count, n_Count - n_Head);
  }
  pso_Header(qn_Data)->n_UsedSize = n_Used + n_Count;
}

void CT_Buffer::v_Delete(uint32_t n_Count, uint32_t n_Pos) {
  if (n_Count == 0 || !qn_Data) return;
  v_CopyWeWrite();
  if (n_GetUseCount() > 1) return;
  st_BufferData* pso = pso_Header(qn_Data);
  // This count means everything from the position on, so cutting the used size is enough.
  if (n_Count == UINT32_MAX) {
    pso->n_UsedSize = n_Pos;
    return;
  }
  // Deleting 3 bytes at 2 out of 10 moves the last 5 down from 5 to 2. The range must lie within
  // the used size, or the length wraps.
  memmove(qn_Data + n_Pos, qn_Data + n_Pos + n_Count, pso->n_UsedSize - n_Pos - n_Count);
  pso->n_UsedSize -= n_Count;
}

void CT_Buffer::v_Set(const CT_Buffer* pco_Other) {
  // Covers self-assignment too, where releasing first could free the very block about to be
  // shared.
  if (pco_Other->qn_Data == qn_Data) {
    n_Growth = pco_Other->n_Growth;
    return;
  }
  v_Release();
  n_Growth = pco_Other->n_Growth;
  qn_Data = pco_Other->qn_Data;
  v_IncUseCount();
}
