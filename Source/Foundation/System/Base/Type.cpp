/*
 * Turns the addresses reported while a prototype object is being constructed into a table of typed
 * offsets, then uses that table to locate sub-objects in other objects. The constructor makes its
 * record current, sv_AddMember queues addresses, and v_Complete moves the queue into the record
 * and ends registration. The queue and the current record are shared by all records, so one must
 * be completed before the next is constructed.
 */
#include "Type.h"

#include <string.h>

#include <new>

namespace {
// Registration state; only the thread that loads or unloads the module touches it.
CT_Type* g_UnderConstruction = nullptr;
CT_Type::st_Member g_Pending[CT_Type::kn_MaxPending];
uint32_t g_PendingCount = 0;
CT_Type* g_TornDown = nullptr;

// Null stands for both an empty table and a failed allocation; the callers then store a count of
// 0, so pointer and count agree.
CT_Type::st_Member* pso_CopyTable(const CT_Type::st_Member* pcso, uint32_t n) {
  if (!pcso || n == 0) return nullptr;
  auto* pso = new (std::nothrow) CT_Type::st_Member[n];
  if (pso) memcpy(pso, pcso, n * sizeof *pso);
  return pso;
}
}  // namespace

CT_Type::CT_Type(const char* qccz, const void* pcv, uint32_t n_Size)
    : qccz_Name(qccz), pcv_Object(pcv), n_ObjectSize(n_Size), pso_Members(nullptr), n_Members(0) {
  g_UnderConstruction = this;
}

// A copy owns a table of its own, so that each record frees only what it holds.
CT_Type::CT_Type(const CT_Type& co)
    : qccz_Name(co.qccz_Name),
      pcv_Object(co.pcv_Object),
      n_ObjectSize(co.n_ObjectSize),
      pso_Members(pso_CopyTable(co.pso_Members, co.n_Members)),
      n_Members(pso_Members ? co.n_Members : 0) {}

CT_Type::~CT_Type() {
  qccz_Name = nullptr;
  pcv_Object = nullptr;
  delete[] pso_Members;
  pso_Members = nullptr;
  n_Members = 0;
}

CT_Type& CT_Type::operator=(const CT_Type& co) {
  if (this == &co) return *this;
  st_Member* pso = pso_CopyTable(co.pso_Members, co.n_Members);
  delete[] pso_Members;
  qccz_Name = co.qccz_Name;
  pcv_Object = co.pcv_Object;
  n_ObjectSize = co.n_ObjectSize;
  pso_Members = pso;
  n_Members = pso ? co.n_Members : 0;
  return *this;
}

const char* CT_Type::qccz_GetName() const { return qccz_Name; }

const void* CT_Type::pcv_GetObject() const { return pcv_Object; }

uint32_t CT_Type::n_GetTypes() const { return n_Members; }

const void* CT_Type::pcv_Find(const void* pcv, const CT_Type* pcco) const {
  if (n_Members == 0) return nullptr;
  uint32_t n_Matches = 0;
  uintptr_t n_Offset = 0;
  for (uint32_t n = 0; n < n_Members; ++n) {
    if (pso_Members[n].pcco_Type == pcco) {
      ++n_Matches;
      n_Offset = pso_Members[n].n_Offset;
    }
  }
  // The type must occur exactly once, since two sub-objects of one type would be ambiguous. With a
  // prototype at 0x1000 and a member reported at 0x1010 the offset is 0x10, and an object at
  // 0x5000 yields 0x5010.
  return n_Matches == 1 ? static_cast<const char*>(pcv) + n_Offset : nullptr;
}

void CT_Type::v_Complete() {
  delete[] pso_Members;
  pso_Members = g_PendingCount ? new (std::nothrow) st_Member[g_PendingCount] : nullptr;
  n_Members = pso_Members ? g_PendingCount : 0;
  for (uint32_t n = 0; n < n_Members; ++n) {
    pso_Members[n] = g_Pending[n];
    pso_Members[n].n_Offset -= reinterpret_cast<uintptr_t>(pcv_Object);
  }
  // Cleared even when the allocation failed, or these entries would end up in the next record.
  g_PendingCount = 0;
  g_UnderConstruction = nullptr;
}

int CT_Type::sb_InPrototype(const void* pcv) {
  if (!g_UnderConstruction) return 0;
  const uintptr_t n = reinterpret_cast<uintptr_t>(pcv);
  const uintptr_t n_Start = reinterpret_cast<uintptr_t>(g_UnderConstruction->pcv_Object);
  return n >= n_Start && n < n_Start + g_UnderConstruction->n_ObjectSize;
}

// Reports beyond kn_MaxPending are dropped, which keeps the write inside g_Pending.
void CT_Type::sv_AddMember(const void* pcv, const CT_Type* pcco) {
  if (g_PendingCount < kn_MaxPending) g_Pending[g_PendingCount++] = {pcco, reinterpret_cast<uintptr_t>(pcv)};
}

void CT_Type::sv_SetTeardown(const CT_Type* pcco) { g_TornDown = const_cast<CT_Type*>(pcco); }

// The address is ignored: a call just lowers the count, which hides the last remaining entry from
// pcv_Find. The block itself stays until the destructor frees it.
void CT_Type::sv_Teardown(const void*) {
  if (!g_TornDown) return;
  if (g_TornDown->n_Members > 0) --g_TornDown->n_Members;
  if (g_TornDown->n_Members == 0) g_TornDown = nullptr;
}
