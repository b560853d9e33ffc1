#include "Calendar.h"

#include <string.h>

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
thread_local CT_UString* tpco_Name = nullptr;

BOOL CALLBACK b_TakeName(LPWSTR qcuz_Name) {
  if (tpco_Name) tpco_Name->v_Set(qcuz_Name, CT_String::kn_All);
  return TRUE;
}

uint32_t n_GetNumber(uint32_t n_Locale, uint32_t n_Type) {
  int32_t n_Value = 0;
  // The result is not tested: on failure n_Value keeps its 0, which means no calendar.
  CT_Language::sb_GetLocaleNumber(n_Locale, n_Type, &n_Value);
  return uint32_t(n_Value);
}

bool b_IsGregorian(uint32_t n_Calendar) { return n_Calendar == 1 || n_Calendar == 2; }

bool b_Same(const CT_UString& co_A, const CT_UString& co_B) {
  const uint32_t n = co_A.vn_GetLength();
  return n == co_B.vn_GetLength() && memcmp(co_A.qcuz_Get(), co_B.qcuz_Get(), n * sizeof(WCHAR)) == 0;
}

// The name as the wide enumeration gives it: in the locale's ANSI code page where that page
// holds it whole, else as UTF-8. The 8-bit enumeration would lose what the page cannot hold,
// and a locale without a page (0) gets the system's there.
void v_GetName(uint32_t n_Locale, uint32_t n_Calendar, uint32_t n_CodePage, CT_CString* pco_Name) {
  CT_UString co_Wide;
  tpco_Name = &co_Wide;
  EnumCalendarInfoW(&b_TakeName, n_Locale, n_Calendar, kn_CalendarName);
  tpco_Name = nullptr;
  if (n_CodePage != 0) {
    const CT_CString co_Narrow(co_Wide.qcuz_Get(), CT_String::kn_All, n_CodePage);
    if (b_Same(CT_UString(&co_Narrow), co_Wide)) {
      pco_Name->v_Set(co_Narrow.qccz_Get(), CT_String::kn_All, n_CodePage);
      return;
    }
  }
  pco_Name->v_SetCodePage(CP_UTF8);
  pco_Name->v_Set(co_Wide.qcuz_Get(), CT_String::kn_All);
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
  // 0 is not Gregorian either, so it is returned here as none. The language test below is reached
  // when both answers are 1 or 2: a Hebrew locale then gets 8, others 0.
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
  // A non-Gregorian default is its own alternative: with a default of 8 both are 8, so the answer
  // is FALSE and pco_Name stays untouched.
  if (n_Alternative == 0 || n_Alternative == n_GetCalendarType(n_Locale)) return FALSE;
  v_GetName(n_Locale, n_Alternative, CT_Language::sn_GetAnsiCodePage(n_Locale), pco_Name);
  return TRUE;
}
