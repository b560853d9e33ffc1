#include "Calendar.h"

#include "CString.h"
#include "Language.h"
#include "UString.h"

namespace {
constexpr uint32_t kn_InfoCalendarType = 0x1009;
constexpr uint32_t kn_InfoOptionalCalendar = 0x100B;
constexpr CALTYPE kn_CalendarName = 2;
constexpr uint32_t kn_Hebrew = 8;

// The name the enumeration on this thread is collecting; the platform's callback takes
// no context of its own.
thread_local CT_String* tpco_Name = nullptr;

BOOL CALLBACK b_TakeName(LPSTR qcz_Name) {
  if (tpco_Name) tpco_Name->v_Set(qcz_Name, CT_String::kn_All, CT_String::kn_OwnCodePage);
  return TRUE;
}

BOOL CALLBACK b_TakeWideName(LPWSTR qcuz_Name) {
  if (tpco_Name) tpco_Name->v_Set(qcuz_Name, CT_String::kn_All);
  return TRUE;
}

uint32_t n_GetNumber(uint32_t n_Locale, uint32_t n_Type) {
  int32_t n_Value = 0;
  CT_Language::sb_GetLocaleNumber(n_Locale, n_Type, &n_Value);
  return uint32_t(n_Value);
}

bool b_IsGregorian(uint32_t n_Calendar) { return n_Calendar == 1 || n_Calendar == 2; }

// A locale without an ANSI code page (0) would get its name in the system's page from the
// 8-bit enumeration, losing what that page cannot hold: it is asked wide and kept as UTF-8.
void v_GetName(uint32_t n_Locale, uint32_t n_Calendar, uint32_t n_CodePage, CT_CString* pco_Name) {
  if (n_CodePage == 0) {
    CT_UString co_Collected;
    tpco_Name = &co_Collected;
    EnumCalendarInfoW(&b_TakeWideName, n_Locale, n_Calendar, kn_CalendarName);
    tpco_Name = nullptr;
    pco_Name->v_SetCodePage(CP_UTF8);
    pco_Name->v_Set(co_Collected.qcuz_Get(), CT_String::kn_All);
    return;
  }
  CT_CString co_Collected;
  tpco_Name = &co_Collected;
  EnumCalendarInfoA(&b_TakeName, n_Locale, n_Calendar, kn_CalendarName);
  tpco_Name = nullptr;
  pco_Name->v_Set(co_Collected.qccz_Get(), CT_String::kn_All, CT_String::kn_OwnCodePage);
  pco_Name->v_SetCodePage(n_CodePage);
}
}  // namespace

CT_Calendar& CT_Calendar::operator=(const CT_Calendar&) { return *this; }

uint32_t CT_Calendar::n_GetCalendarType(uint32_t n_Locale) { return n_GetNumber(n_Locale, kn_InfoCalendarType); }

uint32_t CT_Calendar::n_GetOptionalCalendarType(uint32_t n_Locale) {
  return n_GetNumber(n_Locale, kn_InfoOptionalCalendar);
}

uint32_t CT_Calendar::n_GetAlternativeCalendar(uint32_t n_Locale) {
  const uint32_t n_Default = n_GetCalendarType(n_Locale);
  if (!b_IsGregorian(n_Default)) return n_Default;
  const uint32_t n_Optional = n_GetOptionalCalendarType(n_Locale);
  if (!b_IsGregorian(n_Optional)) return n_Optional;
  return CT_Language::sn_GetLanguageIndex(n_Locale) == CT_Language::kn_HebrewRow ? kn_Hebrew : 0;
}

BOOL CT_Calendar::b_GetCalendarName(uint32_t n_Locale, CT_CString* pco_Name) {
  const uint32_t n_Calendar = n_GetCalendarType(n_Locale);
  v_GetName(n_Locale, n_Calendar, CT_Language::sn_GetAnsiCodePage(n_Locale), pco_Name);
  return TRUE;
}

BOOL CT_Calendar::b_GetAlternativeCalendarName(uint32_t n_Locale, CT_CString* pco_Name) {
  const uint32_t n_Alternative = n_GetAlternativeCalendar(n_Locale);
  if (n_Alternative == 0 || n_Alternative == n_GetCalendarType(n_Locale)) return FALSE;
  v_GetName(n_Locale, n_Alternative, CT_Language::sn_GetAnsiCodePage(n_Locale), pco_Name);
  return TRUE;
}
