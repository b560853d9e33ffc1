#pragma once

#include <stdint.h>

#include "Export.h"

// A class's run-time type record. Its address stands for the class; its member table tells
// which typed sub-objects an object of the class holds and at what offsets. The table is
// learnt at start-up from a prototype object built right after the record: each
// registering constructor level reports its sub-object while the record is under
// construction, and the most derived level completes the record. Registration and
// teardown run only on the thread that loads or unloads the module; afterwards records are
// only read.
class FOUNDATION_EXPORT CT_Type {
 public:
  struct st_Member {
    const CT_Type* pcco_Type;
    uintptr_t n_Offset;  // an address while pending, an offset once completed
  };
  static constexpr uint32_t kn_MaxPending = 32;

  FOUNDATION_LOCAL CT_Type(const char* qccz_Name, const void* pcv_Object, uint32_t n_ObjectSize);
  CT_Type(const CT_Type& co_Other);
  virtual ~CT_Type();
  CT_Type& operator=(const CT_Type& co_Other);

  const char* qccz_GetName() const;
  const void* pcv_GetObject() const;
  uint32_t n_GetTypes() const;

  FOUNDATION_LOCAL const void* pcv_Find(const void* pcv_Object, const CT_Type* pcco_Type) const;
  FOUNDATION_LOCAL void v_Complete();

  FOUNDATION_LOCAL static int sb_InPrototype(const void* pcv_Address);
  FOUNDATION_LOCAL static void sv_AddMember(const void* pcv_Address, const CT_Type* pcco_Type);
  FOUNDATION_LOCAL static void sv_SetTeardown(const CT_Type* pcco_Type);
  FOUNDATION_LOCAL static void sv_Teardown(const void* pcv_Address);

 private:
  const char* qccz_Name;
  const void* pcv_Object;
  uint32_t n_ObjectSize;
  st_Member* pso_Members;
  uint32_t n_Members;
};
