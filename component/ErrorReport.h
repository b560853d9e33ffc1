#pragma once

#include "Platform.h"

// What a caller of ISubstitution is told when a call fails: source "Substitutions" and a
// description that names the method, the parameter and what it accepts. Virtual-table
// callers find it through GetErrorInfo (the object answers ISupportErrorInfo for
// ISubstitution); Invoke callers in EXCEPINFO. Descriptions are built only on failure.
namespace substitution_errors {

enum class en_Problem {
  ke_WrongType,    // an argument that cannot be read as its parameter's type
  ke_Missing,      // an argument left out
  ke_Count,        // too few or too many arguments
  ke_NullPointer,  // a null pointer for a result
  ke_Failed,       // the call itself failed (the HRESULT says why)
};

// Leaves the description of the failure h_Result of method n_Id for the calling thread
// (SetErrorInfo) and returns h_Result. n_Parameter is the parameter's 0-based position in
// the method's declaration, or -1 where none is meant; so_Argument (may be null) is what
// was given for it.
HRESULT sh_Report(DISPID n_Id, en_Problem e_Problem, int n_Parameter, HRESULT h_Result,
                  const VARIANT* pso_Argument = nullptr);

// The same for Invoke: the description goes into *pso_Exception (when given), with
// h_Result as its scode, and the answer is DISP_E_EXCEPTION; without an EXCEPINFO the
// answer is h_Result.
HRESULT sh_Raise(DISPID n_Id, en_Problem e_Problem, int n_Parameter, HRESULT h_Result, EXCEPINFO* pso_Exception,
                 const VARIANT* pso_Argument = nullptr);

// An exception the type information's Invoke gave for a failed method, completed with the
// description the method left, when it has none.
void sv_CompleteException(EXCEPINFO* pso_Exception);

// Position of method n_Id's parameters: the count of its [in] parameters, and the
// automation type each takes (VT_BSTR or VT_I4); 0 and nothing for an unknown id.
int sn_InParameters(DISPID n_Id);
VARTYPE se_InType(DISPID n_Id, int n_Parameter);

}  // namespace substitution_errors
