#pragma once

#include <stdint.h>

#include "Platform.h"
#include "VoidArray.h"

class CT_CString;
class CT_String;

// The state behind one Substitution object: the target locale, the calendar mode and the
// three lists of format pictures (short date, long date, time) of the engine's own last
// SetTargetLocale. Each list item is a pointer to a heap CT_CString that the list owns, in
// the order the platform's wide enumeration gave them, as UTF-8 (code page 65001), which
// holds every picture whole whatever the system's and the locale's ANSI code pages; a null
// item reads as empty text. The engine takes no lock: its owner serialises calls on one
// engine, and engines share nothing, so different engines may be used on different threads
// at once.
class SubstitutionEngine {
 public:
  SubstitutionEngine();
  ~SubstitutionEngine();
  SubstitutionEngine(const SubstitutionEngine&) = delete;
  SubstitutionEngine& operator=(const SubstitutionEngine&) = delete;

  void SetTargetLocale(uint32_t n_Locale);
  void SetCalendar(int32_t n_Mode);

  // Fill *pso_Result with a one-dimensional BSTR array (lower bound 0) of the list. On
  // failure the variant is left empty and the answer is E_OUTOFMEMORY; nothing leaks.
  HRESULT GetShortDateList(VARIANT* pso_Result) const;
  HRESULT GetLongDateList(VARIANT* pso_Result) const;
  HRESULT GetTimeStyleList(VARIANT* pso_Result) const;

  void FillFormatLists();
  void ClearFormatLists();

  // The date or time sample into a string the caller owns, as CT_Time renders into it: a
  // narrow result through the platform's 8-bit call, in the target locale's code page.
  void GetDateSample(const CT_String* pcco_Picture, CT_String* pco_Result) const;
  void GetTimeSample(const CT_String* pcco_Picture, CT_String* pco_Result) const;
  // The date or time sample: the current moment rendered with the picture (null: the empty
  // one) for the target locale, and the date in the calendar mode, as wide text of at most
  // kn_SampleRoom - 1 units in au_Out. Gives the count of units, 0 where the platform
  // rendered nothing.
  static constexpr int kn_SampleRoom = 256;
  uint32_t GetDateSample(const WCHAR* qcuz_Picture, WCHAR (&au_Out)[kn_SampleRoom]) const;
  uint32_t GetTimeSample(const WCHAR* qcuz_Picture, WCHAR (&au_Out)[kn_SampleRoom]) const;
  void GetNumberSample(const CT_String* pcco_Digit, const CT_String* pcco_Decimal, CT_String* pco_Result) const;
  void GetCalendarNames(CT_String* pco_Default, CT_String* pco_Alternative) const;

 private:
  // The enumeration callback of one list (its member).
  template <CT_VoidArray SubstitutionEngine::*pco_List>
  static BOOL CALLBACK sb_Add(LPWSTR qcu_Picture);
  static void sv_Append(CT_VoidArray* pco_List, const WCHAR* qcuz_Picture);
  static void sv_Clear(CT_VoidArray* pco_List);
  static HRESULT sh_ToArray(const CT_VoidArray* pcco_List, VARIANT* pso_Result);

  uint32_t n_TargetLocale;
  int32_t n_Calendar;
  CT_VoidArray co_ShortDates;
  CT_VoidArray co_LongDates;
  CT_VoidArray co_Times;
};
