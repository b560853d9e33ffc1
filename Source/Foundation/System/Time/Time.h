#pragma once

#include <stdint.h>
#include <time.h>

#include "Export.h"
#include "Platform.h"

class CT_String;

// A point in time, held twice: as the standard library's 32-bit time value and as a 64-bit
// count of seconds of local wall-clock time since 0001-01-01 00:00:00, shifted by the
// standard-time zone offset Z (seconds west of UTC):
//   value = days since 0001-01-01 * 86400 + seconds of the day + Z.
// No daylight-saving correction enters the value; converting back gives the same wall
// clock. Rendering uses the value only. Plain value; owns nothing.
//
// The broken-down records handed out by spso_ConvertTm belong to the calling thread, so
// conversions on different threads never overwrite each other's results.
class CT_Time {
 public:
  CT_Time();
  // Set to the current moment at once: what the default construction followed by
  // v_SetCurrent gives, without working out the start value that v_SetCurrent replaces.
  enum en_Current { ke_Current };
  explicit CT_Time(en_Current);
  CT_Time(const CT_Time& co_Other) = default;
  ~CT_Time();
  FOUNDATION_EXPORT CT_Time& operator=(const CT_Time& co_Other);

  FOUNDATION_EXPORT uint32_t n_Get() const;
  FOUNDATION_EXPORT uint64_t n8_Get() const;

  void v_SetCurrent();
  void v_FormatDate(CT_String* pco_Result, const CT_String* pcco_Picture, uint32_t n_Locale, uint32_t n_Flags) const;
  void v_FormatTime(CT_String* pco_Result, const CT_String* pcco_Picture, uint32_t n_Locale) const;

  // The current moment, from one look at the zone, rendered as v_FormatDate and v_FormatTime
  // render it into a wide result: at most kn_RenderRoom - 1 units in au_Out, and their
  // count. A rendering the platform refuses is reported as those report it and gives no
  // units; a null picture is the empty one.
  static constexpr int kn_RenderRoom = 256;
  static uint32_t sn_FormatCurrentDate(WCHAR (&au_Out)[kn_RenderRoom], const WCHAR* qcuz_Picture, uint32_t n_Locale,
                                       uint32_t n_Flags);
  static uint32_t sn_FormatCurrentTime(WCHAR (&au_Out)[kn_RenderRoom], const WCHAR* qcuz_Picture, uint32_t n_Locale);

  FOUNDATION_EXPORT static uint64_t sn8_Convert(uint32_t n_Time);
  FOUNDATION_EXPORT static uint32_t sn_Convert(uint64_t n8_Value);

  static uint64_t sn8_ConvertTm(const struct tm* pcso_Tm);
  static struct tm* spso_ConvertTm(uint64_t n8_Value);
  static uint64_t sn8_ConvertSystemTime(const SYSTEMTIME* pcso_Time);
  static uint32_t sn_ConvertSystemTime(const SYSTEMTIME* pcso_Time);
  static void sv_ConvertToSystemTime(SYSTEMTIME* pso_Time, uint64_t n8_Value);

  // Z: the standard library's standard-time offset in seconds west of UTC, read after its
  // time-zone initialisation.
  static int32_t sn_GetZoneOffset();

 private:
  uint32_t n_Time;
  uint64_t n8_Value;
};
