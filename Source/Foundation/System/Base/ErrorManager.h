#pragma once

#include <stdint.h>

#include <atomic>

#include "Export.h"
#include "Platform.h"
#include "VoidArray.h"

struct st_location {
  const char* qccz_File;
  int32_t n_Line;
  st_location* pso_Next;
  FOUNDATION_EXPORT st_location& operator=(const st_location& so_Other);
};

struct st_error {
  static constexpr uint32_t kn_TextSize = 1024;
  uint32_t n_Thread;
  uint32_t n_Code;
  WCHAR au_Text[kn_TextSize];
  uint32_t n_Locations;
  st_location* pso_FirstLocation;
  st_location* pso_LastLocation;
  st_error* pso_Next;
  FOUNDATION_EXPORT st_error& operator=(const st_error& so_Other);
};

struct st_mapItem {
  uint32_t n_First;
  uint32_t n_Second;
  FOUNDATION_EXPORT st_mapItem& operator=(const st_mapItem& so_Other);
};

// The process-wide record of platform failures: one error record per failing thread, with
// the code and message of its first failure and the chain of sites that reported on it.
// Records and locations come from pools allocated once; a record stays active until exit.
// One critical section guards the list heads and links; a thread writes its own record
// outside the lock, and no other thread writes it.
class CT_ErrorManager {
 public:
  FOUNDATION_EXPORT static CT_ErrorManager* spco_Get();
  FOUNDATION_EXPORT int b_IsSetError() const;
  FOUNDATION_EXPORT void v_SetInterruptOnError(int b_Interrupt);
  FOUNDATION_EXPORT int b_GetInterruptOnError() const;
  FOUNDATION_EXPORT void v_SetDebugMessageOnError(int b_Message);
  FOUNDATION_EXPORT int b_GetDebugMessageOnError() const;
  FOUNDATION_EXPORT CT_ErrorManager& operator=(const CT_ErrorManager& co_Other);

  CT_ErrorManager(uint32_t n_ErrorRecords, uint32_t n_LocationRecords);
  ~CT_ErrorManager();
  CT_ErrorManager(const CT_ErrorManager&) = delete;

  // The failure report on this manager; sv_ReportFailure runs it on the process-wide one.
  void v_ReportFailure(const char* qccz_File, int32_t n_Line);
  void v_SetSystemError();
  void v_AddLocation(const char* qccz_File, int32_t n_Line);
  st_error* pso_NewError(uint32_t n_Code);
  st_error* pso_FindError(st_error* pso_Head) const;
  static void v_TidyText(WCHAR* qu_Text);

  // The calling thread's active record, or null; for reading it back in tests and tools.
  const st_error* pcso_GetError() const { return pso_FindError(pso_ActiveErrors); }

  static void sv_Init();
  static void sv_Exit();

 private:
  FOUNDATION_EXPORT void v_EnterCS() const;
  FOUNDATION_EXPORT void v_LeaveCS() const;
  FOUNDATION_EXPORT uint32_t n_GetThread() const;
  void v_Init(uint32_t n_ErrorRecords, uint32_t n_LocationRecords);
  void v_Exit();

  CT_VoidArray co_Owned;
  uint32_t n_ErrorRecords;
  st_error* pso_Errors;
  st_error* pso_FreeErrors;
  std::atomic<st_error*> pso_ActiveErrors;  // read before the lock by b_IsSetError
  uint32_t n_LocationRecords;
  st_location* pso_Locations;
  st_location* pso_FreeLocations;
  mutable CRITICAL_SECTION so_Lock;
  int b_InterruptOnError;
  int b_DebugMessageOnError;
};

// The failure report every failing site runs right after a platform call failed: the
// calling thread's record is made from its last error once, then the site is appended.
// Does nothing when there is no manager.
void sv_ReportFailure(const char* qccz_File, int32_t n_Line);
