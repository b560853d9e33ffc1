#include "Time.h"

#include <string.h>

#include "CString.h"
#include "Date.h"
#include "ErrorManager.h"
#include "Language.h"
#include "Probe.h"
#include "RecentAnswers.h"
#include "UString.h"

namespace {
// The failure sites of this unit, as the error records name them.
const char kqccz_File[] = "s:\\32\\Source\\Foundation\\System\\Time\\Time";
constexpr int32_t kn_NarrowDateLine = 350;
constexpr int32_t kn_WideDateLine = 365;
constexpr int32_t kn_NarrowTimeLine = 437;
constexpr int32_t kn_WideTimeLine = 452;

constexpr int kn_BufferSize = CT_Time::kn_RenderRoom;
constexpr int64_t kn8_SecondsPerDay = 86400;

// Whether daylight saving is in effect at this moment, as the standard library sees it, and
// Z, read with it from the same zone.
int n_CurrentDst(int32_t* pn_Zone) {
  const int64_t n_Now = PlatformCurrentTime();
  struct tm so_Now = {};
  LONG n_Zone = 0;
  const bool b_Known = PlatformLocalTimeAndOffset(&n_Now, &so_Now, &n_Zone) != nullptr;
  *pn_Zone = int32_t(n_Zone);
  return b_Known ? so_Now.tm_isdst : 0;
}

// The module's time values are 32-bit: anything mktime gives outside 0 .. 2^31 - 1 is
// beyond the range the value can carry, and counts as mktime's failure.
uint32_t n_MakeTime(struct tm* pso_Tm) {
  const int64_t n_Time = PlatformMakeTime(pso_Tm);
  if (n_Time < 0 || n_Time > INT32_MAX) return UINT32_MAX;
  return uint32_t(n_Time);
}

struct tm so_TmOf(const SYSTEMTIME* pcso_Time) {
  struct tm so_Tm = {};
  so_Tm.tm_year = int(pcso_Time->wYear) - 1900;
  so_Tm.tm_mon = int(pcso_Time->wMonth) - 1;
  so_Tm.tm_mday = pcso_Time->wDay;
  so_Tm.tm_hour = pcso_Time->wHour;
  so_Tm.tm_min = pcso_Time->wMinute;
  so_Tm.tm_sec = pcso_Time->wSecond;
  return so_Tm;
}

// Algorithms of the value: a broken-down wall clock to the value, with Z given.
uint64_t n8_ValueOf(const struct tm* pcso_Tm, int32_t n_Zone) {
  // Widened first: a record out of any calendar's range must not overflow on the way.
  const CT_Date co_Date(int32_t(int64_t(pcso_Tm->tm_year) + 1900), int32_t(int64_t(pcso_Tm->tm_mon) + 1),
                        int32_t(int64_t(pcso_Tm->tm_mday) - 1));
  const int64_t n8_Days = int32_t(co_Date.n_GetDayNumber());
  const int64_t n8_Value = n8_Days * kn8_SecondsPerDay +
                           (int64_t(pcso_Tm->tm_hour) * 3600 + int64_t(pcso_Tm->tm_min) * 60) +
                           int64_t(pcso_Tm->tm_sec) + int64_t(n_Zone);
  return uint64_t(n8_Value);
}

// The platform's two calls of one kind, date or time, at one moment, and the sites their
// failures are reported at. Each gives the count the platform gives, terminator included.
struct st_Calls {
  bool b_Date;
  const SYSTEMTIME* pcso_Time;
  uint32_t n_Flags;

  int n_Wide(uint32_t n_Locale, const WCHAR* qcuz_Picture, WCHAR* qu_Out) const {
    return b_Date ? GetDateFormatW(n_Locale, n_Flags, pcso_Time, qcuz_Picture, qu_Out, kn_BufferSize)
                  : GetTimeFormatW(n_Locale, n_Flags, pcso_Time, qcuz_Picture, qu_Out, kn_BufferSize);
  }
  int n_Narrow(uint32_t n_Locale, const char* qccz_Picture, char* qc_Out) const {
    return b_Date ? GetDateFormatA(n_Locale, n_Flags, pcso_Time, qccz_Picture, qc_Out, kn_BufferSize)
                  : GetTimeFormatA(n_Locale, n_Flags, pcso_Time, qccz_Picture, qc_Out, kn_BufferSize);
  }
  int32_t n_WideLine() const { return b_Date ? kn_WideDateLine : kn_WideTimeLine; }
  int32_t n_NarrowLine() const { return b_Date ? kn_NarrowDateLine : kn_NarrowTimeLine; }
};

// The one choice of route for every rendering: the wide call where the platform family has
// it and the result is not narrow text; else the narrow call in the locale's ANSI code page.
bool b_WideRoute(bool b_NarrowResult) { return sn_GetPlatformFamily() > 6 && !b_NarrowResult; }

// The narrow route. A failing call is reported at its line and leaves the result untouched.
void v_RenderNarrow(CT_String* pco_Result, const CT_String* pcco_Picture, uint32_t n_Locale, const st_Calls& so_Calls) {
  const uint32_t n_CodePage = CT_Language::sn_GetAnsiCodePage(n_Locale);
  // A narrow picture goes as it stands: its copy would share its bytes. Any other is
  // converted with the locale's page.
  const auto* pcco_Narrow =
      pcco_Picture ? static_cast<const CT_CString*>(pcco_Picture->vpv_Cast(CT_CString::spcco_GetType())) : nullptr;
  CT_CString co_Picture(n_CodePage);
  if (!pcco_Narrow) co_Picture.vv_Set(pcco_Picture);
  char ac_Buffer[kn_BufferSize];
  if (so_Calls.n_Narrow(n_Locale, pcco_Narrow ? pcco_Narrow->qccz_Get() : co_Picture.qccz_Get(), ac_Buffer) != 0) {
    pco_Result->v_Set(ac_Buffer, CT_String::kn_All, n_CodePage);
  } else {
    sv_ReportFailure(kqccz_File, so_Calls.n_NarrowLine());
  }
}

// The wide call into au_Out: the count of units, or -1 where it failed (reported at its line).
int n_RenderWide(WCHAR (&au_Out)[kn_BufferSize], const WCHAR* qcuz_Picture, uint32_t n_Locale,
                 const st_Calls& so_Calls) {
  const int n_Result = so_Calls.n_Wide(n_Locale, qcuz_Picture, au_Out);
  if (n_Result > 0) return n_Result - 1;
  sv_ReportFailure(kqccz_File, so_Calls.n_WideLine());
  return -1;
}

void v_Render(CT_String* pco_Result, const CT_String* pcco_Picture, uint32_t n_Locale, const st_Calls& so_Calls) {
  if (!pco_Result) return;
  if (n_Locale == 0) n_Locale = GetThreadLocale();
  if (!b_WideRoute(pco_Result->vpv_Cast(CT_CString::spcco_GetType()) != nullptr)) {
    v_RenderNarrow(pco_Result, pcco_Picture, n_Locale, so_Calls);
    return;
  }
  CT_UString co_Picture;
  co_Picture.vv_Set(pcco_Picture);
  WCHAR au_Buffer[kn_BufferSize];
  if (n_RenderWide(au_Buffer, co_Picture.qcuz_Get(), n_Locale, so_Calls) >= 0)
    pco_Result->vv_Set(au_Buffer, CT_String::kn_All);
}

// v_Render for a wide result held in au_Out: the wide call writes there itself; the narrow
// route's at most kn_BufferSize - 1 bytes widen to no more units than that.
uint32_t n_RenderInto(WCHAR (&au_Out)[kn_BufferSize], const WCHAR* qcuz_Picture, uint32_t n_Locale,
                      const st_Calls& so_Calls) {
  static const WCHAR sau_Empty[1] = {0};
  if (!qcuz_Picture) qcuz_Picture = sau_Empty;
  if (n_Locale == 0) n_Locale = GetThreadLocale();
  if (b_WideRoute(false)) {
    const int n_Units = n_RenderWide(au_Out, qcuz_Picture, n_Locale, so_Calls);
    return n_Units > 0 ? uint32_t(n_Units) : 0;
  }
  const CT_UString co_Picture(qcuz_Picture, CT_String::kn_All);
  CT_UString co_Result;
  v_RenderNarrow(&co_Result, &co_Picture, n_Locale, so_Calls);
  uint32_t n_Units = co_Result.vn_GetLength();
  if (n_Units >= uint32_t(kn_BufferSize)) n_Units = kn_BufferSize - 1;
  memcpy(au_Out, co_Result.qcuz_Get(), n_Units * sizeof(WCHAR));
  return n_Units;
}

// The current moment as CT_Time(ke_Current) and sv_ConvertToSystemTime give it, from one
// look at the zone rather than one for the value and one for its conversion back. False
// where the current moment has no value, which v_CurrentSystemTime leaves to those two.
bool b_CurrentSystemTime(SYSTEMTIME* pso_Time) {
  const int64_t n_Now = PlatformCurrentTime();
  if (n_Now < 0 || n_Now > int64_t(INT32_MAX)) return false;
  struct tm so_Tm = {};
  LONG n_Zone = 0;
  if (!PlatformLocalTimeAndOffset(&n_Now, &so_Tm, &n_Zone)) return false;
  pso_Time->wYear = WORD(so_Tm.tm_year + 1900);
  pso_Time->wMonth = WORD(so_Tm.tm_mon + 1);
  pso_Time->wDayOfWeek = WORD(so_Tm.tm_wday);
  pso_Time->wDay = WORD(so_Tm.tm_mday);
  pso_Time->wHour = WORD(so_Tm.tm_hour);
  pso_Time->wMinute = WORD(so_Tm.tm_min);
  pso_Time->wSecond = WORD(so_Tm.tm_sec);
  pso_Time->wMilliseconds = 0;
  return true;
}

// Filled in place: a record handed back by value is copied in wider pieces than it was
// written in, a stall that made each sample measurably slower.
void v_CurrentSystemTime(SYSTEMTIME* pso_Time) {
  if (!b_CurrentSystemTime(pso_Time)) CT_Time::sv_ConvertToSystemTime(pso_Time, CT_Time(CT_Time::ke_Current).n8_Get());
}

}  // namespace

CT_Time::CT_Time() {
  // sn_ConvertSystemTime and sn8_ConvertSystemTime of 1997-01-01, from one look at the zone.
  SYSTEMTIME so_Start = {};
  so_Start.wYear = 1997;
  so_Start.wMonth = 1;
  so_Start.wDay = 1;
  const struct tm so_Start_Tm = so_TmOf(&so_Start);
  struct tm so_Tm = so_Start_Tm;
  int32_t n_Zone;
  so_Tm.tm_isdst = n_CurrentDst(&n_Zone);
  n_Time = n_MakeTime(&so_Tm);
  n8_Value = n8_ValueOf(&so_Start_Tm, n_Zone);
}

CT_Time::CT_Time(en_Current) { v_SetCurrent(); }

CT_Time::~CT_Time() {}

CT_Time& CT_Time::operator=(const CT_Time& co_Other) {
  n_Time = co_Other.n_Time;
  n8_Value = co_Other.n8_Value;
  return *this;
}

uint32_t CT_Time::n_Get() const { return n_Time; }

uint64_t CT_Time::n8_Get() const { return n8_Value; }

void CT_Time::v_SetCurrent() {
  n_Time = uint32_t(PlatformCurrentTime());
  n8_Value = sn8_Convert(n_Time);
}

int32_t CT_Time::sn_GetZoneOffset() {
  // Re-read on every call, as mktime does, so that Z and the conversions agree.
  return int32_t(PlatformZoneOffset());
}

uint64_t CT_Time::sn8_Convert(uint32_t n_Time) {
  // The standard library's 32-bit time value is signed: times from 2^31 on are rejected.
  if (n_Time > uint32_t(INT32_MAX)) return 0;
  const int64_t n_Value = int64_t(n_Time);
  struct tm so_Tm = {};
  LONG n_Zone = 0;
  if (!PlatformLocalTimeAndOffset(&n_Value, &so_Tm, &n_Zone)) return 0;
  return n8_ValueOf(&so_Tm, int32_t(n_Zone));
}

uint32_t CT_Time::sn_Convert(uint64_t n8_Value) {
  struct tm so_Tm = *spso_ConvertTm(n8_Value);
  return n_MakeTime(&so_Tm);
}

uint64_t CT_Time::sn8_ConvertTm(const struct tm* pcso_Tm) {
  if (!pcso_Tm) return 0;
  return n8_ValueOf(pcso_Tm, sn_GetZoneOffset());
}

struct tm* CT_Time::spso_ConvertTm(uint64_t n8_Value) {
  static thread_local struct tm so_Record;
  // The thread's last record by what it is made of, the value, Z and the daylight flag: a
  // thread renders the current moment again and again, and the calendar arithmetic below
  // costs more than the look. The copy is kept apart, since a caller may change the record,
  // and left aside under the answers' bypass (RecentAnswers.h).
  static thread_local struct {
    uint64_t n8_Value;
    int32_t n_Zone;
    int n_Dst;
    bool b_Kept;
    struct tm so_Tm;
  } so_Last;
  int32_t n_Zone;
  const int n_Dst = n_CurrentDst(&n_Zone);
  const bool b_Remember = !internal::RecentAnswersBypassed();
  if (b_Remember && so_Last.b_Kept && so_Last.n8_Value == n8_Value && so_Last.n_Zone == n_Zone &&
      so_Last.n_Dst == n_Dst) {
    so_Record = so_Last.so_Tm;
    return &so_Record;
  }
  const uint64_t v = n8_Value - uint64_t(int64_t(n_Zone));
  so_Record = {};
  so_Record.tm_isdst = n_Dst;
  const uint64_t n8_Days = v / uint64_t(kn8_SecondsPerDay);
  const CT_Date co_Date(uint32_t(n8_Days + 1));
  so_Record.tm_year = co_Date.n_GetYear();
  so_Record.tm_mon = co_Date.n_GetMonth() - 1;
  so_Record.tm_mday = co_Date.n_GetDay();
  const uint64_t r = v - n8_Days * uint64_t(kn8_SecondsPerDay);
  so_Record.tm_hour = int(r / 3600);
  so_Record.tm_min = int((r % 3600) / 60);
  so_Record.tm_sec = int(r - 60 * (60 * uint64_t(so_Record.tm_hour) + uint64_t(so_Record.tm_min)));
  so_Record.tm_wday = -1;
  sv_CompleteTm(&so_Record);
  so_Record.tm_year -= 1900;
  if (b_Remember) so_Last = {n8_Value, n_Zone, n_Dst, true, so_Record};
  return &so_Record;
}

uint64_t CT_Time::sn8_ConvertSystemTime(const SYSTEMTIME* pcso_Time) {
  const struct tm so_Tm = so_TmOf(pcso_Time);
  return sn8_ConvertTm(&so_Tm);
}

uint32_t CT_Time::sn_ConvertSystemTime(const SYSTEMTIME* pcso_Time) {
  struct tm so_Tm = so_TmOf(pcso_Time);
  int32_t n_Zone;
  so_Tm.tm_isdst = n_CurrentDst(&n_Zone);
  return n_MakeTime(&so_Tm);
}

void CT_Time::sv_ConvertToSystemTime(SYSTEMTIME* pso_Time, uint64_t n8_Value) {
  const struct tm* pcso_Tm = spso_ConvertTm(n8_Value);
  pso_Time->wYear = WORD(pcso_Tm->tm_year + 1900);
  pso_Time->wMonth = WORD(pcso_Tm->tm_mon + 1);
  pso_Time->wDayOfWeek = WORD(pcso_Tm->tm_wday);
  pso_Time->wDay = WORD(pcso_Tm->tm_mday);
  pso_Time->wHour = WORD(pcso_Tm->tm_hour);
  pso_Time->wMinute = WORD(pcso_Tm->tm_min);
  pso_Time->wSecond = WORD(pcso_Tm->tm_sec);
  pso_Time->wMilliseconds = 0;
}

void CT_Time::v_FormatDate(CT_String* pco_Result, const CT_String* pcco_Picture, uint32_t n_Locale,
                           uint32_t n_Flags) const {
  SYSTEMTIME so_Time;
  sv_ConvertToSystemTime(&so_Time, n8_Value);
  v_Render(pco_Result, pcco_Picture, n_Locale, st_Calls{true, &so_Time, n_Flags});
}

void CT_Time::v_FormatTime(CT_String* pco_Result, const CT_String* pcco_Picture, uint32_t n_Locale) const {
  SYSTEMTIME so_Time;
  sv_ConvertToSystemTime(&so_Time, n8_Value);
  v_Render(pco_Result, pcco_Picture, n_Locale, st_Calls{false, &so_Time, 0});
}

uint32_t CT_Time::sn_FormatCurrentDate(WCHAR (&au_Out)[kn_RenderRoom], const WCHAR* qcuz_Picture, uint32_t n_Locale,
                                       uint32_t n_Flags) {
  SYSTEMTIME so_Time;
  v_CurrentSystemTime(&so_Time);
  return n_RenderInto(au_Out, qcuz_Picture, n_Locale, st_Calls{true, &so_Time, n_Flags});
}

uint32_t CT_Time::sn_FormatCurrentTime(WCHAR (&au_Out)[kn_RenderRoom], const WCHAR* qcuz_Picture, uint32_t n_Locale) {
  SYSTEMTIME so_Time;
  v_CurrentSystemTime(&so_Time);
  return n_RenderInto(au_Out, qcuz_Picture, n_Locale, st_Calls{false, &so_Time, 0});
}
