/*
 * Turns a failed call into an English sentence and hands it to the caller through COM's per-thread
 * error object or an EXCEPINFO. A table indexed by dispatch identifier supplies the wording;
 * s_Describe joins it with the problem, the parameter and the HRESULT. sh_Report leaves the
 * sentence on the thread, and sh_Raise runs sh_Report first, then lets sv_CompleteException take
 * the sentence back off the thread into the EXCEPINFO. The same table answers sn_InParameters and
 * se_InType, so argument checks and messages share one source.
 */
#include "ErrorReport.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "Substitutions.h"

namespace substitution_errors {
namespace {

constexpr char kqccz_Source[] = "Substitutions";

struct st_Parameter {
  const char* qccz_Name;
  VARTYPE e_Type;  // what an [in] parameter takes; VT_EMPTY for a result
  const char* qccz_Accepts;
};

// The nine methods by dispatch identifier: their parameters in declaration order, [in]
// ones first, and how a script calls them.
struct st_Method {
  const char* qccz_Name;
  int n_In;
  // An unused slot is written as {}, which leaves its name null; s_Describe relies on that to tell
  // it from a real parameter.
  st_Parameter aso_Parameters[2];
  const char* qccz_Usage;
};

// Worded to read correctly after both "takes" and "it must point to", the two places s_Describe
// inserts it.
constexpr char kqccz_ListResult[] = "a variable that receives the list, an array of text";
constexpr char kqccz_ListUsage[] = "it takes no argument and returns the list, or one variable that receives it";

// The order of the rows is the lookup key: row 0 is identifier 1, row 8 is identifier 9. Texts are
// sentence fragments without a final period, because s_Describe adds it.
constexpr st_Method kaso_Methods[] = {
    {"GetDateSample",
     1,
     {{"bstrFormat", VT_BSTR,
       "a date picture as text, such as \"dddd, d MMMM yyyy\" (d to dddd, M to MMMM, y, yy, "
       "yyyy, g, gg and quoted text)"},
      {"bstrResult", VT_EMPTY, "a BSTR that receives the sample"}},
     "it takes one argument, the picture, and returns the current date rendered with it"},
    {"GetTimeSample",
     1,
     {{"bstrFormat", VT_BSTR,
       "a time picture as text, such as \"HH:mm:ss\" (h, hh, H, HH, m, mm, s, ss, t, tt and "
       "quoted text)"},
      {"bstrResult", VT_EMPTY, "a BSTR that receives the sample"}},
     "it takes one argument, the picture, and returns the current time rendered with it"},
    {"GetNumberSample",
     2,
     {{"digit", VT_BSTR, "the grouping separator as text, of which the first character counts (empty: no grouping)"},
      {"decimal", VT_BSTR, "the decimal separator as text, of which the first character counts (empty: no decimals)"}},
     "it takes two arguments, the grouping and the decimal separator, and returns 1234567.89 written with them"},
    {"SetTargetLocale",
     1,
     {{"locale", VT_I4,
       "a Windows locale identifier, a whole number such as 1033 (&H409, en-US) or 1041 (&H411, "
       "ja-JP)"},
      {}},
     "it takes one argument, the locale identifier"},
    {"GetShortDateList", 0, {{"varShort", VT_EMPTY, kqccz_ListResult}, {}}, kqccz_ListUsage},
    {"GetLongDateList", 0, {{"varLong", VT_EMPTY, kqccz_ListResult}, {}}, kqccz_ListUsage},
    {"GetTimeStyleList", 0, {{"varTime", VT_EMPTY, kqccz_ListResult}, {}}, kqccz_ListUsage},
    {"SetCalendar",
     1,
     {{"Calendar", VT_I4,
       "a whole number: 0 for the locale's default calendar, any other for its alternative "
       "calendar"},
      {}},
     "it takes one argument, the calendar mode"},
    {"GetCalendarNames",
     0,
     {{"bstrDefault", VT_EMPTY, "a variable that receives the name of the locale's default calendar"},
      {"bstrAlternative", VT_EMPTY,
       "a variable that receives the name of its alternative calendar (empty text "
       "when it has none)"}},
     "it takes no argument and returns an array of the two names, or two variables that receive them"},
};

// Identifier 5 gives row 4, GetShortDateList; 0, negative values and 10 give null, which callers
// must check.
const st_Method* pcso_Method(DISPID n_Id) {
  return n_Id >= 1 && n_Id <= DISPID(sizeof kaso_Methods / sizeof kaso_Methods[0]) ? &kaso_Methods[n_Id - 1] : nullptr;
}

// What a script would call the value it passed.
const char* qccz_Kind(const VARIANT* pso_Argument) {
  // Null means nothing is known about the value, and s_Describe then leaves out the "it was given"
  // part.
  if (!pso_Argument) return nullptr;
  VARTYPE e_Type = pso_Argument->vt;
  // A script variable arrives as a reference to a VARIANT, so the type worth naming is that of the
  // value behind it.
  if (e_Type == (VT_BYREF | VT_VARIANT) && pso_Argument->pvarVal) e_Type = pso_Argument->pvarVal->vt;
  // Must come before the switch, since VT_TYPEMASK strips the array flag and an array of text
  // would be called "text".
  if (e_Type & VT_ARRAY) return "an array";
  switch (e_Type & VT_TYPEMASK) {
    case VT_EMPTY: return "an empty value";
    case VT_NULL: return "Null";
    case VT_BSTR: return "text";
    case VT_BOOL: return "a Boolean";
    case VT_DISPATCH:
    case VT_UNKNOWN: return "an object";
    // Automation passes an omitted optional argument as a VT_ERROR value.
    case VT_ERROR: return "a missing argument";
    default: return "a number";
  }
}

std::string s_Reason(HRESULT h_Result) {
  char ac_Code[16];
  snprintf(ac_Code, sizeof ac_Code, "0x%08X", static_cast<unsigned>(h_Result));
  // The memory test comes first because E_OUTOFMEMORY, 0x8007000E, itself has the Win32 facility
  // and would otherwise be reported as a conversion failure. It yields "not enough memory
  // (0x8007000E)".
  const char* qccz_Why = h_Result == E_OUTOFMEMORY                      ? "not enough memory"
                         : HRESULT_FACILITY(h_Result) == FACILITY_WIN32 ? "the text could not be converted"
                                                                        : "an unexpected failure";
  return std::string(qccz_Why) + " (" + ac_Code + ")";
}

std::string s_Describe(const st_Method& so_Method, en_Problem e_Problem, int n_Parameter, HRESULT h_Result,
                       const VARIANT* pso_Argument) {
  const std::string s_Method = so_Method.qccz_Name;
  // The range tests run before the array is read, so -1 or 2 is harmless and simply counts as
  // unnamed.
  const bool b_Named = n_Parameter >= 0 && n_Parameter < 2 && so_Method.aso_Parameters[n_Parameter].qccz_Name;
  const st_Parameter* pcso_Parameter = b_Named ? &so_Method.aso_Parameters[n_Parameter] : nullptr;
  switch (e_Problem) {
    case en_Problem::ke_Count: return s_Method + ": wrong number of arguments; " + so_Method.qccz_Usage + ".";
    case en_Problem::ke_WrongType:
    case en_Problem::ke_Missing:
      if (pcso_Parameter) {
        std::string s =
            s_Method + ": parameter " + pcso_Parameter->qccz_Name + " takes " + pcso_Parameter->qccz_Accepts;
        if (e_Problem == en_Problem::ke_Missing) return s + "; the argument is missing.";
        const char* qccz_Given = qccz_Kind(pso_Argument);
        // Text given to SetTargetLocale ends in "; it was given text that is not one."
        return s + (qccz_Given ? std::string("; it was given ") + qccz_Given + " that is not one." : ".");
      }
      // Without a named parameter the message falls back on how the whole method is called.
      return s_Method + ": an argument of the wrong type; " + so_Method.qccz_Usage + ".";
    // Position 2 of GetNumberSample, its result, has no table entry, so the message uses "?" and
    // "a result".
    case en_Problem::ke_NullPointer:
      return s_Method + ": parameter " + (pcso_Parameter ? pcso_Parameter->qccz_Name : "?") +
             " is a null pointer; it must point to " + (pcso_Parameter ? pcso_Parameter->qccz_Accepts : "a result") +
             ".";
    case en_Problem::ke_Failed: break;
  }
  return s_Method + " failed: " + s_Reason(h_Result) + ".";
}

// The descriptions are ASCII: each byte is one unit.
BSTR pu_Allocate(const std::string& s_Text) {
  // A null source reserves the characters plus a terminator without filling them; the loop below
  // does that.
  BSTR pu_Text = SysAllocStringLen(nullptr, static_cast<UINT>(s_Text.size()));
  if (pu_Text)
    for (size_t n = 0; n < s_Text.size(); ++n) pu_Text[n] = static_cast<OLECHAR>(static_cast<unsigned char>(s_Text[n]));
  return pu_Text;
}

// The error object for the thread; nothing when it cannot be made (the HRESULT still goes).
void v_Leave(BSTR pu_Source, BSTR pu_Description) {
  ICreateErrorInfo* pco_Create = nullptr;
  if (FAILED(CreateErrorInfo(&pco_Create)) || !pco_Create) return;
  IErrorInfo* pco_Info = nullptr;
  // The object is filled completely before it is published; if any step fails, the thread's
  // current error object stays as it was.
  if (SUCCEEDED(pco_Create->SetGUID(IID_ISubstitution)) && SUCCEEDED(pco_Create->SetSource(pu_Source)) &&
      SUCCEEDED(pco_Create->SetDescription(pu_Description)) &&
      SUCCEEDED(pco_Create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&pco_Info)))) {
    SetErrorInfo(0, pco_Info);
    // SetErrorInfo holds its own reference, so both references obtained here are given up.
    pco_Info->Release();
  }
  pco_Create->Release();
}

}  // namespace

HRESULT sh_Report(DISPID n_Id, en_Problem e_Problem, int n_Parameter, HRESULT h_Result, const VARIANT* pso_Argument) {
  const st_Method* pcso = pcso_Method(n_Id);
  if (!pcso) return h_Result;
  BSTR pu_Source = pu_Allocate(kqccz_Source);
  BSTR pu_Description = pu_Allocate(s_Describe(*pcso, e_Problem, n_Parameter, h_Result, pso_Argument));
  // A description that cannot be allocated is dropped silently; the returned HRESULT never depends
  // on it. SysFreeString accepts null, so the cleanup needs no tests.
  if (pu_Source && pu_Description) v_Leave(pu_Source, pu_Description);
  SysFreeString(pu_Source);
  SysFreeString(pu_Description);
  return h_Result;
}

HRESULT sh_Raise(DISPID n_Id, en_Problem e_Problem, int n_Parameter, HRESULT h_Result, EXCEPINFO* pso_Exception,
                 const VARIANT* pso_Argument) {
  sh_Report(n_Id, e_Problem, n_Parameter, h_Result, pso_Argument);
  if (!pso_Exception) return h_Result;
  // Zeroing is required before the completion below, which skips a record whose bstrDescription is
  // not null. Old contents are overwritten, not freed.
  memset(pso_Exception, 0, sizeof *pso_Exception);
  pso_Exception->scode = h_Result;
  sv_CompleteException(pso_Exception);
  return DISP_E_EXCEPTION;
}

void sv_CompleteException(EXCEPINFO* pso_Exception) {
  if (!pso_Exception || pso_Exception->bstrDescription) return;
  IErrorInfo* pco_Info = nullptr;
  // GetErrorInfo also clears the thread's error object, so the description can be fetched once.
  // With none set it returns S_FALSE, a success code, hence the comparison with S_OK.
  if (GetErrorInfo(0, &pco_Info) != S_OK || !pco_Info) return;
  BSTR pu_Source = nullptr, pu_Description = nullptr;
  if (SUCCEEDED(pco_Info->GetSource(&pu_Source)) && SUCCEEDED(pco_Info->GetDescription(&pu_Description)) &&
      pu_Description) {
    SysFreeString(pso_Exception->bstrSource);
    // Ownership of both strings passes to the EXCEPINFO, whose receiver frees them; the previous
    // source is released first.
    pso_Exception->bstrSource = pu_Source;
    pso_Exception->bstrDescription = pu_Description;
  } else {
    SysFreeString(pu_Source);
    SysFreeString(pu_Description);
  }
  pco_Info->Release();
}

// Zero for an unknown identifier makes a loop over the parameters do nothing.
int sn_InParameters(DISPID n_Id) {
  const st_Method* pcso = pcso_Method(n_Id);
  return pcso ? pcso->n_In : 0;
}

VARTYPE se_InType(DISPID n_Id, int n_Parameter) {
  const st_Method* pcso = pcso_Method(n_Id);
  // Bounded by n_In rather than the two slots, so a result parameter also answers VT_EMPTY:
  // GetDateSample gives VT_BSTR for 0 and VT_EMPTY for 1.
  return pcso && n_Parameter >= 0 && n_Parameter < pcso->n_In ? pcso->aso_Parameters[n_Parameter].e_Type
                                                              : VARTYPE(VT_EMPTY);
}

}  // namespace substitution_errors
