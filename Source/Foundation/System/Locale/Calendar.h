#pragma once

#include <stdint.h>

#include "Export.h"
#include "Platform.h"

class CT_CString;

// The calendars a locale uses and their names as the platform spells them. Calendars are
// the platform's calendar identifiers: 1 and 2 Gregorian, 8 Hebrew, 0 none. Each name
// request collects the platform's answer in storage of its own, so concurrent requests
// keep their names and a request the platform gives no name for yields an empty text.
class CT_Calendar {
 public:
  FOUNDATION_EXPORT CT_Calendar& operator=(const CT_Calendar& co_Other);

  static uint32_t n_GetCalendarType(uint32_t n_Locale);
  static uint32_t n_GetOptionalCalendarType(uint32_t n_Locale);
  static uint32_t n_GetAlternativeCalendar(uint32_t n_Locale);
  static BOOL b_GetCalendarName(uint32_t n_Locale, CT_CString* pco_Name);
  static BOOL b_GetAlternativeCalendarName(uint32_t n_Locale, CT_CString* pco_Name);
};
