#include "ErrorManager.h"

#include <string.h>

#include <new>

#include "Probe.h"

namespace {
// Null before sv_Init, after sv_Exit, and when the allocation failed; sv_ReportFailure tests for
// that.
CT_ErrorManager* g_Manager = nullptr;
constexpr WCHAR ku_CR = 13, ku_LF = 10, ku_Space = 32;

uint32_t n_Length(const WCHAR* qcu) {
  uint32_t n = 0;
  while (qcu[n]) ++n;
  return n;
}

// "(%d): %s" with the code as a signed number, cut to the record's room.
void v_WriteRecordText(WCHAR* qu_Text, uint32_t n_Code, const WCHAR* qcu_Message) {
  char ac_Code[16];
  int32_t n_Signed = int32_t(n_Code);
  // Widening before the negation lets the lowest 32-bit value, whose magnitude is 2147483648, be
  // negated without overflow.
  uint64_t n8_Magnitude = n_Signed < 0 ? uint64_t(-int64_t(n_Signed)) : uint64_t(n_Signed);
  int n_Digits = 0;
  // Digits come out lowest first and are written back in reverse below. The loop body runs at
  // least once, so code 0 still yields a digit.
  do {
    ac_Code[n_Digits++] = char('0' + n8_Magnitude % 10);
    n8_Magnitude /= 10;
  } while (n8_Magnitude);
  const uint32_t n_Limit = st_error::kn_TextSize - 1;
  uint32_t n = 0;
  // Units beyond the limit are dropped, which leaves the last slot for the terminator.
  auto v_Put = [&](WCHAR u) {
    if (n < n_Limit) qu_Text[n++] = u;
  };
  v_Put(u'(');
  if (n_Signed < 0) v_Put(u'-');
  while (n_Digits) v_Put(WCHAR(ac_Code[--n_Digits]));
  v_Put(u')');
  v_Put(u':');
  v_Put(u' ');
  // A null message leaves just the code, as in "(5): ".
  for (const WCHAR* p = qcu_Message; p && *p; ++p) v_Put(*p);
  qu_Text[n] = 0;
}

void v_ClearError(st_error* pso) {
  pso->n_Thread = 0;
  pso->n_Code = 0;
  pso->au_Text[0] = 0;
  pso->n_Locations = 0;
  pso->pso_FirstLocation = nullptr;
  pso->pso_LastLocation = nullptr;
  pso->pso_Next = nullptr;
}
}  // namespace

st_location& st_location::operator=(const st_location& so) {
  qccz_File = so.qccz_File;
  n_Line = so.n_Line;
  pso_Next = so.pso_Next;
  return *this;
}

st_error& st_error::operator=(const st_error& so) {
  n_Thread = so.n_Thread;
  n_Code = so.n_Code;
  memcpy(au_Text, so.au_Text, sizeof au_Text);
  n_Locations = so.n_Locations;
  // The copy points at the same location chain, so it is usable only as long as the manager that
  // owns those locations.
  pso_FirstLocation = so.pso_FirstLocation;
  pso_LastLocation = so.pso_LastLocation;
  pso_Next = so.pso_Next;
  return *this;
}

st_mapItem& st_mapItem::operator=(const st_mapItem& so) {
  n_First = so.n_First;
  n_Second = so.n_Second;
  return *this;
}

CT_ErrorManager::CT_ErrorManager(uint32_t n_Errors, uint32_t n_Locations) : co_Owned(sizeof(void*)) {
  v_Init(n_Errors, n_Locations);
}

CT_ErrorManager::~CT_ErrorManager() { v_Exit(); }

// Each manager keeps its own pools and lock; assignment carries the options over.
CT_ErrorManager& CT_ErrorManager::operator=(const CT_ErrorManager& co) {
  b_InterruptOnError = co.b_InterruptOnError;
  b_DebugMessageOnError = co.b_DebugMessageOnError;
  return *this;
}

void CT_ErrorManager::v_Init(uint32_t n_Errors, uint32_t n_Locations) {
  InitializeCriticalSection(&so_Lock);
  pso_Errors = new (std::nothrow) st_error[n_Errors];
  // A failed allocation counts as an empty pool: the loops below skip it and later requests find
  // no free record.
  n_ErrorRecords = pso_Errors ? n_Errors : 0;
  pso_Locations = new (std::nothrow) st_location[n_Locations];
  n_LocationRecords = pso_Locations ? n_Locations : 0;
  pso_FreeErrors = nullptr;
  // Pushing from the last record to the first leaves record 0 at the head, so records are handed
  // out in array order.
  for (uint32_t n = n_ErrorRecords; n-- > 0;) {
    v_ClearError(&pso_Errors[n]);
    pso_Errors[n].pso_Next = pso_FreeErrors;
    pso_FreeErrors = &pso_Errors[n];
  }
  pso_FreeLocations = nullptr;
  for (uint32_t n = n_LocationRecords; n-- > 0;) {
    pso_Locations[n] = st_location{nullptr, 0, pso_FreeLocations};
    pso_FreeLocations = &pso_Locations[n];
  }
  pso_ActiveErrors = nullptr;
  b_InterruptOnError = FALSE;
  b_DebugMessageOnError = TRUE;
}

void CT_ErrorManager::v_Exit() {
  delete[] pso_Errors;
  pso_Errors = nullptr;
  delete[] pso_Locations;
  pso_Locations = nullptr;
  pso_FreeErrors = nullptr;
  pso_ActiveErrors = nullptr;
  pso_FreeLocations = nullptr;
  // Owned entries are heap blocks, freed newest first.
  for (uint32_t n = co_Owned.n_GetCount(); n > 0; --n) {
    void* pv = nullptr;
    // Positions run from the count down to 1, not from 0.
    co_Owned.v_GetAt(&pv, n);
    HeapFree(GetProcessHeap(), 0, pv);
  }
  DeleteCriticalSection(&so_Lock);
  co_Owned.v_SetMaxItems(0);
}

CT_ErrorManager* CT_ErrorManager::spco_Get() { return g_Manager; }

void CT_ErrorManager::sv_Init() { g_Manager = new (std::nothrow) CT_ErrorManager(20, 100); }

void CT_ErrorManager::sv_Exit() {
  delete g_Manager;
  g_Manager = nullptr;
}

void CT_ErrorManager::v_EnterCS() const { EnterCriticalSection(&so_Lock); }

void CT_ErrorManager::v_LeaveCS() const { LeaveCriticalSection(&so_Lock); }

uint32_t CT_ErrorManager::n_GetThread() const { return GetCurrentThreadId(); }

int CT_ErrorManager::b_IsSetError() const {
  // Answers without taking the lock while no thread has failed.
  if (!pso_ActiveErrors) return FALSE;
  return pso_FindError(pso_ActiveErrors) != nullptr;
}

void CT_ErrorManager::v_SetInterruptOnError(int b) { b_InterruptOnError = b; }
int CT_ErrorManager::b_GetInterruptOnError() const { return b_InterruptOnError; }
void CT_ErrorManager::v_SetDebugMessageOnError(int b) { b_DebugMessageOnError = b; }
int CT_ErrorManager::b_GetDebugMessageOnError() const { return b_DebugMessageOnError; }

// The head is read before the lock is taken, which is enough: only the calling thread adds its own
// record, so that record is already reachable from any head it reads. The result stays valid after
// unlocking because active records are not unlinked before exit.
st_error* CT_ErrorManager::pso_FindError(st_error* pso_Head) const {
  const uint32_t n_Thread = n_GetThread();
  st_error* pso_Found = nullptr;
  v_EnterCS();
  for (st_error* pso = pso_Head; pso; pso = pso->pso_Next) {
    if (pso->n_Thread == n_Thread) {
      pso_Found = pso;
      break;
    }
  }
  v_LeaveCS();
  return pso_Found;
}

st_error* CT_ErrorManager::pso_NewError(uint32_t n_Code) {
  // Keeps the first failure: a thread that already has a record gets null, as it does when the
  // pool is empty.
  if (pso_FindError(pso_ActiveErrors)) return nullptr;
  v_EnterCS();
  st_error* pso = pso_FreeErrors;
  if (pso) {
    pso_FreeErrors = pso->pso_Next;
    // Owner and code are set before the record is visible to other threads' walks.
    pso->n_Thread = n_GetThread();
    pso->n_Code = n_Code;
    pso->pso_Next = pso_ActiveErrors.load(std::memory_order_relaxed);
    // The release store makes the fields written above visible to a thread that reads this head
    // without the lock.
    pso_ActiveErrors.store(pso, std::memory_order_release);
  }
  v_LeaveCS();
  return pso;
}

void CT_ErrorManager::v_SetSystemError() {
  const DWORD n_Code = GetLastError();
  const DWORD n_Flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD n_Language = 0x0400;
  void* pv_Message = nullptr;
  WCHAR* qu_Converted = nullptr;
  const WCHAR* qcu_Message = nullptr;
  if (sn_GetPlatformFamily() >= 7) {
    if (FormatMessageW(n_Flags, nullptr, n_Code, n_Language, reinterpret_cast<LPWSTR>(&pv_Message), 0, nullptr))
      qcu_Message = static_cast<const WCHAR*>(pv_Message);
  } else if (DWORD n_Bytes = FormatMessageA(n_Flags, nullptr, n_Code, n_Language, reinterpret_cast<LPSTR>(&pv_Message),
                                            0, nullptr)) {
    qu_Converted = new (std::nothrow) WCHAR[n_Bytes + 1];
    if (qu_Converted) {
      int n_Units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, static_cast<const char*>(pv_Message), int(n_Bytes),
                                        qu_Converted, int(n_Bytes));
      qu_Converted[n_Units > 0 ? n_Units : 0] = 0;
      qcu_Message = qu_Converted;
    }
  }
  if (st_error* pso = pso_NewError(n_Code)) {
    v_WriteRecordText(pso->au_Text, n_Code, qcu_Message);
    v_TidyText(pso->au_Text);
  }
  delete[] qu_Converted;
  if (pv_Message) LocalFree(pv_Message);
  SetLastError(0);
}

void CT_ErrorManager::v_AddLocation(const char* qccz_File, int32_t n_Line) {
  st_error* pso_Error = pso_FindError(pso_ActiveErrors);
  if (!pso_Error) return;
  v_EnterCS();
  // The lock covers just the shared free list; the chain belongs to the calling thread's record
  // and is extended outside it.
  st_location* pso = pso_FreeLocations;
  if (pso) pso_FreeLocations = pso->pso_Next;
  v_LeaveCS();
  // When the pool is used up the site is dropped and not counted.
  if (!pso) return;
  // Only the pointer is kept, so the file name must outlive the record, as a string literal does.
  pso->qccz_File = qccz_File;
  pso->n_Line = n_Line;
  pso->pso_Next = nullptr;
  if (pso_Error->pso_LastLocation)
    pso_Error->pso_LastLocation->pso_Next = pso;
  else
    pso_Error->pso_FirstLocation = pso;
  pso_Error->pso_LastLocation = pso;
  ++pso_Error->n_Locations;
}

void CT_ErrorManager::v_TidyText(WCHAR* qu_Text) {
  if (!qu_Text) return;
  uint32_t n = n_Length(qu_Text);
  while (n > 1 && (qu_Text[n - 1] == ku_CR || qu_Text[n - 1] == ku_LF)) qu_Text[--n] = 0;
  // Turns each inner line break into one space: in "a", CR, LF, "b" the CR becomes a space, then
  // the LF after it is removed, giving "a b".
  for (uint32_t i = 0; qu_Text[i];) {
    if (qu_Text[i] != ku_CR && qu_Text[i] != ku_LF) {
      ++i;
    } else if (i > 0 && qu_Text[i - 1] == ku_Space) {
      // The moved length includes the terminator, and i stays put so the unit that slid into place
      // is examined too.
      memmove(&qu_Text[i], &qu_Text[i + 1], (n_Length(&qu_Text[i + 1]) + 1) * sizeof(WCHAR));
    } else {
      qu_Text[i++] = ku_Space;
    }
  }
}

void CT_ErrorManager::v_ReportFailure(const char* qccz_File, int32_t n_Line) {
  // One attempt: with every record taken by other threads the report keeps no record
  // rather than waiting for one that is never released.
  if (!b_IsSetError()) v_SetSystemError();
  // Runs for repeated failures as well, so later sites join the first failure's chain.
  v_AddLocation(qccz_File, n_Line);
}

void sv_ReportFailure(const char* qccz_File, int32_t n_Line) {
  if (CT_ErrorManager* pco = CT_ErrorManager::spco_Get()) pco->v_ReportFailure(qccz_File, n_Line);
}
